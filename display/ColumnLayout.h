#pragma once
// Stacks sections from the top of a column at their natural heights. A section whose
// vertical policy is Expanding takes the height left below the others, but never less
// than its minimum. Nothing is squeezed: the column's minimum height is what all of
// that needs, and the page scrolls when the window is lower than that.

#include <QLayout>
#include <QList>

namespace korvel {

class ColumnLayout : public QLayout {
  public:
    explicit ColumnLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~ColumnLayout() override;

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Vertical; }

  private:
    QList<QLayoutItem*> items_;
};

} // namespace korvel
