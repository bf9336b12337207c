/*
 * Builds one column of the page and keeps its widgets in step with the model. What the user does
 * goes to the model as calls, apart from the export button, which is passed on as a signal; the
 * widgets are then filled from the model when its signals arrive. Row widgets stand in the same
 * order as the model's rows, hidden ones included, so one index names the same row on both sides.
 * The cells of the title and of the entry row are placed again whenever a row or the entry row
 * changes its width.
 */
#include "calibration/page/CalibrationColumn.h"

#include "calibration/page/CalibrationLayout.h"
#include "calibration/page/CalibrationPlot.h"
#include "core/Colors.h"
#include "display/Widgets.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace korvel {

namespace {

// The page's white and green stay under a dark theme, with dark text on them.
void fill(QWidget* w, const QColor& color) {
    setFixedSurface(w, color.rgba());
}

QFont tahoma(bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    font.setBold(bold);
    return font;
}

// A value cell of the entry row: tracker text, never read as markup.
QLabel* entryCell(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget* separator(QWidget* parent, Qt::Orientation orientation) {
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

void place(QWidget* w, int x, int y, int width, int height) {
    // Widths are often what other cells leave over and can fall below zero in a narrow column;
    // they count as 0 then.
    w->setGeometry(x, y, std::max(0, width), std::max(0, height));
}

// Stops wheel events for a widget without focus. Otherwise scrolling the page with the pointer
// over a selector would pick another source, and that discards the column's table.
class WheelNeedsFocus : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->hasFocus()) return false;
        // Not taken here: the event goes on to the parents (the page's scroll area).
        event->ignore();
        return true;
    }
};

} // namespace

void letWheelChangeOnlyWithFocus(QWidget* widget) {
    // Qt::StrongFocus takes focus by tab and click but not by wheel, so turning the wheel cannot
    // first give the widget focus and then change it. The filter is the widget's child and is
    // destroyed with it.
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(new WheelNeedsFocus(widget));
}

QColor tarLightGreen() {
    return QColor::fromRgba(kThemeGreen);
}

// --- TarCell ---

TarCell::TarCell(QWidget* parent) : FramedPanel(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TarCell::setText(const QString& text) {
    // Renumbering sets the number of every row again; cells whose text stays the same are not
    // repainted.
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text); // painted, not a label's text: a screen reader reads it here
    updateToolTip();
    update();
}

void TarCell::paintEvent(QPaintEvent* event) {
    FramedPanel::paintEvent(event);
    if (text_.isEmpty()) return;
    QPainter p(this);
    const QRect r = rect().adjusted(2, 0, -2, 0);
    p.drawText(r, Qt::AlignCenter, fontMetrics().elidedText(text_, Qt::ElideRight, r.width()));
}

void TarCell::resizeEvent(QResizeEvent* event) {
    FramedPanel::resizeEvent(event);
    updateToolTip();
}

void TarCell::updateToolTip() {
    // The 4 pixels are the margin paintEvent leaves, 2 on each side. In a cell 60 wide a text of
    // 57 is drawn with an ellipsis and gets the tooltip, one of 56 does not.
    const bool cut = fontMetrics().horizontalAdvance(text_) > width() - 4;
    setToolTip(cut ? plainToolTip(text_) : QString()); // a reading is tracker text, never markup
}

// --- TarRow ---

TarRow::TarRow(int index, QWidget* parent) : Panel(parent), index_(index) {
    setFixedHeight(tarRowHeight);
    setAttribute(Qt::WA_StyledBackground, false);
    numCell_ = new TarCell(this);
    timeCell_ = new TarCell(this);
    valueCell_ = new TarCell(this);
    levelCell_ = new TarCell(this);
    actionCell_ = new TarCell(this);
    deleteButton_ = new QToolButton(actionCell_);
    deleteButton_->setText(QStringLiteral("Удалить"));
    deleteButton_->setAutoRaise(true);
    deleteButton_->setGeometry(1, 1, tarDeleteButtonWidth, 23);
}

void TarRow::setNumber(const QString& number) {
    numCell_->setText(number);
    // A hidden row has an empty number; trimmed() removes the space the pattern then leaves at the
    // end.
    deleteButton_->setAccessibleName(QStringLiteral("Удалить строку %1").arg(number).trimmed());
}

QStringList TarRow::texts() const {
    return {numCell_->text(), timeCell_->text(), valueCell_->text(), levelCell_->text()};
}

void TarRow::resizeEvent(QResizeEvent* event) {
    Panel::resizeEvent(event);
    const TarRowWidths w = tarRowWidths(width());
    int x = 0;
    place(numCell_, x, 0, w.number, height());
    x += w.number;
    place(timeCell_, x, 0, w.time, height());
    x += w.time;
    place(valueCell_, x, 0, w.value, height());
    x += w.value;
    // The action cell sits at the right edge and the level cell takes what is left. If the first
    // three cells end at 190 and the action cell is 70 wide, a row of 330 gives the level 330 - 70
    // - 190 = 70.
    place(actionCell_, width() - w.action, 0, w.action, height());
    place(levelCell_, x, 0, width() - w.action - x, height());
    // The column takes the title's widths from the rows, so it has to hear of each new width, such
    // as when the scroll bar appears.
    emit resized();
}

// --- SourceSelector ---

void SourceSelector::showPopup() {
    // Comes before the list shows, while refreshSelector may still replace the items; once the
    // view is visible it leaves them alone.
    emit aboutToOpen();
    QComboBox::showPopup();
}

// --- CalibrationColumn ---

CalibrationColumn::CalibrationColumn(CalibrationModel* model, int column, QWidget* parent)
    : Panel(parent), model_(model), column_(column) {
    setObjectName(QStringLiteral("panDat%1").arg(column));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    fill(this, Qt::white);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);

    auto* header = new Panel(this);
    header->setFixedHeight(tarHeaderHeight);
    fill(header, tarLightGreen());
    buildHeader(header);
    layout->addWidget(header);

    tableArea_ = new QScrollArea(this);
    tableArea_->setObjectName(QStringLiteral("scbDat%1").arg(column));
    tableArea_->setFrameShape(QFrame::NoFrame);
    tableArea_->setWidgetResizable(true);
    tableArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent: setWidget below hands it to the scroll area, which owns it from
    // then on.
    rowsBox_ = new QWidget;
    fill(rowsBox_, Qt::white);
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // The stretch stays last and takes the spare height, so a short table sits at the top.
    // addRowWidget inserts at rows_.size(), which is the place just before it.
    rowsLayout_->addStretch(1);
    tableArea_->setWidget(rowsBox_);
    fill(tableArea_->viewport(), Qt::white);
    layout->addWidget(tableArea_, 1);

    plot_ = new CalibrationPlot(model_, column_, this);
    plot_->setObjectName(QStringLiteral("plotDat%1").arg(column));
    layout->addWidget(plot_);

    commentBlock_ = new Panel(this);
    commentBlock_->setObjectName(QStringLiteral("panCom%1").arg(column));
    commentBlock_->setFixedHeight(tarCommentHeight);
    fill(commentBlock_, tarLightGreen());
    buildComment(commentBlock_);
    layout->addWidget(commentBlock_);

    // Connected only after all child widgets were built, as the handlers use them without a check.
    connect(model_, &CalibrationModel::sourcesChanged, this, &CalibrationColumn::refreshSelector);
    // The column number is ignored on purpose: a source taken or freed by another column changes
    // what this one may offer.
    connect(model_, &CalibrationModel::selectionChanged, this, [this](int) { refreshSelector(); });
    connect(model_, &CalibrationModel::entryChanged, this, [this](int n) {
        if (n == column_) showEntry();
    });
    connect(model_, &CalibrationModel::rowAdded, this, [this](int n, int index) {
        if (n == column_) addRowWidget(index);
    });
    connect(model_, &CalibrationModel::rowDeleted, this, [this](int n, int) {
        if (n == column_) rowDeleted();
    });
    connect(model_, &CalibrationModel::columnCleared, this, [this](int n) {
        if (n == column_) clearRows();
    });
    connect(model_, &CalibrationModel::commentChanged, this, [this](int n) {
        // The edit reports its own typing to the model, so the change may come back here. Setting
        // the same text again would throw the cursor to the end while the user types in the
        // middle.
        if (n == column_ && commentEdit_->text() != model_->comment(column_))
            commentEdit_->setText(model_->comment(column_));
    });

    // No rowAdded comes for rows the model held before this column was built.
    for (int i = 0; i < int(model_->rows(column_).size()); ++i)
        addRowWidget(i);
    refreshSelector();
    showEntry();
    updateTarTitle(tarNumberWidth, tarActionWidth, 330);
}

void CalibrationColumn::buildHeader(QWidget* header) {
    auto* caption = new QLabel(QStringLiteral("Датчик %1 :").arg(column_), header);
    caption->setFont(tahoma(true));
    caption->move(8, 12);

    selector_ = new SourceSelector(header);
    selector_->setObjectName(QStringLiteral("cmbDat%1").arg(column_));
    selector_->setEditable(false);
    caption->setBuddy(selector_);
    selector_->setAccessibleName(QStringLiteral("Источник, датчик %1").arg(column_));
    letWheelChangeOnlyWithFocus(selector_);
    // Left 72 suits Tahoma 8 pt; a wider fallback font moves the selector right of the
    // caption, its right edge staying at 289.
    const int selectorLeft = std::max(72, 8 + caption->sizeHint().width() + 4);
    // A caption 80 wide puts the selector at 8 + 80 + 4 = 92 and makes it 289 - 92 = 197 wide; at
    // 72 it is 217.
    selector_->setGeometry(selectorLeft, 8, 289 - selectorLeft, 22);
    connect(selector_, &SourceSelector::aboutToOpen, this, &CalibrationColumn::refreshSelector);
    // activated is sent for a pick by the user, not by setCurrentIndex, so a refresh does not
    // choose a source. When the model refuses, the selector already displays the refused item, and
    // the refresh puts the applied one back.
    connect(selector_, &QComboBox::activated, this, [this](int index) {
        if (!model_->choose(column_, selector_->itemText(index))) refreshSelector();
    });

    exportButton_ = new QToolButton(header);
    exportButton_->setObjectName(QStringLiteral("cmdSE%1").arg(column_));
    exportButton_->setAutoRaise(true);
    exportButton_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    exportButton_->setIconSize(QSize(22, 22));
    exportButton_->setToolTip(QStringLiteral("Записать тарировочную таблицу в файл"));
    exportButton_->setAccessibleName(
        QStringLiteral("Записать тарировочную таблицу датчика %1 в файл").arg(column_));
    exportButton_->setGeometry(294, 3, 30, 30);
    // Visible only while the table has a visible row; addRowWidget, renumber and clearRows switch
    // it.
    exportButton_->hide();
    connect(exportButton_, &QToolButton::clicked, this, [this] { emit exportRequested(column_); });

    auto* topLine = separator(header, Qt::Horizontal);
    topLine->setObjectName(QStringLiteral("lineTitle%1").arg(column_));
    titleRow_ = new Panel(header);
    titleRow_->setObjectName(QStringLiteral("panTitle%1").arg(column_));
    titleRow_->setFont(tahoma(true));
    const QString titles[5] = {QStringLiteral("№"), QStringLiteral("Время"), QStringLiteral("Значение"),
                               QStringLiteral("Уровень"), QStringLiteral("Действие")};
    for (int k = 0; k < 5; ++k) {
        t_[k] = new QLabel(titles[k], titleRow_);
        t_[k]->setObjectName(QStringLiteral("t%1%2").arg(column_).arg(k + 1));
        t_[k]->setAlignment(Qt::AlignCenter);
        if (k < 4) titleSeparators_[k] = separator(titleRow_, Qt::Vertical);
    }
    auto* midLine = separator(header, Qt::Horizontal);
    midLine->setObjectName(QStringLiteral("lineStat%1").arg(column_));

    entryRow_ = new Panel(header);
    entryRow_->setObjectName(QStringLiteral("panStat%1").arg(column_));
    entryNumber_ = entryCell(QStringLiteral("pd%1%2").arg(column_).arg(1), entryRow_);
    entryTime_ = entryCell(QStringLiteral("pd%1%2").arg(column_).arg(2), entryRow_);
    entryValue_ = entryCell(QStringLiteral("pd%1%2").arg(column_).arg(3), entryRow_);
    entrySeparators_[0] = separator(entryRow_, Qt::Vertical);
    entrySeparators_[1] = separator(entryRow_, Qt::Vertical);
    levelEdit_ = new QLineEdit(entryRow_);
    levelEdit_->setObjectName(QStringLiteral("pd%1%2").arg(column_).arg(4));
    levelEdit_->installEventFilter(this);
    levelEdit_->setAccessibleName(QStringLiteral("Уровень, датчик %1").arg(column_));
    connect(levelEdit_, &QLineEdit::textChanged, this, &CalibrationColumn::levelEdited);
    addButton_ = new QToolButton(entryRow_);
    addButton_->setObjectName(QStringLiteral("cmdS%1").arg(column_));
    addButton_->setText(QStringLiteral("Сохранить"));
    addButton_->setAccessibleName(QStringLiteral("Сохранить строку, датчик %1").arg(column_));
    addButton_->setAutoRaise(true);
    addButton_->hide();
    connect(addButton_, &QToolButton::clicked, this, [this] { model_->addRow(column_); });

    // Fixed places from the top; the rows take the header's width.
    header->installEventFilter(this);
    // A resize of the header widens this row, and this row's own resize then places the title and
    // entry cells anew.
    entryRow_->installEventFilter(this);
    topLine->setGeometry(0, 44, 330, 2);
    titleRow_->setGeometry(0, 46, 330, tarRowHeight);
    midLine->setGeometry(0, 71, 330, 2);
    entryRow_->setGeometry(0, 73, 330, tarRowHeight);
}

void CalibrationColumn::buildComment(QWidget* block) {
    auto* label = new QLabel(QStringLiteral("Комментарий :"), block);
    label->move(8, 13);
    commentEdit_ = new QLineEdit(block);
    commentEdit_->setObjectName(QStringLiteral("txtCom%1").arg(column_));
    label->setBuddy(commentEdit_);
    commentEdit_->setAccessibleName(QStringLiteral("Комментарий, датчик %1").arg(column_));
    // The edit begins 4 pixels after the label, at 88 or further right, and ends 7 before the
    // block's edge. A label 90 wide gives 8 + 90 + 4 = 102 and a width of 330 - 102 - 7 = 221. The
    // left is kept in a member because eventFilter needs it for each resize.
    commentLeft_ = std::max(88, 8 + label->sizeHint().width() + 4);
    commentEdit_->setGeometry(commentLeft_, 10, 330 - commentLeft_ - 7, 21);
    connect(commentEdit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_->setComment(column_, text); });
    block->installEventFilter(this);
}

QAbstractButton* CalibrationColumn::addButton() const {
    return addButton_;
}

QAbstractButton* CalibrationColumn::exportButton() const {
    return exportButton_;
}

// Watches the level edit for keys, and the header, the entry row and the comment block for
// resizes. Only an unwanted key is consumed; a resize goes on to its widget after the children
// were adjusted.
bool CalibrationColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == levelEdit_ && event->type() == QEvent::KeyPress) {
        // Only digits and backspace are typed into the level; other characters are dropped.
        // Keys without a character (arrows, shortcuts such as paste) pass; pasted text is
        // filtered by the model.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const QString text = key->text();
        // Backspace, Enter and Tab carry a character too, but not a printable one, so they reach
        // the edit.
        if (!shortcut && text.size() == 1 && text[0].isPrint() && !isLevelKeyAccepted(text[0])) return true;
    }
    if (event->type() == QEvent::Resize) {
        // The cast holds because this filter is installed on widgets only.
        auto* w = static_cast<QWidget*>(watched);
        if (w == commentBlock_) {
            commentEdit_->resize(std::max(0, commentBlock_->width() - commentLeft_ - 7),
                                 commentEdit_->height());
        } else if (w == entryRow_) {
            followRows();
        } else if (w != levelEdit_) { // the header block
            // The two horizontal lines are not kept in members, so they are found among the
            // children. The test for y >= 44 leaves out the caption, which is a QFrame as well,
            // being a QLabel; the selector and the export button above the first line keep their
            // fixed places.
            for (QObject* child : w->children())
                if (auto* cw = qobject_cast<QWidget*>(child);
                    cw && (cw == titleRow_ || cw == entryRow_ || qobject_cast<QFrame*>(cw)) && cw->y() >= 44)
                    cw->resize(w->width(), cw->height());
        }
    }
    return Panel::eventFilter(watched, event);
}

void CalibrationColumn::refreshSelector() {
    const QStringList items = model_->offeredSources(column_);
    const QString selected = model_->selection(column_);
    // Replacing the items changes the current index; without the blocker listeners would take that
    // for a new choice.
    QSignalBlocker block(selector_);
    if (selector_->view()->isVisible()) return; // the open list stays as it opened
    QStringList current;
    for (int i = 0; i < selector_->count(); ++i)
        current << selector_->itemText(i);
    if (current != items) {
        selector_->clear();
        selector_->addItems(items);
    }
    // Set by text, not by the former index: positions shift when another column takes or frees a
    // source. The column's own source is on its list, as only those shown by other columns are
    // left out.
    selector_->setCurrentIndex(int(items.indexOf(selected)));
    entryRow_->setEnabled(model_->hasSource(column_));
}

// Picks an item along the same path as the user. The list is refreshed first because it may be out
// of date while closed, and activated is emitted by hand because setCurrentIndex does not send it.
// The answer comes from the model, so a refused choice gives false.
bool CalibrationColumn::pick(const QString& item) {
    refreshSelector();
    const int index = selector_->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return false;
    selector_->setCurrentIndex(index);
    emit selector_->activated(index);
    return model_->selection(column_) == item;
}

void CalibrationColumn::showEntry() {
    entryTime_->setText(model_->entryTime(column_));
    entryValue_->setText(model_->entryValue(column_));
    const QString level = model_->entryLevel(column_);
    // setText sends textChanged, which runs levelEdited and then this method again. The comparison
    // ends that loop, since the edit and the model agree by then.
    if (levelEdit_->text() != level) {
        const int cursor = levelEdit_->cursorPosition();
        levelEdit_->setText(level);
        // setText leaves the cursor at the end, so its former place is restored, cut to the new
        // length: after a row was added the level is empty and a cursor at 3 goes to 0.
        levelEdit_->setCursorPosition(std::min(cursor, int(level.size())));
    }
    addButton_->setVisible(!level.isEmpty());
    // Shown while a level is typed; usable once a reading came after the last row.
    addButton_->setEnabled(model_->canAddRow(column_));
    const QString blocker = level.isEmpty() ? QString() : model_->addRowBlocker(column_);
    // The reason shown while the pointer rests on the button goes when it no longer holds.
    if (blocker != addButton_->toolTip() && addButton_->underMouse() && QToolTip::isVisible())
        QToolTip::hideText();
    addButton_->setToolTip(blocker);
    entryRow_->setEnabled(model_->hasSource(column_));
}

void CalibrationColumn::levelEdited(const QString& text) {
    // Typed or pasted: the model keeps the digits; the edit shows what it kept.
    const int cursor = levelEdit_->cursorPosition();
    // Dropped characters are taken to lie before the cursor, as they do after a paste. Pasting
    // "1a2" behind "5" gives "51a2" with the cursor at 4; one character is dropped, the level is
    // "512" and the cursor goes to 3. It is read above, before showEntry can replace the text and
    // move it.
    const int dropped = int(text.size() - filterLevelText(text).size());
    model_->setLevel(column_, text);
    showEntry();
    // The clamp also covers a level the model refused: the edit is back at the former text then,
    // which may be shorter than the cursor's place.
    levelEdit_->setCursorPosition(std::clamp(cursor - dropped, 0, int(levelEdit_->text().size())));
}

// Makes the widget for the model's row at this index. Indices must arrive in order and without
// gaps, because the widget is always appended and later found by its place in rows_.
void CalibrationColumn::addRowWidget(int index) {
    // Rows that come one after another without the event loop in between (a table put
    // back): showing a row in a shown table lays out every row before it, so the table is
    // hidden while they come and shown once they are all there. A single row (the live
    // "Сохранить") is shown at once.
    if (!rowsArriving_) {
        rowsArriving_ = true;
        // The zero timer fires once control is back in the event loop, which marks the end of the
        // batch. With three rows put back, the first only starts the timer, the second hides the
        // box, the third finds it hidden, and the timer shows it again. Having this as context
        // cancels the call if the column is destroyed first.
        QTimer::singleShot(0, this, [this] {
            rowsArriving_ = false;
            if (hiddenWhileRowsArrive_) rowsBox_->show();
            hiddenWhileRowsArrive_ = false;
        });
    } else if (!hiddenWhileRowsArrive_ && !rowsBox_->isHidden()) {
        rowsBox_->hide();
        hiddenWhileRowsArrive_ = true;
    }
    const CalibrationRow& row = model_->rows(column_).at(index);
    auto* w = new TarRow(index, rowsBox_);
    w->timeCell()->setText(row.time);
    w->valueCell()->setText(row.value);
    w->levelCell()->setText(row.level);
    rowsLayout_->insertWidget(int(rows_.size()), w);
    rows_.append(w);
    // The captured index stays right for the life of the widget, as a deleted row is hidden and
    // keeps its place in both lists. The number would not do, since it changes with each deletion
    // above it.
    connect(w->deleteButton(), &QToolButton::clicked, this,
            [this, index] { model_->deleteRow(column_, index); });
    connect(w, &TarRow::resized, this, &CalibrationColumn::followRows);
    // A row added at the bottom changes no other row's number: only its own is set (a
    // renumbering of all rows for each row made a restored table of n rows cost n²).
    w->setNumber(row.visible ? QString::number(row.number) : QString());
    w->setVisible(row.visible);
    if (row.visible) exportButton_->show(); // a visible row is all an export needs
    followRows();
    plot_->update();
    // A new row comes into view at the bottom of the table.
    QScrollBar* bar = tableArea_->verticalScrollBar();
    connect(
        bar, &QScrollBar::rangeChanged, this, [bar] { bar->setValue(bar->maximum()); },
        Qt::SingleShotConnection);
}

// The row's widget is hidden, not destroyed: this runs inside the click of its own button, and
// removing it would shift the indices of the rows after it.
void CalibrationColumn::rowDeleted() {
    renumber();
}

void CalibrationColumn::clearRows() {
    // A destroyed widget leaves the layout and drops its connections by itself, so only the
    // pointers remain to be cleared. The stretch stays for the next table.
    for (TarRow* w : std::as_const(rows_))
        delete w;
    rows_.clear();
    exportButton_->hide();
    followRows();
    plot_->update();
}

// Takes numbers and visibility of all rows from the model. After the second of three rows is
// deleted, the widgets show 1, nothing and 2, the middle one hidden.
void CalibrationColumn::renumber() {
    const QList<CalibrationRow>& rows = model_->rows(column_);
    // Ends at the shorter of the two lists, so a row without a widget yet is left to addRowWidget.
    for (int i = 0; i < int(rows_.size()) && i < int(rows.size()); ++i) {
        rows_[i]->setNumber(rows[i].visible ? QString::number(rows[i].number) : QString());
        rows_[i]->setVisible(rows[i].visible);
    }
    exportButton_->setVisible(model_->canExport(column_));
    followRows();
    plot_->update();
}

// Looks up by the number shown, not by the index: with the second of three rows deleted, number 2
// gives rows_[2]. The result is null when no visible row has the number.
TarRow* CalibrationColumn::visibleRow(int number) const {
    const int index = model_->rowIndexForNumber(column_, number);
    return index >= 0 && index < int(rows_.size()) ? rows_[index] : nullptr;
}

QList<QStringList> CalibrationColumn::shownRows() const {
    QList<QStringList> out;
    // isHidden() asks for the row's own state. isVisible() would also be false while the page or
    // the rows' box is hidden, and the list would come out empty.
    for (TarRow* w : rows_)
        if (!w->isHidden()) out.append(w->texts());
    return out;
}

void CalibrationColumn::followRows() {
    // The title follows the rows while one is visible, else the entry row's own width.
    for (TarRow* w : std::as_const(rows_)) {
        // The rows share one layout and so one width; the first visible one stands for all. It is
        // narrower than the entry row while the vertical scroll bar takes its part.
        if (!w->isHidden()) {
            updateTarTitle(tarNumberWidth, tarActionWidth, w->width());
            return;
        }
    }
    updateTarTitle(tarNumberWidth, tarActionWidth, entryRow_->width());
}

// Places the cells of the title and of the entry row from the given row width. The entry row's
// width goes in as well, since the two differ beside a scroll bar.
void CalibrationColumn::updateTarTitle(int a, int b, int width) {
    const TarTitleWidths g = tarTitleWidths(a, b, width, entryRow_->width());
    const int h = tarRowHeight;
    const int titleWidths[4] = {g.t1, g.t2, g.t3, g.t4};
    int x = 0;
    for (int k = 0; k < 4; ++k) {
        place(t_[k], x, 0, titleWidths[k], h);
        // Advances by the width place() really used: a width of -5 is drawn as 0, and the next
        // cell must not slide back over this one.
        x += std::max(0, titleWidths[k]);
        place(titleSeparators_[k], x, 2, 4, h - 4);
        x += 4;
    }
    // The last title takes all that remains, up to the right edge.
    place(t_[4], x, 0, titleRow_->width() - x, h);

    x = 0;
    place(entryNumber_, x, 0, g.pd1, h);
    x += std::max(0, g.pd1);
    place(entrySeparators_[0], x, 2, 2, h - 4);
    x += 2;
    place(entryTime_, x, 0, g.pd2, h);
    x += std::max(0, g.pd2);
    place(entrySeparators_[1], x, 2, 2, h - 4);
    x += 2;
    place(entryValue_, x, 0, g.pd3, h);
    // The level edit and the button do not continue from x: the edit has its own left, and the
    // button is set against the right edge, so 75 wide in a row of 330 starts at 255.
    place(levelEdit_, g.pd4Left, 2, g.pd4, 21);
    place(addButton_, entryRow_->width() - std::max(0, g.add), 1, g.add, 22);
}

} // namespace korvel
