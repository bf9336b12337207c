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
#include <QToolButton>

#include <algorithm>

namespace korvel {

namespace {

void fill(QWidget* w, const QColor& color) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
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
    w->setGeometry(x, y, std::max(0, width), std::max(0, height));
}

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
    if (text == text_) return;
    text_ = text;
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
    place(actionCell_, width() - w.action, 0, w.action, height());
    place(levelCell_, x, 0, width() - w.action - x, height());
    emit resized();
}

// --- SourceSelector ---

void SourceSelector::showPopup() {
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

    scbDat_ = new QScrollArea(this);
    scbDat_->setObjectName(QStringLiteral("scbDat%1").arg(column));
    scbDat_->setFrameShape(QFrame::NoFrame);
    scbDat_->setWidgetResizable(true);
    scbDat_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsBox_ = new QWidget;
    fill(rowsBox_, Qt::white);
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    rowsLayout_->addStretch(1);
    scbDat_->setWidget(rowsBox_);
    fill(scbDat_->viewport(), Qt::white);
    layout->addWidget(scbDat_, 1);

    plot_ = new CalibrationPlot(model_, column_, this);
    plot_->setObjectName(QStringLiteral("plotDat%1").arg(column));
    layout->addWidget(plot_);

    panCom_ = new Panel(this);
    panCom_->setObjectName(QStringLiteral("panCom%1").arg(column));
    panCom_->setFixedHeight(tarCommentHeight);
    fill(panCom_, tarLightGreen());
    buildComment(panCom_);
    layout->addWidget(panCom_);

    connect(model_, &CalibrationModel::sourcesChanged, this, &CalibrationColumn::refreshSelector);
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
        if (n == column_ && txtCom_->text() != model_->comment(column_))
            txtCom_->setText(model_->comment(column_));
    });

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

    cmbDat_ = new SourceSelector(header);
    cmbDat_->setObjectName(QStringLiteral("cmbDat%1").arg(column_));
    cmbDat_->setEditable(false);
    letWheelChangeOnlyWithFocus(cmbDat_);
    // Left 72 suits Tahoma 8 pt; a wider fallback font moves the selector right of the
    // caption, its right edge staying at 289.
    const int selectorLeft = std::max(72, 8 + caption->sizeHint().width() + 4);
    cmbDat_->setGeometry(selectorLeft, 8, 289 - selectorLeft, 22);
    connect(cmbDat_, &SourceSelector::aboutToOpen, this, &CalibrationColumn::refreshSelector);
    connect(cmbDat_, &QComboBox::activated, this, [this](int index) {
        if (!model_->choose(column_, cmbDat_->itemText(index))) refreshSelector();
    });

    cmdSE_ = new QToolButton(header);
    cmdSE_->setObjectName(QStringLiteral("cmdSE%1").arg(column_));
    cmdSE_->setAutoRaise(true);
    cmdSE_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    cmdSE_->setIconSize(QSize(22, 22));
    cmdSE_->setToolTip(QStringLiteral("Записать тарировочную таблицу в файл"));
    cmdSE_->setGeometry(294, 3, 30, 30);
    cmdSE_->hide();
    connect(cmdSE_, &QToolButton::clicked, this, [this] { emit exportRequested(column_); });

    auto* topLine = separator(header, Qt::Horizontal);
    topLine->setObjectName(QStringLiteral("lineTitle%1").arg(column_));
    panTitle_ = new Panel(header);
    panTitle_->setObjectName(QStringLiteral("panTitle%1").arg(column_));
    panTitle_->setFont(tahoma(true));
    const QString titles[5] = {QStringLiteral("№"), QStringLiteral("Время"), QStringLiteral("Значение"),
                               QStringLiteral("Уровень"), QStringLiteral("Действие")};
    for (int k = 0; k < 5; ++k) {
        t_[k] = new QLabel(titles[k], panTitle_);
        t_[k]->setObjectName(QStringLiteral("t%1%2").arg(column_).arg(k + 1));
        t_[k]->setAlignment(Qt::AlignCenter);
        if (k < 4) titleSeparators_[k] = separator(panTitle_, Qt::Vertical);
    }
    auto* midLine = separator(header, Qt::Horizontal);
    midLine->setObjectName(QStringLiteral("lineStat%1").arg(column_));

    panStat_ = new Panel(header);
    panStat_->setObjectName(QStringLiteral("panStat%1").arg(column_));
    pd1_ = entryCell(QStringLiteral("pd%1%2").arg(column_).arg(1), panStat_);
    pd2_ = entryCell(QStringLiteral("pd%1%2").arg(column_).arg(2), panStat_);
    pd3_ = entryCell(QStringLiteral("pd%1%2").arg(column_).arg(3), panStat_);
    entrySeparators_[0] = separator(panStat_, Qt::Vertical);
    entrySeparators_[1] = separator(panStat_, Qt::Vertical);
    pd4_ = new QLineEdit(panStat_);
    pd4_->setObjectName(QStringLiteral("pd%1%2").arg(column_).arg(4));
    pd4_->installEventFilter(this);
    connect(pd4_, &QLineEdit::textChanged, this, &CalibrationColumn::levelEdited);
    cmdS_ = new QToolButton(panStat_);
    cmdS_->setObjectName(QStringLiteral("cmdS%1").arg(column_));
    cmdS_->setText(QStringLiteral("Сохранить"));
    cmdS_->setAutoRaise(true);
    cmdS_->hide();
    connect(cmdS_, &QToolButton::clicked, this, [this] { model_->addRow(column_); });

    // Fixed places from the top; the rows take the header's width.
    header->installEventFilter(this);
    panStat_->installEventFilter(this);
    topLine->setGeometry(0, 44, 330, 2);
    panTitle_->setGeometry(0, 46, 330, tarRowHeight);
    midLine->setGeometry(0, 71, 330, 2);
    panStat_->setGeometry(0, 73, 330, tarRowHeight);
}

void CalibrationColumn::buildComment(QWidget* block) {
    auto* label = new QLabel(QStringLiteral("Комментарий :"), block);
    label->move(8, 13);
    txtCom_ = new QLineEdit(block);
    txtCom_->setObjectName(QStringLiteral("txtCom%1").arg(column_));
    commentLeft_ = std::max(88, 8 + label->sizeHint().width() + 4);
    txtCom_->setGeometry(commentLeft_, 10, 330 - commentLeft_ - 7, 21);
    connect(txtCom_, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_->setComment(column_, text); });
    block->installEventFilter(this);
}

QAbstractButton* CalibrationColumn::addButton() const {
    return cmdS_;
}

QAbstractButton* CalibrationColumn::exportButton() const {
    return cmdSE_;
}

bool CalibrationColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pd4_ && event->type() == QEvent::KeyPress) {
        // Only digits and backspace are typed into the level; other characters are dropped.
        // Keys without a character (arrows, shortcuts such as paste) pass; pasted text is
        // filtered by the model.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const QString text = key->text();
        if (!shortcut && text.size() == 1 && text[0].isPrint() && !isLevelKeyAccepted(text[0])) return true;
    }
    if (event->type() == QEvent::Resize) {
        auto* w = static_cast<QWidget*>(watched);
        if (w == panCom_) {
            txtCom_->resize(std::max(0, panCom_->width() - commentLeft_ - 7), txtCom_->height());
        } else if (w == panStat_) {
            followRows();
        } else if (w != pd4_) { // the header block
            for (QObject* child : w->children())
                if (auto* cw = qobject_cast<QWidget*>(child);
                    cw && (cw == panTitle_ || cw == panStat_ || qobject_cast<QFrame*>(cw)) && cw->y() >= 44)
                    cw->resize(w->width(), cw->height());
        }
    }
    return Panel::eventFilter(watched, event);
}

void CalibrationColumn::refreshSelector() {
    const QStringList items = model_->offeredSources(column_);
    const QString selected = model_->selection(column_);
    QSignalBlocker block(cmbDat_);
    if (cmbDat_->view()->isVisible()) return; // the open list stays as it opened
    QStringList current;
    for (int i = 0; i < cmbDat_->count(); ++i)
        current << cmbDat_->itemText(i);
    if (current != items) {
        cmbDat_->clear();
        cmbDat_->addItems(items);
    }
    cmbDat_->setCurrentIndex(int(items.indexOf(selected)));
    panStat_->setEnabled(model_->hasSource(column_));
}

bool CalibrationColumn::pick(const QString& item) {
    refreshSelector();
    const int index = cmbDat_->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return false;
    cmbDat_->setCurrentIndex(index);
    emit cmbDat_->activated(index);
    return model_->selection(column_) == item;
}

void CalibrationColumn::showEntry() {
    pd2_->setText(model_->entryTime(column_));
    pd3_->setText(model_->entryValue(column_));
    const QString level = model_->entryLevel(column_);
    if (pd4_->text() != level) {
        const int cursor = pd4_->cursorPosition();
        pd4_->setText(level);
        pd4_->setCursorPosition(std::min(cursor, int(level.size())));
    }
    cmdS_->setVisible(!level.isEmpty());
    panStat_->setEnabled(model_->hasSource(column_));
}

void CalibrationColumn::levelEdited(const QString& text) {
    // Typed or pasted: the model keeps the digits; the edit shows what it kept.
    const int cursor = pd4_->cursorPosition();
    const int dropped = int(text.size() - filterLevelText(text).size());
    model_->setLevel(column_, text);
    showEntry();
    pd4_->setCursorPosition(std::clamp(cursor - dropped, 0, int(pd4_->text().size())));
}

void CalibrationColumn::addRowWidget(int index) {
    const CalibrationRow& row = model_->rows(column_).at(index);
    auto* w = new TarRow(index, rowsBox_);
    w->timeCell()->setText(row.time);
    w->valueCell()->setText(row.value);
    w->levelCell()->setText(row.level);
    rowsLayout_->insertWidget(int(rows_.size()), w);
    rows_.append(w);
    connect(w->deleteButton(), &QToolButton::clicked, this,
            [this, index] { model_->deleteRow(column_, index); });
    connect(w, &TarRow::resized, this, &CalibrationColumn::followRows);
    renumber();
    // A new row comes into view at the bottom of the table.
    QScrollBar* bar = scbDat_->verticalScrollBar();
    connect(
        bar, &QScrollBar::rangeChanged, this, [bar] { bar->setValue(bar->maximum()); },
        Qt::SingleShotConnection);
}

void CalibrationColumn::rowDeleted() {
    renumber();
}

void CalibrationColumn::clearRows() {
    for (TarRow* w : std::as_const(rows_))
        delete w;
    rows_.clear();
    cmdSE_->hide();
    followRows();
    plot_->update();
}

void CalibrationColumn::renumber() {
    const QList<CalibrationRow>& rows = model_->rows(column_);
    for (int i = 0; i < int(rows_.size()) && i < int(rows.size()); ++i) {
        rows_[i]->numCell()->setText(rows[i].visible ? QString::number(rows[i].number) : QString());
        rows_[i]->setVisible(rows[i].visible);
    }
    cmdSE_->setVisible(model_->canExport(column_));
    followRows();
    plot_->update();
}

TarRow* CalibrationColumn::visibleRow(int number) const {
    const int index = model_->rowIndexForNumber(column_, number);
    return index >= 0 && index < int(rows_.size()) ? rows_[index] : nullptr;
}

QList<QStringList> CalibrationColumn::shownRows() const {
    QList<QStringList> out;
    for (TarRow* w : rows_)
        if (!w->isHidden()) out.append(w->texts());
    return out;
}

void CalibrationColumn::followRows() {
    // The title follows the rows while one is visible, else the entry row's own width.
    for (TarRow* w : std::as_const(rows_)) {
        if (!w->isHidden()) {
            updateTarTitle(tarNumberWidth, tarActionWidth, w->width());
            return;
        }
    }
    updateTarTitle(tarNumberWidth, tarActionWidth, panStat_->width());
}

void CalibrationColumn::updateTarTitle(int a, int b, int width) {
    const TarTitleWidths g = tarTitleWidths(a, b, width, panStat_->width());
    const int h = tarRowHeight;
    const int titleWidths[4] = {g.t1, g.t2, g.t3, g.t4};
    int x = 0;
    for (int k = 0; k < 4; ++k) {
        place(t_[k], x, 0, titleWidths[k], h);
        x += std::max(0, titleWidths[k]);
        place(titleSeparators_[k], x, 2, 4, h - 4);
        x += 4;
    }
    place(t_[4], x, 0, panTitle_->width() - x, h);

    x = 0;
    place(pd1_, x, 0, g.pd1, h);
    x += std::max(0, g.pd1);
    place(entrySeparators_[0], x, 2, 2, h - 4);
    x += 2;
    place(pd2_, x, 0, g.pd2, h);
    x += std::max(0, g.pd2);
    place(entrySeparators_[1], x, 2, 2, h - 4);
    x += 2;
    place(pd3_, x, 0, g.pd3, h);
    place(pd4_, g.pd4Left, 2, g.pd4, 21);
    place(cmdS_, panStat_->width() - std::max(0, g.add), 1, g.add, 22);
}

} // namespace korvel
