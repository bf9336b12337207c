#pragma once

#include "log/ReceiveLog.h"

#include <QAbstractScrollArea>
#include <QByteArrayView>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class QTextLayout;

namespace korvel {

// A stored Windows-1251 line as it is shown: decoded, with control characters
// made visible as their control pictures ("␍", "␊", ...).
QString logDisplayText(QByteArrayView line);

// Appends Windows-1251 bytes to text, decoded as they are (control characters kept).
void appendWindows1251(QString& text, QByteArrayView bytes);

// The receive log's view: shows the lines of a ReceiveLog, read-only. Only the
// visible lines are read from its store, decoded and laid out, and repaints are
// coalesced so a fast stream costs little per line.
// A line is one row: what does not fit the view's width is cut at the right edge with
// "…", the line whole in its tooltip, in a copy and a save. The view follows the newest line while it is
// scrolled to the bottom; once the user scrolls up it keeps their place. A selection, from the
// press that starts it, pauses the following (lines selected at the bottom stay in view), and a
// note counts the lines that came since; clearing the selection (Esc, a click below the lines)
// or scrolling to the end (End) follows again.
class LogView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    using FileChooser = std::function<QString(QWidget* parent, const QString& proposedName)>;
    enum class LargeCopyChoice { Save, Copy, Cancel };
    // Asked before more than kLargeCopyBytes of text go to the clipboard.
    using LargeCopyQuestion = std::function<LargeCopyChoice(QWidget* parent, qint64 bytes)>;
    static constexpr qint64 kLargeCopyBytes = qint64(16) << 20;
    // A longer line (only an opened file holds one) shows this much, then "… (ещё N байт)":
    // laying out a line takes time that grows with the square of its length. Copy and
    // save take the whole line.
    static constexpr qint64 kShownLineBytes = 4096;

    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    // The log shown (null: none). New lines reach the screen on the next refresh; a
    // Clear or an opened file shows the log from its end, without a selection.
    void setLog(ReceiveLog* log);
    // The lines shown: those of the log (none without one).
    qsizetype lineCount() const { return log_ ? log_->lineCount() : 0; }
    QByteArray line(qsizetype i) const { return log_->line(i); }
    // A note about the session journal (it cannot be written, a bad setting), shown
    // below the lines with the log's storage notice; empty hides it. A Clear keeps it.
    void setJournalNotice(const QString& text);
    const QString& journalNotice() const { return journalNotice_; }

    // Asks for a file (proposedName offered) and saves the log there in the
    // background; a failure is reported in a message box.
    void saveLog(QWidget* parent, const QString& proposedName);

    // Selected lines, first and last inclusive; first is -1 when nothing is selected.
    qsizetype selectionFirst() const;
    qsizetype selectionLast() const;
    void selectAll();
    // No line selected; the view follows the newest line again.
    void clearSelection();
    // The view stays where it is while a selection is made or kept; pauseNote() says so.
    bool isFollowingPaused() const { return paused_; }
    // Lines appended since the following paused.
    qsizetype linesSincePause() const { return paused_ ? lineCount() - pausedAt_ : 0; }
    const QLabel* pauseNote() const { return pauseNote_; }
    // Copies the selected lines; past kLargeCopyBytes it asks first, offering to save the log instead.
    void copySelection();
    // The line shown at viewport position y, or -1 when there is none.
    qsizetype lineAt(int y);
    // The text laid out for line i: the line, or the start of a long one and what is left out.
    QString shownText(qsizetype i);
    // Line i is wider than the view: cut at the right edge with "…", whole in its tooltip.
    bool isLineCut(qsizetype i);

    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    void setLargeCopyQuestion(LargeCopyQuestion question) { largeCopyQuestion_ = std::move(question); }
    // What "save instead" runs; by default the window's "SaveAction", else saveLog.
    void setSaveRequest(std::function<void()> request) { saveRequest_ = std::move(request); }

    // The view's refresh is the window's one display tick: whoever shows data next to the
    // log asks for it here and brings its own widgets up to date in the hook, so values and
    // lines are painted in one pass.
    void requestRefresh();
    void setRefreshHook(std::function<void()> hook) { refreshHook_ = std::move(hook); }
    static constexpr int kRefreshMs = 50; // at most 20 repaints a second however fast data arrives

    // The lines in view as a screen reader reads them: each as laid out (not cut at the
    // right edge), one per row, joined by line feeds; with each line's log index.
    QStringList visibleLineTexts(std::vector<qsizetype>* lines = nullptr);
    // Where line i (a visible one) sits in the viewport.
    QRect lineRect(qsizetype i);
    // The character of the visible line i under viewport x, or the x of character at.
    int characterAtX(qsizetype i, int x);
    int xOfCharacter(qsizetype i, int at);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    struct Visible {
        qsizetype line;
        int top;
        int height;
    };

    void lineAppended();
    void linesReset();
    void linesDropped(qint64 shift);
    void saveFinished(const QString& path, const QString& error);
    void requestSave();
    LargeCopyChoice askLargeCopy(qint64 bytes);
    void updateNotice();
    void refresh();
    void tick();
    void invalidateLayouts();
    void trimLayouts();
    QTextLayout& layoutOf(qsizetype line);
    bool isCut(const QTextLayout& layout) const;
    std::vector<Visible> visibleLines();
    void dragTo(int y);
    void autoScroll();
    void pauseFollowing();
    void resumeFollowing();
    void updatePauseNote();

    QPointer<ReceiveLog> log_;
    QList<QMetaObject::Connection> logConnections_;
    QStringList reportedSaves_; // saves asked for here: a failure shows a message box
    FileChooser chooser_;
    LargeCopyQuestion largeCopyQuestion_;
    std::function<void()> saveRequest_;
    QLabel* notice_ = nullptr; // below the lines while they are kept in memory, or the journal fails
    QString journalNotice_;
    QTimer refresh_; // coalesces repaints and scroll range updates
    std::function<void()> refreshHook_;
    bool linesChanged_ = false; // lines arrived since the last refresh
    QTimer autoScroll_;         // scrolls while a selection drag is outside the view
    bool followTail_ = true;
    bool paused_ = false;         // a selection holds the view
    qsizetype pausedAt_ = 0;      // lines there were when it paused
    QLabel* pauseNote_ = nullptr; // over the top right corner of the lines while paused
    bool adjusting_ = false;
    qsizetype anchor_ = -1;
    qsizetype current_ = -1;
    bool dragging_ = false;
    int dragY_ = 0;
    int layoutWidth_ = -1;
    QHash<qsizetype, std::shared_ptr<QTextLayout>> layouts_;
};

} // namespace korvel
