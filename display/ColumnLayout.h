#pragma once
// One column of the page. The sections that keep their height are stacked from the top in
// a scroll area of the column's own (stack()); a section that fills the column sits below
// them and takes the height left, never less than its minimum. When the column is too low
// for all of that, the stack scrolls inside the column and the filling section keeps its
// room: nothing of it (the log's newest lines, the command line) goes below the window's edge.

#include <QLayout>
#include <QList>

class QScrollArea;

namespace korvel {

class ColumnLayout : public QLayout {
  public:
    // Builds the column's scroll area and its stack in `column`.
    explicit ColumnLayout(QWidget* column);
    ~ColumnLayout() override;

    // Where stacked sections go (add them to its layout), and the scroll area holding it.
    QWidget* stack() const { return stack_; }
    QScrollArea* scroller() const { return scroller_; }

    // Items after the scroll area are the sections below the stack.
    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Vertical; }

  protected:
    // A stacked section changed its height: the column is laid out again.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int stackHeight() const;

    QList<QLayoutItem*> items_;
    QScrollArea* scroller_;
    QWidget* stack_;
};

} // namespace korvel
