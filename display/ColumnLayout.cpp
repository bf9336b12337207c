/*
 * Works out the heights of a vertical stack of items and places them. sizeHint, minimumSize and
 * setGeometry share the same helpers and all skip empty items, so the height reported to the
 * parent agrees with what setGeometry later hands out.
 */
#include "display/ColumnLayout.h"

#include <QWidget>

namespace korvel {

namespace {

bool fills(QLayoutItem* item) {
    QWidget* w = item->widget();
    return w && w->sizePolicy().verticalPolicy() == QSizePolicy::Expanding;
}

int naturalHeight(QLayoutItem* item) {
    QWidget* w = item->widget();
    if (w && w->minimumHeight() == w->maximumHeight()) return w->maximumHeight(); // folded or fixed
    return std::clamp(item->sizeHint().height(), item->minimumSize().height(), item->maximumSize().height());
}

// The least a filling section may get: its title strip and a little of its body.
int fillMinimum(QLayoutItem* item) {
    QWidget* w = item->widget();
    if (w && w->minimumHeight() == w->maximumHeight()) return w->maximumHeight(); // folded
    return std::max(item->minimumSize().height(), 0);
}

} // namespace

// The layout owns its items and deletes them here; the widgets they wrap belong to their parent
// widget.
ColumnLayout::~ColumnLayout() {
    qDeleteAll(items_);
}

QLayoutItem* ColumnLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

QSize ColumnLayout::sizeHint() const {
    QSize size;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        size.setWidth(std::max(size.width(), item->sizeHint().width()));
        size.setHeight(size.height() + naturalHeight(item));
    }
    return size;
}

QSize ColumnLayout::minimumSize() const {
    int height = 0;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) height += fills(item) ? fillMinimum(item) : naturalHeight(item);
    // Width 0 leaves the column's width to its owner.
    return {0, height};
}

void ColumnLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    int used = 0;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty() && !fills(item)) used += naturalHeight(item);
    // In a column 600 high with 150 used the rest is 450. It is not divided: each filling section
    // is given all of it, so a column has room for one.
    const int rest = std::max(rect.height() - used, 0);
    int y = rect.top();
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const int h = fills(item) ? std::max(rest, fillMinimum(item)) : naturalHeight(item);
        item->setGeometry(QRect(rect.left(), y, rect.width(), h));
        y += h;
    }
}

} // namespace korvel
