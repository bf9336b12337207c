#include "log/LogView.h"

#include "log/LogFile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextLayout>
#include <QToolTip>

#include <array>

namespace korvel {

namespace {

constexpr int kAutoScrollMs = 50; // line steps while a selection is dragged past an edge
constexpr int kMargin = 2;
constexpr qsizetype kLayoutCacheLimit = 512;

int layoutHeight(const QTextLayout& layout, int spacing) {
    return std::max(1, layout.lineCount()) * spacing;
}

QString decode(QByteArrayView bytes) {
    thread_local QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

// Windows-1251 is one character per byte: a table decodes a large selection quickly.
const std::array<char16_t, 256>& windows1251Table() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString c = decode(QByteArrayView(&byte, 1));
            t[size_t(b)] = c.size() == 1 ? c[0].unicode() : char16_t(QChar::ReplacementCharacter);
        }
        return t;
    }();
    return table;
}

// A scroll bar that repaints only when what it shows changes. A growing log moves the
// range on every refresh while a long log's thumb stays put at the bottom; Fusion's
// gradient fill is not cheap.
class LogScrollBar : public QScrollBar {
  public:
    using QScrollBar::QScrollBar;
    // Range, page and value change together on a refresh: only the end state counts.
    void hold() { held_ = true; }
    void release() {
        held_ = false;
        if (shown() != painted_) update();
    }

  protected:
    void sliderChange(SliderChange change) override {
        if (change == SliderOrientationChange || (!held_ && shown() != painted_))
            QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* event) override {
        painted_ = shown();
        QScrollBar::paintEvent(event);
    }

  private:
    struct Shown {
        QRect thumb;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() <= minimum(), value() >= maximum()};
    }
    Shown painted_{QRect(0, 0, -1, -1)};
    bool held_ = false;
};

} // namespace

void appendWindows1251(QString& text, QByteArrayView bytes) {
    const auto& table = windows1251Table();
    const qsizetype at = text.size();
    text.resize(at + bytes.size());
    QChar* out = text.data() + at;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(table[uchar(bytes[i])]);
}

QString logDisplayText(QByteArrayView line) {
    QString text = decode(line);
    for (QChar& c : text) {
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7F)
            c = QChar(0x2421);
    }
    return text;
}

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
    setVerticalScrollBar(new LogScrollBar(Qt::Vertical)); // first: a font change below refreshes
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    QFont f; // only the size is fixed; the family comes from the window
    f.setPointSize(8);
    // Log lines are Latin and Cyrillic: drawn without the shaping step (and its kerning),
    // which is most of what laying out a line costs.
    f.setStyleStrategy(QFont::PreferNoShaping);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);

    refresh_.setSingleShot(true);
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &LogView::tick);
    autoScroll_.setInterval(kAutoScrollMs);
    connect(&autoScroll_, &QTimer::timeout, this, &LogView::autoScroll);
    verticalScrollBar()->setSingleStep(1);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!adjusting_) followTail_ = value >= verticalScrollBar()->maximum();
    });

    notice_ = new QLabel(this);
    notice_->setObjectName("LogStorageNotice");
    notice_->setTextFormat(Qt::PlainText);
    notice_->setWordWrap(true);
    notice_->setAutoFillBackground(true);
    notice_->setMargin(kMargin);
    QPalette warn = notice_->palette();
    warn.setColor(QPalette::Window, QColor(255, 255, 225));
    warn.setColor(QPalette::WindowText, QColor(128, 0, 0));
    notice_->setPalette(warn);
    notice_->hide();
}

LogView::~LogView() = default;

void LogView::setLog(ReceiveLog* log) {
    for (const QMetaObject::Connection& c : std::as_const(logConnections_))
        disconnect(c);
    logConnections_.clear();
    log_ = log;
    if (log) {
        logConnections_ = {
            connect(log, &ReceiveLog::lineAppended, this, &LogView::lineAppended),
            connect(log, &ReceiveLog::linesReset, this, &LogView::linesReset),
            connect(log, &ReceiveLog::frontDropped, this, &LogView::linesDropped),
            connect(log, &ReceiveLog::storageNoticeChanged, this, &LogView::updateNotice),
            connect(log, &ReceiveLog::saveFinished, this, &LogView::saveFinished),
            connect(log, &QObject::destroyed, this, &LogView::linesReset),
        };
    }
    linesReset();
}

void LogView::lineAppended() {
    linesChanged_ = true;
    requestRefresh();
}

void LogView::linesReset() {
    invalidateLayouts();
    anchor_ = current_ = -1;
    followTail_ = true;
    updateNotice();
    refresh();
}

// The oldest lines left the log: what the user looks at and has selected stays put.
void LogView::linesDropped(qint64 shift) {
    invalidateLayouts();
    const auto moved = [shift](qsizetype line) {
        return line < 0 ? line : std::max<qsizetype>(0, line - shift);
    };
    // Line 0 is the note now: a selection of dropped lines goes with them.
    if (selectionLast() >= 0 && selectionLast() - shift < 1) {
        anchor_ = current_ = -1;
    } else {
        anchor_ = moved(anchor_);
        current_ = moved(current_);
    }
    if (!followTail_) {
        QScrollBar* bar = verticalScrollBar();
        adjusting_ = true;
        bar->setValue(int(moved(bar->value())));
        adjusting_ = false;
    }
    linesChanged_ = true;
    requestRefresh();
}

void LogView::requestRefresh() {
    if (!refresh_.isActive()) refresh_.start();
}

void LogView::tick() {
    if (refreshHook_) refreshHook_();
    if (linesChanged_) refresh();
}

void LogView::setJournalNotice(const QString& text) {
    if (text == journalNotice_) return;
    journalNotice_ = text;
    updateNotice();
}

void LogView::updateNotice() {
    QStringList notes;
    if (const QString storage = log_ ? log_->storageNotice() : QString(); !storage.isEmpty())
        notes << storage;
    if (!journalNotice_.isEmpty()) notes << journalNotice_;
    if (notes.isEmpty()) {
        notice_->hide();
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    notice_->setText(notes.join(u'\n'));
    const int w = std::max(1, viewport()->width());
    const int h = std::min(notice_->heightForWidth(w), std::max(0, height() / 2));
    setViewportMargins(0, 0, 0, h);
    notice_->setGeometry(0, height() - h, viewport()->width(), h);
    notice_->show();
}

void LogView::saveLog(QWidget* parent, const QString& proposedName) {
    const QString path = chooser_ ? chooser_(parent, proposedName)
                                  : QFileDialog::getSaveFileName(parent, QString(), proposedName);
    if (path.isEmpty() || !log_) return;
    reportedSaves_.append(path);
    log_->saveTo(path);
}

void LogView::saveFinished(const QString& path, const QString& error) {
    const bool asked = reportedSaves_.removeOne(path);
    if (!asked || error.isEmpty()) return;
    // The path holds the tracker's ID: shown as written, never as markup.
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                    QStringLiteral("Не удалось сохранить лог-файл\n%1\n\n%2").arg(path, error),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

qsizetype LogView::selectionFirst() const {
    return anchor_ < 0 ? -1 : std::min(anchor_, current_);
}
qsizetype LogView::selectionLast() const {
    return anchor_ < 0 ? -1 : std::max(anchor_, current_);
}

void LogView::selectAll() {
    if (lineCount() == 0) return;
    anchor_ = 0;
    current_ = lineCount() - 1;
    viewport()->update();
}

void LogView::copySelection() {
    if (anchor_ < 0) return;
    const qsizetype first = selectionFirst();
    const qsizetype last = std::min(selectionLast(), lineCount() - 1);
    const qint64 bytes = log_->store().textBytes(first, last);
    if (bytes > kLargeCopyBytes) {
        const LargeCopyChoice choice =
            largeCopyQuestion_ ? largeCopyQuestion_(this, bytes) : askLargeCopy(bytes);
        if (choice == LargeCopyChoice::Cancel) return;
        if (choice == LargeCopyChoice::Save) return requestSave();
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // The text is read from the store in large blocks and decoded straight into one string.
    QString text;
    text.reserve(qsizetype(bytes) + 1);
    bool firstLine = true;
    log_->store().forEachLine(first, last, [&](QByteArrayView line) {
        if (!firstLine) text += u'\n';
        firstLine = false;
        appendWindows1251(text, line);
        return true;
    });
    QGuiApplication::clipboard()->setText(text);
    if (bytes > kLargeCopyBytes) QGuiApplication::restoreOverrideCursor();
}

LogView::LargeCopyChoice LogView::askLargeCopy(qint64 bytes) {
    const double mb = double(bytes) / double(1 << 20);
    QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                    QStringLiteral("В буфер обмена попадёт %1 МБ текста: копирование займёт время и "
                                   "много памяти.\n\nСохранить лог в файл вместо этого?")
                        .arg(QLocale().toString(mb, 'f', mb < 10 ? 1 : 0)),
                    QMessageBox::NoButton, this);
    QPushButton* save = box.addButton(QStringLiteral("Сохранить лог-файл в.."), QMessageBox::AcceptRole);
    QPushButton* copy = box.addButton(QStringLiteral("Копировать"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) return LargeCopyChoice::Save;
    if (box.clickedButton() == copy) return LargeCopyChoice::Copy;
    return LargeCopyChoice::Cancel;
}

void LogView::requestSave() {
    if (saveRequest_) return saveRequest_();
    // The window's own save action offers the name made of the tracker's identity.
    if (QWidget* w = window(); w != this)
        if (auto* action = w->findChild<QAction*>(QStringLiteral("SaveAction"))) return action->trigger();
    saveLog(this,
            proposedLogFileName(QStringLiteral("---"), QStringLiteral("---"), QDateTime::currentDateTime()));
}

void LogView::invalidateLayouts() {
    layouts_.clear();
    layoutWidth_ = -1;
}

QTextLayout& LogView::layoutOf(qsizetype line) {
    const int width = std::max(1, viewport()->width() - 2 * kMargin);
    if (width != layoutWidth_) {
        layouts_.clear();
        layoutWidth_ = width;
    }
    auto& slot = layouts_[line];
    if (!slot) {
        qint64 length = 0;
        QString text = logDisplayText(log_->store().lineHead(line, kShownLineBytes, &length));
        if (length > kShownLineBytes)
            text += QStringLiteral("… (ещё %1 байт)").arg(QLocale().toString(length - kShownLineBytes));
        slot = std::make_shared<QTextLayout>(text, font());
        // One line on screen per log line: a wrapped line would leave its stamp alone on a
        // row in a narrow view. What does not fit is cut at the right edge with "…".
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        slot->setTextOption(option);
        slot->setCacheEnabled(true); // keeps the shaped glyphs for painting
        const int spacing = fontMetrics().lineSpacing();
        int y = 0;
        slot->beginLayout();
        for (QTextLine l = slot->createLine(); l.isValid(); l = slot->createLine()) {
            l.setLineWidth(width);
            l.setPosition(QPointF(0, y));
            y += spacing;
        }
        slot->endLayout();
    }
    return *slot;
}

QString LogView::shownText(qsizetype i) {
    return layoutOf(i).text();
}

std::vector<LogView::Visible> LogView::visibleLines() {
    std::vector<Visible> lines;
    const int spacing = fontMetrics().lineSpacing();
    const int height = viewport()->height();
    int y = 0;
    for (qsizetype i = std::max(0, verticalScrollBar()->value()); i < lineCount() && y < height; ++i) {
        const int h = layoutHeight(layoutOf(i), spacing);
        lines.push_back({i, y, h});
        y += h;
    }
    return lines;
}

void LogView::trimLayouts() {
    if (layouts_.size() <= kLayoutCacheLimit) return;
    // Lines near the view are kept: they are the ones painted next.
    const qsizetype top = verticalScrollBar()->value();
    const qsizetype page = std::max(1, verticalScrollBar()->pageStep());
    layouts_.removeIf(
        [&](const auto& entry) { return entry.key() < top - page || entry.key() > top + 2 * page; });
    if (layouts_.size() > kLayoutCacheLimit) layouts_.clear(); // a very tall view of short lines
}

void LogView::refresh() {
    linesChanged_ = false;
    trimLayouts();
    // The last lines that fit into the view fix the scroll range: the newest line sits at the bottom.
    const int spacing = fontMetrics().lineSpacing();
    const int height = viewport()->height();
    qsizetype fit = 0;
    for (int used = 0; fit < lineCount(); ++fit) {
        const int h = layoutHeight(layoutOf(lineCount() - 1 - fit), spacing);
        if (fit > 0 && used + h > height) break;
        used += h;
    }
    QScrollBar* bar = verticalScrollBar();
    auto* held = dynamic_cast<LogScrollBar*>(bar);
    adjusting_ = true;
    if (held) held->hold();
    bar->setRange(0, int(std::max<qsizetype>(0, lineCount() - fit)));
    bar->setPageStep(std::max(1, height / spacing));
    if (followTail_) bar->setValue(bar->maximum());
    if (held) held->release();
    adjusting_ = false;
    followTail_ = bar->value() >= bar->maximum();
    viewport()->update();
}

void LogView::paintEvent(QPaintEvent*) {
    trimLayouts();
    QPainter painter(viewport());
    const QPalette& pal = palette();
    const qsizetype first = selectionFirst();
    const qsizetype last = selectionLast();
    for (const Visible& v : visibleLines()) {
        const bool selected = v.line >= first && v.line <= last;
        if (selected)
            painter.fillRect(0, v.top, viewport()->width(), v.height, pal.brush(QPalette::Highlight));
        painter.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QTextLayout& layout = layoutOf(v.line);
        if (!isCut(layout)) {
            layout.draw(&painter, QPointF(kMargin, v.top));
            continue;
        }
        // Cut visibly: the text up to the room left for "…", then "…".
        const QString ellipsis(QChar(0x2026));
        const int ellipsisWidth = fontMetrics().horizontalAdvance(ellipsis);
        const int right = viewport()->width() - kMargin;
        painter.save();
        painter.setClipRect(QRect(0, v.top, right - ellipsisWidth, v.height));
        layout.draw(&painter, QPointF(kMargin, v.top));
        painter.restore();
        painter.drawText(QRect(right - ellipsisWidth, v.top, ellipsisWidth, v.height),
                         Qt::AlignLeft | Qt::AlignTop, ellipsis);
    }
}

bool LogView::isCut(const QTextLayout& layout) const {
    return layout.lineCount() > 0 && layout.lineAt(0).naturalTextWidth() > viewport()->width() - 2 * kMargin;
}

bool LogView::isLineCut(qsizetype line) {
    return line >= 0 && line < lineCount() && isCut(layoutOf(line));
}

bool LogView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // A line cut at the right edge shows whole (as far as it is laid out) in its tooltip.
        const auto* help = static_cast<QHelpEvent*>(event);
        for (const Visible& v : visibleLines()) {
            if (help->pos().y() < v.top || help->pos().y() >= v.top + v.height) continue;
            if (isCut(layoutOf(v.line))) {
                // Tracker text is never markup: escaped, in a paragraph that wraps.
                QString text = layoutOf(v.line).text().toHtmlEscaped();
                text.replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
                QToolTip::showText(help->globalPos(), QStringLiteral("<p>") + text + QStringLiteral("</p>"),
                                   viewport());
                return true;
            }
            break;
        }
        QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (!notice_->isHidden()) updateNotice();
    refresh();
}

void LogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        invalidateLayouts();
        refresh();
    }
}

void LogView::scrollContentsBy(int, int) {
    viewport()->update();
}

qsizetype LogView::lineAt(int y) {
    for (const Visible& v : visibleLines())
        if (y >= v.top && y < v.top + v.height) return v.line;
    return -1;
}

void LogView::dragTo(int y) {
    const std::vector<Visible> lines = visibleLines();
    if (lines.empty()) return;
    current_ = lines.back().line;
    for (const Visible& v : lines)
        if (y < v.top + v.height) {
            current_ = v.line;
            break;
        }
    viewport()->update();
}

void LogView::autoScroll() {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + (dragY_ < 0 ? -1 : 1));
    dragTo(dragY_);
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const qsizetype anchor = anchor_;
    dragTo(event->position().toPoint().y());
    if (current_ < 0) return;
    if (!(event->modifiers() & Qt::ShiftModifier) || anchor < 0) anchor_ = current_;
    dragging_ = true;
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    dragY_ = event->position().toPoint().y();
    const bool outside = dragY_ < 0 || dragY_ >= viewport()->height();
    if (outside && !autoScroll_.isActive()) autoScroll_.start();
    if (!outside) autoScroll_.stop();
    dragTo(dragY_);
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        autoScroll_.stop();
    }
}

void LogView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->matches(QKeySequence::Copy))
        copySelection();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Копировать"), this, &LogView::copySelection);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(anchor_ >= 0);
    QAction* all = menu.addAction(QStringLiteral("Выделить всё"), this, &LogView::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(lineCount() > 0);
    menu.exec(event->globalPos());
}

} // namespace korvel
