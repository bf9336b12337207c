/*
 * Draws a log as a scrollable, selectable list of text lines, laying out only the lines in or near
 * view instead of the whole log. The scroll bar's value is the index of the top line, so painting,
 * hit testing and the screen reader interface all start from it through visibleLines(), which
 * takes its layouts from the cache behind layoutOf(). Signals from the log mark the content as
 * changed and start a single-shot timer, whose tick calls refresh() to recompute the scroll range
 * and, while following, go to the newest line. Selecting lines pauses the following, and clearing
 * the selection or scrolling to the end resumes it. Cached layouts are keyed by line index, so
 * whatever renumbers lines or changes the font must call invalidateLayouts() before the next
 * layoutOf().
 */
#include "log/LogView.h"

#include "core/AppFolders.h"
#include "log/LogFile.h"

#include <QAccessible>
#include <QAccessibleWidget>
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
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QToolTip>

#include <array>

namespace korvel {

namespace {

constexpr int kAutoScrollMs = 50; // line steps while a selection is dragged past an edge
constexpr int kMargin = 2;
constexpr qsizetype kLayoutCacheLimit = 512;

// A layout without rows still counts as one row, so adding up heights always moves forward and the
// loops over lines end.
int layoutHeight(const QTextLayout& layout, int spacing) {
    return std::max(1, layout.lineCount()) * spacing;
}

// The decoder object is per thread, so calls on different threads share nothing, and stateless, so
// one call's input cannot affect the next.
QString decode(QByteArrayView bytes) {
    thread_local QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

// Windows-1251 is one character per byte: a table decodes a large selection quickly.
const std::array<char16_t, 256>& windows1251Table() {
    // Built once, on first use, by running each byte through decode(), so both ways of decoding
    // give the same characters.
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString c = decode(QByteArrayView(&byte, 1));
            // A byte that does not yield exactly one UTF-16 unit becomes U+FFFD, which keeps the
            // rule of one character per byte that appendWindows1251() sizes its output by.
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
    // Compares with the last painted state, so changes that cancelled out or moved the thumb by
    // less than a pixel cause no repaint.
    void release() {
        held_ = false;
        if (shown() != painted_) update();
    }

  protected:
    // The base class repaints on a change, so a change is passed on only if it would look
    // different. A change of orientation always goes through, even while held.
    void sliderChange(SliderChange change) override {
        if (change == SliderOrientationChange || (!held_ && shown() != painted_))
            QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* event) override {
        // Recorded at paint time, not when a change arrives: later changes are compared with what
        // is really on screen.
        painted_ = shown();
        QScrollBar::paintEvent(event);
    }

  private:
    // In a long log many values share one thumb rectangle in pixels. The two flags still tell a
    // value at either end from its neighbours.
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
    // The negative size matches no real thumb, so the state counts as changed until the first
    // paint.
    Shown painted_{QRect(0, 0, -1, -1)};
    bool held_ = false;
};

// The piece of text around offset for one kind of boundary: the piece holding it
// (shift 0), the one before (-1) or after (+1); start and end are -1 when there is none.
QString textPiece(const QString& text, int offset, QAccessible::TextBoundaryType type, int shift, int* start,
                  int* end) {
    *start = *end = -1;
    // The whole text is a single piece, so there is nothing before or after it. An empty text
    // gives the range 0 to 0 here, not -1.
    if (type == QAccessible::NoBoundary) {
        if (shift != 0) return {};
        *start = 0;
        *end = int(text.size());
        return text;
    }
    // Boundaries of the pieces, from 0 to the text's end.
    std::vector<int> cuts{0};
    switch (type) {
    case QAccessible::CharBoundary:
        for (int i = 1; i < text.size(); ++i)
            cuts.push_back(i);
        break;
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
        QTextBoundaryFinder finder(type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                     : QTextBoundaryFinder::Sentence,
                                   text);
        // The finder returns -1 when it runs out. The text's end is left out because it is added
        // once for all boundary types below.
        for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary())
            cuts.push_back(int(at));
        break;
    }
    default: // a line or a paragraph: up to and with its line feed
        // A line feed that ends the text adds no cut: the text's end is already one, and a second
        // would make an empty last piece.
        for (int i = 0; i + 1 < text.size(); ++i)
            if (text[i] == u'\n') cuts.push_back(i + 1);
        break;
    }
    cuts.push_back(int(text.size()));
    if (text.isEmpty()) return {};
    // An offset at the very end, where a caret may stand, counts as part of the last piece.
    const int at = std::clamp(offset, 0, int(text.size()) - 1);
    // The piece is the last cut not beyond the offset. For "ab\ncd" by lines the cuts are 0, 3, 5:
    // offset 3 finds cut 5 at index 2, so the piece is 1, from 3 to 5. With shift -1 it is piece
    // 0, from 0 to 3.
    const int piece = int(std::upper_bound(cuts.begin(), cuts.end(), at) - cuts.begin()) - 1 + shift;
    // The last cut only ends a piece and starts none, hence the + 1.
    if (piece < 0 || piece + 1 >= int(cuts.size())) return {};
    *start = cuts[size_t(piece)];
    *end = cuts[size_t(piece) + 1];
    return text.mid(*start, *end - *start);
}

// The log as a screen reader reads it: a read-only, multi-line text of the lines in view.
class LogViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    // The role is that of an editable text, and state() adds the read-only flag to it.
    explicit LogViewAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return shown();
        return QAccessibleWidget::text(t);
    }

    // The text: the lines in view.
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return int(shown().size()); }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        return textPiece(shown(), offset, type, 0, start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        return textPiece(shown(), offset, type, -1, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        return textPiece(shown(), offset, type, 1, start, end);
    }
    // Offsets count through the lines joined by line feeds, so each line takes its length plus
    // one. With "abc" and "de" in view, offset 3 is the line feed after "abc", and offset 4
    // becomes 0 in the second line.
    QRect characterRect(int offset) const override {
        std::vector<qsizetype> lines;
        const QStringList texts = view()->visibleLineTexts(&lines);
        for (qsizetype k = 0; k < texts.size(); ++k) {
            const int length = int(texts[k].size());
            if (offset <= length) {
                const QRect row = view()->lineRect(lines[size_t(k)]);
                const int x0 = view()->xOfCharacter(lines[size_t(k)], offset);
                const int x1 = view()->xOfCharacter(lines[size_t(k)], offset + 1);
                const QPoint topLeft = view()->viewport()->mapToGlobal(QPoint(x0, row.top()));
                // At least one pixel wide, so that the position of a line feed, which has no width
                // of its own, still gives a usable rectangle.
                return {topLeft, QSize(std::max(1, x1 - x0), row.height())};
            }
            offset -= length + 1;
        }
        return {};
    }
    // The reverse of characterRect(): the lengths of the lines above, one line feed each, plus the
    // character under the point. A point outside the lines in view gives -1.
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint at = view()->viewport()->mapFromGlobal(point);
        std::vector<qsizetype> lines;
        const QStringList texts = view()->visibleLineTexts(&lines);
        int offset = 0;
        for (qsizetype k = 0; k < texts.size(); ++k) {
            if (view()->lineRect(lines[size_t(k)]).contains(at))
                return offset + view()->characterAtX(lines[size_t(k)], at.x());
            offset += int(texts[k].size()) + 1;
        }
        return -1;
    }
    // The selection is of whole lines: the selected lines in view, as one piece.
    int selectionCount() const override {
        // Selected lines that are all scrolled out of view leave the range empty, which counts as
        // no selection.
        int start = 0, end = 0;
        selection(0, &start, &end);
        return start < end ? 1 : 0;
    }
    // The range runs from the start of the first selected line in view to the end of the last,
    // without its line feed. With "ab", "cd", "ef" in view and the last two selected, it is 3 to
    // 8.
    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (index != 0 || view()->selectionFirst() < 0) return;
        std::vector<qsizetype> lines;
        const QStringList texts = view()->visibleLineTexts(&lines);
        int offset = 0;
        bool started = false;
        for (qsizetype k = 0; k < texts.size(); ++k) {
            const qsizetype line = lines[size_t(k)];
            const bool selected = line >= view()->selectionFirst() && line <= view()->selectionLast();
            if (selected && !started) {
                *startOffset = offset;
                started = true;
            }
            offset += int(texts[k].size());
            if (selected) *endOffset = offset;
            ++offset;
        }
    }
    // The view has no caret, and its selection is changed by mouse and keyboard alone, so the
    // setters below do nothing.
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    void scrollToSubstring(int, int) override {}
    // One run without attributes covers the whole text.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        Q_UNUSED(offset);
        return {};
    }

  private:
    // The cast holds because logViewAccessible() creates this interface for a LogView only.
    LogView* view() const { return static_cast<LogView*>(widget()); }
    // Rebuilt on each call, so offsets are good only until the view scrolls or its lines change.
    QString shown() const { return view()->visibleLineTexts().join(u'\n'); }
};

// Qt asks the factory with a class name and an object. A null result leaves the object to the
// other factories.
QAccessibleInterface* logViewAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(LogView::staticMetaObject.className()))
        if (auto* view = qobject_cast<LogView*>(object)) return new LogViewAccessible(view);
    return nullptr;
}

} // namespace

// Grows the string once and writes in place. The cast to uchar matters where char is signed: byte
// 0xC0 would be a negative index, while as 192 it finds U+0410.
void appendWindows1251(QString& text, QByteArrayView bytes) {
    const auto& table = windows1251Table();
    const qsizetype at = text.size();
    text.resize(at + bytes.size());
    QChar* out = text.data() + at;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(table[uchar(bytes[i])]);
}

// Control characters are replaced by their visible pictures, one for one, so the length stays the
// same: a tab, 0x09, shows as U+2409. This is for display; copySelection() takes the bytes without
// this step.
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
    // A function-local static: the factory is installed once per process, however many views are
    // created.
    [[maybe_unused]] static const bool accessible = [] {
        QAccessible::installFactory(logViewAccessible);
        return true;
    }();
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
    // Black on white whatever the theme: a dark theme's base would leave the black text unreadable.
    QPalette pal = palette();
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);

    refresh_.setSingleShot(true);
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &LogView::tick);
    autoScroll_.setInterval(kAutoScrollMs);
    connect(&autoScroll_, &QTimer::timeout, this, &LogView::autoScroll);
    verticalScrollBar()->setSingleStep(1);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Set while refresh() or linesDropped() moves the bar. Without this check their moves
        // would be taken for the user's and change the following state.
        if (adjusting_) return;
        const bool atEnd = value >= verticalScrollBar()->maximum();
        // Scrolled to the end by the user (not by a selection being dragged): following again.
        if (paused_) {
            if (atEnd && !dragging_) resumeFollowing();
            return;
        }
        // With no pause, the position alone decides: scrolling up stops the following and
        // returning to the end restarts it.
        followTail_ = atEnd;
    });

    // A child of the view, not of the viewport: updateNotice() places it in a bottom margin, so it
    // covers no lines.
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

    // Over the lines, not beside them: showing it must not move the lines under the mouse.
    pauseNote_ = new QLabel(viewport());
    pauseNote_->setObjectName("LogPauseNote");
    pauseNote_->setTextFormat(Qt::PlainText);
    pauseNote_->setAutoFillBackground(true);
    pauseNote_->setMargin(kMargin);
    pauseNote_->setAttribute(Qt::WA_TransparentForMouseEvents); // the selection goes on beneath
    pauseNote_->setPalette(warn);
    pauseNote_->hide();
}

LogView::~LogView() = default;

// The old log's connections go first, so its signals no longer reach this view. A null log is
// allowed, and the reset at the end runs either way.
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

// Only marks the change: a burst of appended lines ends in one refresh when the timer fires.
void LogView::lineAppended() {
    linesChanged_ = true;
    requestRefresh();
}

// Line indices mean other lines now, so layouts and selection are dropped. The following state is
// set before refresh(), which reads it to decide whether to go to the end.
void LogView::linesReset() {
    invalidateLayouts();
    anchor_ = current_ = -1;
    followTail_ = true;
    paused_ = false;
    updatePauseNote();
    updateNotice();
    refresh();
}

// The oldest lines left the log: what the user looks at and has selected stays put.
void LogView::linesDropped(qint64 shift) {
    invalidateLayouts();
    const auto moved = [shift](qsizetype line) {
        return line < 0 ? line : std::max<qsizetype>(0, line - shift);
    };
    // The lines counted since the pause stay counted from the same line.
    pausedAt_ = std::max<qsizetype>(0, pausedAt_ - shift);
    // Line 0 is the note now: a selection of dropped lines goes with them, and nothing holds
    // the view any more.
    if (selectionLast() >= 0 && selectionLast() - shift < 1) {
        anchor_ = current_ = -1;
        resumeFollowing();
    } else {
        anchor_ = moved(anchor_);
        current_ = moved(current_);
    }
    if (!followTail_) {
        QScrollBar* bar = verticalScrollBar();
        adjusting_ = true;
        // The range is still the old one, and the new value is not above the old, so nothing is
        // clamped. The refresh requested below then sets the new range.
        bar->setValue(int(moved(bar->value())));
        adjusting_ = false;
    }
    linesChanged_ = true;
    requestRefresh();
}

void LogView::requestRefresh() {
    // A running timer is left alone: restarting it for each line would put the refresh off for as
    // long as lines keep arriving.
    if (!refresh_.isActive()) refresh_.start();
}

void LogView::tick() {
    // The hook runs first, so a change it makes to the log is drawn by this same tick.
    if (refreshHook_) refreshHook_();
    // The flag may be clear already if something else, such as a resize, refreshed the view while
    // the timer ran.
    if (linesChanged_) refresh();
}

void LogView::setJournalNotice(const QString& text) {
    if (text == journalNotice_) return;
    journalNotice_ = text;
    updateNotice();
}

// Joins the log's storage notice and the journal notice, one under the other, and gives the space
// back when neither is set.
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
    // The height needed depends on how the text wraps at this width, so a resize has to come here
    // again. Half the view is the limit: in a view 301 pixels high the notice gets at most 150,
    // and the lines keep the rest.
    const int h = std::min(notice_->heightForWidth(w), std::max(0, height() / 2));
    setViewportMargins(0, 0, 0, h);
    notice_->setGeometry(0, height() - h, viewport()->width(), h);
    notice_->show();
}

void LogView::saveLog(QWidget* parent, const QString& proposedName) {
    const QString path = chooser_ ? chooser_(parent, proposedName)
                                  : QFileDialog::getSaveFileName(parent, QString(), proposedName);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty() || !log_) return;
    // Noted before the save starts, so that saveFinished() would find the path even if the result
    // came at once.
    reportedSaves_.append(path);
    log_->saveTo(path);
}

void LogView::saveFinished(const QString& path, const QString& error) {
    // Takes out one entry, so two saves to the same path each match their own result. Results of
    // saves not started through saveLog() are ignored here.
    const bool asked = reportedSaves_.removeOne(path);
    if (!asked || error.isEmpty()) return;
    // The path holds the tracker's ID: shown as written, never as markup.
    QMessageBox box(QMessageBox::Critical, dialogTitle(),
                    QStringLiteral("Не удалось сохранить лог-файл\n%1\n\n%2").arg(path, error),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// anchor_ is where the selection began and current_ the end that moves, which may lie above it,
// hence min and max. An anchor_ of -1 means no selection, whatever current_ holds.
qsizetype LogView::selectionFirst() const {
    return anchor_ < 0 ? -1 : std::min(anchor_, current_);
}
qsizetype LogView::selectionLast() const {
    return anchor_ < 0 ? -1 : std::max(anchor_, current_);
}

// Covers the lines present now; those arriving later are not added to the selection.
void LogView::selectAll() {
    if (lineCount() == 0) return;
    anchor_ = 0;
    current_ = lineCount() - 1;
    pauseFollowing();
    viewport()->update();
}

void LogView::clearSelection() {
    anchor_ = current_ = -1;
    resumeFollowing();
    viewport()->update();
}

void LogView::pauseFollowing() {
    // Set only when a pause begins: another click during it must not restart the count of new
    // lines.
    if (!paused_) pausedAt_ = lineCount();
    paused_ = true;
    followTail_ = false;
    updatePauseNote();
}

void LogView::resumeFollowing() {
    // Without a pause nothing happens, so a view that was merely scrolled up is not thrown to the
    // end.
    if (!paused_) return;
    paused_ = false;
    // Both flags must be set before refresh(), which goes to the end only when following and not
    // paused.
    followTail_ = true;
    updatePauseNote();
    refresh();
}

void LogView::updatePauseNote() {
    if (!pauseNote_) return; // a refresh while the view is being built
    if (!paused_) {
        pauseNote_->hide();
        return;
    }
    pauseNote_->setText(QStringLiteral("Пауза прокрутки — новые строки: %1").arg(linesSincePause()));
    pauseNote_->adjustSize();
    // Kept to the top right corner and never wider than the viewport, so its left edge does not go
    // negative.
    const int w = std::min(pauseNote_->width(), viewport()->width());
    pauseNote_->setGeometry(viewport()->width() - w, 0, w, pauseNote_->height());
    pauseNote_->show();
}

void LogView::copySelection() {
    if (anchor_ < 0) return;
    const qsizetype first = selectionFirst();
    // Limits the selection to lines that exist now.
    const qsizetype last = std::min(selectionLast(), lineCount() - 1);
    const qint64 bytes = log_->store().textBytes(first, last);
    if (bytes > kLargeCopyBytes) {
        const LargeCopyChoice choice =
            largeCopyQuestion_ ? largeCopyQuestion_(this, bytes) : askLargeCopy(bytes);
        if (choice == LargeCopyChoice::Cancel) return;
        if (choice == LargeCopyChoice::Save) return requestSave();
        // Each early return lies above this line, and the condition for restoring the cursor at
        // the end is the same. Keep the two in step, or the wait cursor stays on.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // The text is read from the store in large blocks and decoded straight into one string.
    QString text;
    // One byte becomes one character, so the byte count serves as a character count.
    text.reserve(qsizetype(bytes) + 1);
    bool firstLine = true;
    log_->store().forEachLine(first, last, [&](QByteArrayView line) {
        // Line feeds go between lines, not after the last: three lines get two.
        if (!firstLine) text += u'\n';
        firstLine = false;
        // The whole line as stored, unlike on screen, where control characters are replaced and
        // long lines are shortened.
        appendWindows1251(text, line);
        return true;
    });
    QGuiApplication::clipboard()->setText(text);
    if (bytes > kLargeCopyBytes) QGuiApplication::restoreOverrideCursor();
}

LogView::LargeCopyChoice LogView::askLargeCopy(qint64 bytes) {
    // Units of 2^20 bytes, with one decimal below ten: 3670016 bytes are shown as 3.5.
    const double mb = double(bytes) / double(1 << 20);
    QMessageBox box(QMessageBox::Question, dialogTitle(),
                    QStringLiteral("В буфер обмена попадёт %1 МБ текста: копирование займёт время и "
                                   "много памяти.\n\nСохранить лог в файл вместо этого?")
                        .arg(QLocale().toString(mb, 'f', mb < 10 ? 1 : 0)),
                    QMessageBox::NoButton, this);
    QPushButton* save = box.addButton(QStringLiteral("Сохранить лог-файл в.."), QMessageBox::AcceptRole);
    QPushButton* copy = box.addButton(QStringLiteral("Копировать"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    // Closing the box or pressing Escape counts as this button, so both end in Cancel below.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) return LargeCopyChoice::Save;
    if (box.clickedButton() == copy) return LargeCopyChoice::Copy;
    return LargeCopyChoice::Cancel;
}

void LogView::requestSave() {
    // Three ways in order: the callback if set, then the window's save action, and last a dialog
    // of the view's own with dashes in the proposed name.
    if (saveRequest_) return saveRequest_();
    // The window's own save action offers the name made of the tracker's identity.
    if (QWidget* w = window(); w != this)
        if (auto* action = w->findChild<QAction*>(QStringLiteral("SaveAction"))) return action->trigger();
    saveLog(this,
            proposedLogFileName(QStringLiteral("---"), QStringLiteral("---"), QDateTime::currentDateTime()));
}

void LogView::invalidateLayouts() {
    layouts_.clear();
    // layoutOf() computes a width of at least 1, so -1 never matches and the next call sets it
    // afresh.
    layoutWidth_ = -1;
}

// Returns the cached layout of a line, building it on first use. The reference lasts as long as
// the cache entry: invalidateLayouts(), trimLayouts() or a changed viewport width ends it, so do
// not keep it across events.
QTextLayout& LogView::layoutOf(qsizetype line) {
    const int width = std::max(1, viewport()->width() - 2 * kMargin);
    // All layouts in the cache share one width, so a different width empties it.
    if (width != layoutWidth_) {
        layouts_.clear();
        layoutWidth_ = width;
    }
    auto& slot = layouts_[line];
    if (!slot) {
        qint64 length = 0;
        QString text = logDisplayText(log_->store().lineHead(line, kShownLineBytes, &length));
        // length is the full length of the line: one 500 bytes over the limit ends in a note of
        // 500 more bytes.
        if (length > kShownLineBytes)
            text += QStringLiteral("… (ещё %1 байт)").arg(QLocale().toString(length - kShownLineBytes));
        slot = std::make_shared<QTextLayout>(text, font());
        // One line on screen per log line: a wrapped line would leave its stamp alone on a
        // row in a narrow view. What does not fit is cut at the right edge with "…".
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        slot->setTextOption(option);
        slot->setCacheEnabled(true); // keeps the shaped glyphs for painting
        // Rows are placed by the same line spacing that layoutHeight() multiplies by, so drawn
        // rows and computed heights agree.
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

// The texts are as displayed, with replaced control characters and the note on long lines. If
// given, lines receives the matching log indices, entry for entry.
QStringList LogView::visibleLineTexts(std::vector<qsizetype>* lines) {
    QStringList texts;
    if (lines) lines->clear();
    for (const Visible& v : visibleLines()) {
        texts << layoutOf(v.line).text();
        if (lines) lines->push_back(v.line);
    }
    return texts;
}

// Gives an empty rectangle for a line that is not in view.
QRect LogView::lineRect(qsizetype i) {
    for (const Visible& v : visibleLines())
        if (v.line == i) return {0, v.top, viewport()->width(), v.height};
    return {};
}

// The text is drawn kMargin to the right of the viewport's edge while the layout counts from 0, so
// the margin is taken off here and added back in xOfCharacter().
int LogView::characterAtX(qsizetype i, int x) {
    const QTextLayout& layout = layoutOf(i);
    return layout.lineCount() > 0 ? layout.lineAt(0).xToCursor(x - kMargin) : 0;
}

int LogView::xOfCharacter(qsizetype i, int at) {
    const QTextLayout& layout = layoutOf(i);
    return layout.lineCount() > 0 ? kMargin + int(layout.lineAt(0).cursorToX(at)) : kMargin;
}

// Collects rows from the scroll bar's line down until the viewport is full; the last may stick out
// below. At a height of 100 and one-row lines of 15, the tops run from 0 to 90, which gives seven
// lines.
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

// Must run before layouts are fetched, since it can destroy them; refresh() and paintEvent() call
// it first.
void LogView::trimLayouts() {
    if (layouts_.size() <= kLayoutCacheLimit) return;
    // Lines near the view are kept: they are the ones painted next.
    const qsizetype top = verticalScrollBar()->value();
    const qsizetype page = std::max(1, verticalScrollBar()->pageStep());
    layouts_.removeIf(
        [&](const auto& entry) { return entry.key() < top - page || entry.key() > top + 2 * page; });
    // A page of 200 would keep up to 601 lines, over the limit even after trimming.
    if (layouts_.size() > kLayoutCacheLimit) layouts_.clear(); // a very tall view of short lines
}

// Recomputes the scroll range from the end of the log and goes to the newest line if following. It
// lays out only the last lines, so its cost does not grow with the log.
void LogView::refresh() {
    linesChanged_ = false;
    trimLayouts();
    // The last lines that fit into the view fix the scroll range: the newest line sits at the bottom.
    const int spacing = fontMetrics().lineSpacing();
    const int height = viewport()->height();
    qsizetype fit = 0;
    for (int used = 0; fit < lineCount(); ++fit) {
        const int h = layoutHeight(layoutOf(lineCount() - 1 - fit), spacing);
        // The newest line always counts as fitting, even in a view lower than one row. With 1000
        // lines of 15 pixels and a height of 100, six fit, so the largest top line is 994.
        if (fit > 0 && used + h > height) break;
        used += h;
    }
    QScrollBar* bar = verticalScrollBar();
    auto* held = dynamic_cast<LogScrollBar*>(bar);
    // setRange() can itself move the value, so the flag must cover it as well as setValue().
    adjusting_ = true;
    if (held) held->hold();
    bar->setRange(0, int(std::max<qsizetype>(0, lineCount() - fit)));
    bar->setPageStep(std::max(1, height / spacing));
    if (followTail_ && !paused_) bar->setValue(bar->maximum());
    if (held) held->release();
    adjusting_ = false;
    // A changed range can put the view at the end or take it away, so the state is read again from
    // the bar. During a pause it stays off.
    if (!paused_) followTail_ = bar->value() >= bar->maximum();
    updatePauseNote();
    viewport()->update();
}

void LogView::paintEvent(QPaintEvent*) {
    trimLayouts();
    QPainter painter(viewport());
    const QPalette& pal = palette();
    const qsizetype first = selectionFirst();
    const qsizetype last = selectionLast();
    for (const Visible& v : visibleLines()) {
        // Without a selection both ends are -1, and no line has that index.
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
        // With a viewport 300 wide and an ellipsis of 8, right is 298: the text is clipped at 290
        // and the ellipsis fills 290 to 298.
        painter.setClipRect(QRect(0, v.top, right - ellipsisWidth, v.height));
        layout.draw(&painter, QPointF(kMargin, v.top));
        // Lifts the clip, which would hide the ellipsis. The pen was set before save(), so it
        // keeps the line's colour.
        painter.restore();
        painter.drawText(QRect(right - ellipsisWidth, v.top, ellipsisWidth, v.height),
                         Qt::AlignLeft | Qt::AlignTop, ellipsis);
    }
}

bool LogView::isCut(const QTextLayout& layout) const {
    // The natural width is that of the text itself, not the width the layout line was given, so it
    // can exceed the room between the margins.
    return layout.lineCount() > 0 && layout.lineAt(0).naturalTextWidth() > viewport()->width() - 2 * kMargin;
}

// The bounds are checked first, because layoutOf() would ask the store for the line.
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
                // Rich text collapses runs of spaces, so each pair becomes a non-breaking and a
                // plain one, which still lets the line wrap. This must follow the escaping, or the
                // ampersand would be escaped too.
                text.replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
                QToolTip::showText(help->globalPos(), QStringLiteral("<p>") + text + QStringLiteral("</p>"),
                                   viewport());
                return true;
            }
            break;
        }
        // Reached over a line shown whole or below the lines: a tooltip left from another line is
        // taken down.
        QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new width wraps the notice differently, so its height and the margin are computed again
    // before refresh() measures the viewport.
    if (!notice_->isHidden()) updateNotice();
    refresh();
}

void LogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // Cached layouts were built with the old font, and the line spacing may differ too.
    if (event->type() == QEvent::FontChange) {
        invalidateLayouts();
        refresh();
    }
}

// No pixels are moved: painting starts from the bar's value, so a repaint shows the new position.
void LogView::scrollContentsBy(int, int) {
    viewport()->update();
}

// Returns -1 below the last line, which mousePressEvent() takes as a click on empty space.
qsizetype LogView::lineAt(int y) {
    for (const Visible& v : visibleLines())
        if (y >= v.top && y < v.top + v.height) return v.line;
    return -1;
}

// Moves the free end of the selection and leaves anchor_ alone. A y above the view picks the first
// line in view, and one below the lines picks the last.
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
    // The timer runs only while the mouse is outside the view, so a dragY_ that is not negative
    // means below it. The bar stops at its own ends.
    bar->setValue(bar->value() + (dragY_ < 0 ? -1 : 1));
    // After the scroll step, so the selection takes in the line that has just come into view, even
    // if the mouse rests.
    dragTo(dragY_);
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const int y = event->position().toPoint().y();
    if (lineAt(y) < 0) return clearSelection(); // below the lines
    const qsizetype anchor = anchor_;
    dragTo(y);
    if (!(event->modifiers() & Qt::ShiftModifier) || anchor < 0) anchor_ = current_;
    // While this is set, a drag that reaches the end of the log does not resume the following.
    dragging_ = true;
    pauseFollowing();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    dragY_ = event->position().toPoint().y();
    const bool outside = dragY_ < 0 || dragY_ >= viewport()->height();
    // Started only if idle: a restart on each mouse move would keep delaying the next step.
    if (outside && !autoScroll_.isActive()) autoScroll_.start();
    if (!outside) autoScroll_.stop();
    dragTo(dragY_);
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The selection and the pause outlast the button. From here on, scrolling to the end
        // resumes the following and leaves the selection in place.
        dragging_ = false;
        autoScroll_.stop();
    }
}

void LogView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->matches(QKeySequence::Copy))
        copySelection();
    else if (event->key() == Qt::Key_Escape && anchor_ >= 0)
        clearSelection();
    else if (event->key() == Qt::Key_End || event->matches(QKeySequence::MoveToEndOfDocument)) {
        // Moving to the end may already resume through the valueChanged handler; the call below
        // then returns at once.
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        resumeFollowing(); // also when the view already shows the end
    } else
        QAbstractScrollArea::keyPressEvent(event);
}

// The actions exist only while the menu is open. At other times keyPressEvent() handles the same
// keys, so a shortcut changed here must be changed there too.
void LogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Копировать"), this, &LogView::copySelection);
    copy->setShortcut(QKeySequence::Copy);
    // Decided when the menu opens. The log can change while it is shown, so copySelection() checks
    // for a selection again.
    copy->setEnabled(anchor_ >= 0);
    QAction* all = menu.addAction(QStringLiteral("Выделить всё"), this, &LogView::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(lineCount() > 0);
    QAction* none = menu.addAction(QStringLiteral("Снять выделение"), this, &LogView::clearSelection);
    none->setShortcut(Qt::Key_Escape);
    none->setEnabled(anchor_ >= 0);
    menu.exec(event->globalPos());
}

} // namespace korvel
