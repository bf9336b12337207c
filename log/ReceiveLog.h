#pragma once
// The receive log without a window: every received block becomes a time-stamped line
// in a disk-backed store. The log view shows the store, the session journal takes each
// line as it is written, and a saved log can be opened into it or the log saved to a file
// in the background.

#include "core/ReceivedLineSink.h"
#include "log/LogStore.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>

#include <atomic>
#include <limits>
#include <memory>

class QThread;

namespace korvel {

// "HH:MM:SS.mmm", always 12 characters.
QByteArray logStamp(QTime t);

// The local time of day of a moment, cheap enough for every received line: the offset
// from UTC is looked up only when the minute changes (zone and daylight-saving changes
// fall on whole minutes).
class LocalTimeOfDay {
  public:
    // Milliseconds since local midnight at stampMs (milliseconds since the epoch).
    int msOfDay(qint64 stampMs);

  private:
    qint64 minute_ = std::numeric_limits<qint64>::min();
    qint64 offsetMs_ = 0;
};

// The receive log's lines. Each received block is stamped with the local time of the
// moment its source gives (the wall clock for a port, the recorded stamp for a replay)
// and stored as "stamp, two spaces, text". Lines are kept as Windows-1251 bytes in a
// LogStore: a few bytes of memory per line, the text on disk.
class ReceiveLog : public QObject, public ReceivedLineSink {
    Q_OBJECT
  public:
    explicit ReceiveLog(QObject* parent = nullptr);
    // A save in progress is finished (the user asked for that file); openings are abandoned.
    ~ReceiveLog() override;

    // Appends text (line ends trimmed from both ends) as one line stamped with the local
    // time of stampMs. A text longer than a packet can be (kMaxPacketBytes) is written as
    // several lines of at most that length with the same stamp, so that the log never
    // holds a longer one.
    void appendReceived(QByteArrayView text, qint64 stampMs) override;
    // Empties the log and abandons an opening under way; a save under way still writes
    // what the log held when it began.
    void clear();

    const LogStore& store() const { return store_; }
    qsizetype lineCount() const { return store_.lineCount(); }
    // The bytes of line i as stored (stamp, two spaces, text), without a line end.
    QByteArray line(qsizetype i) const { return store_.line(i); }

    // Where the text of the lines is kept on disk, and how it is written (tests).
    void setSpillFolder(const QString& folder) { store_.setSpillFolder(folder); }
    void setSpillWriter(LogStore::SpillWriter writer) { store_.setSpillWriter(std::move(writer)); }
    // Why lines are kept in memory instead of on disk; empty while the disk takes them.
    QString storageNotice() const;
    // The bounds of the store's disk use, kept for files opened into it too.
    void setBounds(LogStore::Bounds bounds);

    // Replaces the lines with those of a saved log or a journal segment: the file is
    // indexed on a worker thread, then linesReset and fileOpened follow. Lines written
    // meanwhile are replaced by the file's; a Clear or a later opening abandons it.
    void openFile(const QString& path);
    bool isOpening() const { return !openings_.isEmpty(); }

    // Saves the lines as they are now to path in the background (through SafeSave: every
    // line followed by CR LF, then one more CR LF); saveFinished follows.
    void saveTo(const QString& path);
    bool isSaving() const { return !saves_.isEmpty(); }

  signals:
    // Every line as it is stored (stamp, two spaces, text), once: for the session journal
    // and the view. One signal for both: its cost is paid per line.
    void lineAppended(const QByteArray& line);
    // All lines were replaced: the log was cleared or a file opened into it.
    void linesReset();
    // The oldest lines left the log to keep it within its bounds: the indices of the lines
    // held moved down by shift (line 0 is now the note that says so, also given here).
    void frontDropped(qint64 shift, const QString& note);
    void storageNoticeChanged();
    // error is empty when the file was written.
    void saveFinished(const QString& path, const QString& error);
    // error is empty when the file's lines are the log's.
    void fileOpened(const QString& path, const QString& error);

  private:
    struct Opening {
        QThread* thread;
        std::shared_ptr<std::atomic_bool> cancel;
    };

    void cancelOpenings();
    void replaceStore(LogStore store);
    void noteStorage();

    LogStore store_;
    QByteArray lineBuffer_; // the line being appended, reused
    LocalTimeOfDay timeOfDay_;
    bool spillNoted_ = false; // storageNoticeChanged told of the spill error
    QList<QThread*> saves_;
    QList<Opening> openings_;
    quint64 openGeneration_ = 0;
};

} // namespace korvel
