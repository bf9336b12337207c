#include "display/ColumnLayout.h"

#include <QBoxLayout>
#include <QEvent>
#include <QScrollArea>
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

int neededHeight(QLayoutItem* item) {
    return fills(item) ? fillMinimum(item) : naturalHeight(item);
}

} // namespace

ColumnLayout::ColumnLayout(QWidget* column) : QLayout(column) {
    setContentsMargins(0, 0, 0, 0);
    scroller_ = new QScrollArea(column);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setWidgetResizable(true);
    // Reached through the sections inside it; it scrolls to the one that takes the focus.
    scroller_->setFocusPolicy(Qt::NoFocus);
    stack_ = new QWidget;
    auto* stackLayout = new QVBoxLayout(stack_);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(0);
    stackLayout->setAlignment(Qt::AlignTop);
    scroller_->setWidget(stack_);
    // In the column's own colour (its palette's window colour).
    scroller_->viewport()->setBackgroundRole(QPalette::Window);
    stack_->installEventFilter(this);
    addWidget(scroller_);
}

// The layout owns its items and deletes them here; the widgets they wrap belong to their parent
// widget.
ColumnLayout::~ColumnLayout() {
    qDeleteAll(items_);
}

QLayoutItem* ColumnLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

int ColumnLayout::stackHeight() const {
    return stack_->layout()->count() > 0 ? stack_->sizeHint().height() : 0;
}

QSize ColumnLayout::sizeHint() const {
    int height = stackHeight();
    for (QLayoutItem* item : items_)
        if (item->widget() != scroller_ && !item->isEmpty()) height += naturalHeight(item);
    return {0, height};
}

QSize ColumnLayout::minimumSize() const {
    // The stack may scroll down to nothing; the sections below it keep what they need.
    int height = 0;
    for (QLayoutItem* item : items_)
        if (item->widget() != scroller_ && !item->isEmpty()) height += neededHeight(item);
    return {0, height};
}

void ColumnLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    int needed = 0;
    int kept = 0; // the height of the sections below that do not fill
    int filling = 0;
    for (QLayoutItem* item : items_) {
        if (item->widget() == scroller_ || item->isEmpty()) continue;
        needed += neededHeight(item);
        if (fills(item))
            ++filling;
        else
            kept += naturalHeight(item);
    }
    const int stack = std::clamp(rect.height() - needed, 0, stackHeight());
    scroller_->setGeometry(rect.left(), rect.top(), rect.width(), stack);
    const int rest = std::max(rect.height() - stack - kept, 0);
    int y = rect.top() + stack;
    for (QLayoutItem* item : items_) {
        if (item->widget() == scroller_ || item->isEmpty()) continue;
        const int h = fills(item) ? std::max(rest / filling, fillMinimum(item)) : naturalHeight(item);
        item->setGeometry(QRect(rect.left(), y, rect.width(), h));
        y += h;
    }
}

bool ColumnLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stack_ && event->type() == QEvent::LayoutRequest) {
        // At once, not a pass later: the column's other sections move in the same paint.
        invalidate();
        activate();
    }
    return QLayout::eventFilter(watched, event);
}

} // namespace korvel
