#pragma once
// The session journal: every receive-log line, as it is written, also goes to a file
// under the user's data folder, so a display reset, a crash or a power cut never takes
// received lines with it. Lines are saved in the saved-log format (stamp, two spaces,
// text, CR LF). Writing happens on a worker thread; the window only queues lines.
// Each display reset starts a new segment, and so does a segment that reaches its size
// (a quarter of the total, at most kMaxSegmentBytes) or is deleted by another program.
// Old segments are pruned oldest first once they hold more than a set total size. Only
// the journal's own segments count and are ever removed: a file named like one whose
// first line is the journal's mark (segmentMark()); the folder may hold other files.
//
// What it promises: a line queued reaches the file within kFlushIntervalMs (a killed
// program loses no more) and the disk within kFlushIntervalMs + kSyncIntervalMs (a
// power cut loses no more). The file holds whole lines only. When the disk refuses
// lines (full, or gone), the journal says so (status()), drops and counts the lines
// meanwhile, tries again every kRetryMs, and once writing works again puts one marker
// line where the gap is.

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace korvel {

struct JournalSegment {
    QString path;
    QDateTime started; // from the file name
    QString port;      // from the file name
    QString unitId;    // from the file name, once reported
    qint64 lines = 0;
    qint64 bytes = 0;
};

class Journal {
  public:
    static constexpr qint64 kDefaultMaxTotalMB = 1024;
    static constexpr qint64 kDefaultMaxTotalBytes = kDefaultMaxTotalMB << 20;
    // The largest sane size of the folder (16 TB); megabytes times 2^20 stays far from overflow.
    static constexpr qint64 kMaxTotalMB = qint64(16) << 20;
    // How long a queued line may wait before it reaches the file.
    static constexpr int kFlushIntervalMs = 250;
    // How long written lines may wait before they are synced to the disk.
    static constexpr int kSyncIntervalMs = 1000;
    // How often writing is tried again after the disk refused it.
    static constexpr int kRetryMs = 2000;
    // The largest segment; a smaller total makes them a quarter of it.
    static constexpr qint64 kMaxSegmentBytes = qint64(256) << 20;

    // Writes bytes to fd as ::write does: bytes written, or -1 with errno set
    // (replaceable, to test a full disk).
    using Writer = std::function<qint64(int fd, const char* data, qint64 size)>;
    // Syncs fd's data to the disk as ::fdatasync does (replaceable, to watch the syncs).
    using Syncer = std::function<int(int fd)>;

    struct Status {
        bool failing = false;    // lines are not reaching the file
        QDateTime since;         // when writing failed
        QString reason;          // why
        qint64 skippedLines = 0; // lines dropped since then
        // A note for the window while failing (empty otherwise).
        QString note() const;
    };

    explicit Journal(const QString& folder, qint64 maxTotalBytes = kDefaultMaxTotalBytes, Writer writer = {},
                     Syncer syncer = {});
    ~Journal(); // writes what is queued

    const QString& folder() const { return folder_; }

    // The size cap in bytes from the setting Journal/MaxTotalMB (megabytes). A value
    // that is not a whole number from 1 to kMaxTotalMB gives the default, and
    // problem says so; a value left unset gives the default silently.
    static qint64 maxTotalBytesFromSetting(const QVariant& megabytes, QString* problem);

    // Starts a new segment (the previous one is closed); lines go to it from now on.
    void startSegment(const QString& port, const QDateTime& started = QDateTime::currentDateTime());
    // Names the current segment after the unit ID once the tracker reports it.
    void setUnitId(const QString& unitId);
    // Queues one line (stamp and text, no line end).
    void append(QByteArrayView line);
    // Waits until every queued line is in the file (or counted as skipped).
    void flush();
    // What happened to the segments since the last call (one went missing, say), for the
    // window's status strip; the status callback tells when there is news.
    QStringList takeNotices();

    // The segments in the folder, newest first, with their line counts.
    QList<JournalSegment> segments() const;
    // The segment lines go to now (empty before the first startSegment).
    QString currentPath() const;
    Status status() const;
    // Why lines are not reaching the file; empty while writing works.
    QString lastError() const { return status().reason; }
    // Called on the writer thread whenever the status changes (writing fails, lines
    // are skipped, writing works again). It must only hand the news on.
    void setStatusCallback(std::function<void()> callback);

    // File name of a segment: start time, port and unit ID, made safe for a path.
    static QString segmentFileName(const QDateTime& started, const QString& port, const QString& unitId);
    // Whether a file name has the form segmentFileName gives.
    static bool isSegmentFileName(const QString& name);
    // The text of a segment's first line (after its stamp), which marks the file as the
    // journal's own: "— журнал сеанса Korvel Diagnost —".
    static QString segmentMark();
    // The size a segment is rolled over at, for a total cap.
    static qint64 segmentLimitFor(qint64 maxTotalBytes);
    // The line put where lines are missing:
    // "— журнал прерван HH:MM:SS–HH:MM:SS: <reason>, строк пропущено: N —".
    static QString gapMarker(const QDateTime& from, const QDateTime& to, const QString& reason,
                             qint64 skipped);

  private:
    struct Worker;
    QString folder_;
    std::unique_ptr<Worker> worker_;
};

} // namespace korvel
