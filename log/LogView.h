#pragma once

#include "log/LogFile.h"
#include "log/LogStore.h"

#include <QAbstractScrollArea>
#include <QByteArrayView>
#include <QHash>
#include <QTime>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QTextLayout;
class QThread;

namespace korvel {

// Local wall-clock time, cheap enough to read for every received line: the
// offset from UTC is looked up only when the minute changes (zone and
// daylight-saving changes fall on whole minutes).
class LocalClock {
  public:
    QTime operator()();

  private:
    qint64 minute_ = -1;
    qint64 offsetMs_ = 0;
};

// "HH:MM:SS.mmm", always 12 characters.
QByteArray logStamp(QTime t);

// A stored Windows-1251 line as it is shown: decoded, with control characters
// made visible as their control pictures ("␍", "␊", ...).
QString logDisplayText(QByteArrayView line);

// Appends Windows-1251 bytes to text, decoded as they are (control characters kept).
void appendWindows1251(QString& text, QByteArrayView bytes);

// The receive log: a read-only view of time-stamped lines. Lines are kept as
// Windows-1251 bytes in a file-backed store (a few bytes of memory per line);
// only the visible lines are read, decoded and laid out, and repaints are
// coalesced so a fast stream costs little per line.
// A line is one row: what does not fit the view's width is cut at the right edge with
// "…", the line whole in its tooltip, in a copy and a save. The view follows the newest line while it is
// scrolled to the bottom; once the user scrolls up it keeps their place.
class LogView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    using Clock = std::function<QTime()>;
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

    // Appends text (line ends trimmed from both ends) as one line with the time stamp.
    // A text longer than a packet can be (kMaxPacketBytes) is written as several lines
    // of at most that length, so that the log never holds a longer one.
    void writeLog(QByteArrayView text);
    // Called with every line as stored (stamp, two spaces, text), e.g. to keep a journal.
    std::function<void(QByteArrayView line)> onLineAppended;
    void clear();
    qsizetype lineCount() const { return store_.lineCount(); }
    QByteArray line(qsizetype i) const { return store_.line(i); }
    const LogStore& store() const { return store_; }
    // Where the text of the lines is kept on disk, and how it is written (tests).
    void setSpillFolder(const QString& folder) { store_.setSpillFolder(folder); }
    void setSpillWriter(LogStore::SpillWriter writer) { store_.setSpillWriter(std::move(writer)); }
    // Why lines are kept in memory instead of on disk; empty while the disk takes them.
    QString storageNotice() const;
    // A note about the session journal (it cannot be written, a bad setting), shown
    // below the lines with the storage notice; empty hides it. A Clear keeps it.
    void setJournalNotice(const QString& text);
    const QString& journalNotice() const { return journalNotice_; }

    // Shows a saved log or a journal segment instead of the current log: the file is
    // indexed on a worker thread, then the view shows its end; FileOpened follows.
    // Lines written meanwhile are replaced by the file's; a Clear abandons the opening.
    void openFile(const QString& path);
    bool isOpening() const { return !openings_.isEmpty(); }

    // Asks for a file (proposedName offered) and saves the log there in the
    // background; a failure is reported in a message box.
    void saveLog(QWidget* parent, const QString& proposedName);
    // Saves the log as it is now to path in the background; SaveFinished follows.
    void saveLogTo(const QString& path);
    bool isSaving() const { return !saves_.isEmpty(); }

    // Selected lines, first and last inclusive; first is -1 when nothing is selected.
    qsizetype selectionFirst() const;
    qsizetype selectionLast() const;
    void selectAll();
    // Copies the selected lines; past kLargeCopyBytes it asks first, offering to save the log instead.
    void copySelection();
    // The line shown at viewport position y, or -1 when there is none.
    qsizetype lineAt(int y);
    // The text laid out for line i: the line, or the start of a long one and what is left out.
    QString shownText(qsizetype i);
    // Line i is wider than the view: cut at the right edge with "…", whole in its tooltip.
    bool isLineCut(qsizetype i);

    void setClock(Clock clock) { clock_ = std::move(clock); }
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

  signals:
    // error is empty when the file was written.
    void saveFinished(const QString& path, const QString& error);
    // error is empty when the file is shown.
    void fileOpened(const QString& path, const QString& error);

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

    struct Opening {
        QThread* thread;
        std::shared_ptr<std::atomic_bool> cancel;
    };

    void startSave(const QString& path, bool reportErrors);
    void cancelOpenings();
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

    LogStore store_;
    QByteArray lineBuffer_; // the line being appended, reused
    Clock clock_;
    FileChooser chooser_;
    LargeCopyQuestion largeCopyQuestion_;
    std::function<void()> saveRequest_;
    QLabel* notice_ = nullptr; // below the lines while they are kept in memory, or the journal fails
    QString journalNotice_;
    bool spillNoted_ = false; // the notice tells of the spill error
    QTimer refresh_;          // coalesces repaints and scroll range updates
    std::function<void()> refreshHook_;
    bool linesChanged_ = false; // lines arrived since the last refresh
    QTimer autoScroll_;         // scrolls while a selection drag is outside the view
    bool followTail_ = true;
    bool adjusting_ = false;
    qsizetype anchor_ = -1;
    qsizetype current_ = -1;
    bool dragging_ = false;
    int dragY_ = 0;
    int layoutWidth_ = -1;
    QHash<qsizetype, std::shared_ptr<QTextLayout>> layouts_;
    QList<QThread*> saves_;
    QList<Opening> openings_;
    quint64 openGeneration_ = 0;
};

} // namespace korvel
