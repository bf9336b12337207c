#pragma once
// One column of the calibration page ("Датчик N :"): the header block with the source
// selector, the title row and the entry row, the table of rows, the plot and the comment
// block. Every text shown comes from the CalibrationModel; the column keeps none of its own.

#include "calibration/CalibrationModel.h"
#include "display/Widgets.h"

#include <QComboBox>
#include <QList>
#include <QPointer>
#include <QStringList>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace korvel {

class CalibrationPlot;

// A framed cell of a table row with a centred caption. A caption that does not fit is
// shown cut with "…" and whole in the tooltip.
class TarCell : public FramedPanel {
    Q_OBJECT
  public:
    explicit TarCell(QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    void setText(const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void updateToolTip();
    QString text_;
};

// A table row (RowPanel): number, time, reading and level cells and the action cell with
// "Удалить". index is the row's place in the model's table, deleted rows included.
class TarRow : public Panel {
    Q_OBJECT
  public:
    TarRow(int index, QWidget* parent = nullptr);
    int index() const { return index_; }
    TarCell* numCell() const { return numCell_; }
    // The row's number as shown, which names its delete button too.
    void setNumber(const QString& number);
    TarCell* timeCell() const { return timeCell_; }
    TarCell* valueCell() const { return valueCell_; }
    TarCell* levelCell() const { return levelCell_; }
    QToolButton* deleteButton() const { return deleteButton_; }
    // number|time|reading|level as the cells show them.
    QStringList texts() const;

  signals:
    void resized();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    int index_;
    TarCell* numCell_;
    TarCell* timeCell_;
    TarCell* valueCell_;
    TarCell* levelCell_;
    TarCell* actionCell_;
    QToolButton* deleteButton_;
};

// Lets a wheel turned over the widget change it only while it has the keyboard focus (which
// a wheel does not give it); otherwise the wheel goes on to the page behind, which scrolls.
// One notch over a source selector that the pointer merely crosses would discard a table.
void letWheelChangeOnlyWithFocus(QWidget* widget);

// The selector: its list is built from the model each time it opens, so it never offers
// a source another selector shows. A wheel changes it only while it has the focus.
class SourceSelector : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;
    void showPopup() override;

  signals:
    void aboutToOpen();
};

class CalibrationColumn : public Panel {
    Q_OBJECT
  public:
    CalibrationColumn(CalibrationModel* model, int column, QWidget* parent = nullptr);

    int column() const { return column_; }
    SourceSelector* selector() const { return selector_; }
    QLabel* entryTime() const { return entryTime_; }
    QLabel* entryValue() const { return entryValue_; }
    QLineEdit* levelEdit() const { return levelEdit_; }
    QAbstractButton* addButton() const;
    QAbstractButton* exportButton() const;
    QLineEdit* commentEdit() const { return commentEdit_; }
    QScrollArea* table() const { return tableArea_; }
    QWidget* entryRow() const { return entryRow_; }
    QWidget* titleRow() const { return titleRow_; }
    CalibrationPlot* plot() const { return plot_; }
    // The row widgets, one per row of the model's table (hidden ones for deleted rows).
    const QList<TarRow*>& rowWidgets() const { return rows_; }
    // The visible row showing this number, nullptr if none.
    TarRow* visibleRow(int number) const;
    QList<QStringList> shownRows() const;

    // The list as the selector offers it when opened.
    void refreshSelector();
    // Opens the list (rebuilt from the model) and picks item as the user would; false when
    // the list does not offer it.
    bool pick(const QString& item);

    // Widths of the title row and the entry row for rows `width` wide.
    void updateTarTitle(int numberWidth, int actionWidth, int width);

  signals:
    void exportRequested(int column);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildHeader(QWidget* header);
    void buildComment(QWidget* block);
    void showEntry();
    void levelEdited(const QString& text);
    void addRowWidget(int index);
    void rowDeleted();
    void clearRows();
    void renumber();
    void followRows();

    CalibrationModel* model_;
    int column_;
    SourceSelector* selector_ = nullptr;
    QToolButton* exportButton_ = nullptr;
    QWidget* titleRow_ = nullptr;
    QLabel* t_[5] = {};
    QWidget* titleSeparators_[4] = {};
    QWidget* entryRow_ = nullptr;
    QLabel* entryNumber_ = nullptr;
    QLabel* entryTime_ = nullptr;
    QLabel* entryValue_ = nullptr;
    QWidget* entrySeparators_[2] = {};
    QLineEdit* levelEdit_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QScrollArea* tableArea_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    bool rowsArriving_ = false;          // rows were added since the event loop last ran
    bool hiddenWhileRowsArrive_ = false; // rowsBox_ is hidden until they are all there
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* commentBlock_ = nullptr;
    QLineEdit* commentEdit_ = nullptr;
    int commentLeft_ = 88; // 88 in Tahoma 8 pt; right of the label in a wider font
    CalibrationPlot* plot_ = nullptr;
    QList<TarRow*> rows_;
};

// The light green of the header and comment blocks.
QColor tarLightGreen();

} // namespace korvel
