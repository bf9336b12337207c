#pragma once
// The session journal: every receive-log line, as it is written, also goes to a file
// under the user's data folder, so a display reset, a crash or a power cut never takes
// received lines with it. Lines are saved in the saved-log format (stamp, two spaces,
// text, CR LF). Writing happens on a worker thread; the window only queues lines.
// Each display reset starts a new segment; old segments are pruned oldest first once
// the folder holds more than a set total size.

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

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
    static constexpr qint64 kDefaultMaxTotalBytes = qint64(1) << 30;
    // How long a queued line may wait before it reaches the file.
    static constexpr int kFlushIntervalMs = 250;

    explicit Journal(const QString& folder, qint64 maxTotalBytes = kDefaultMaxTotalBytes);
    ~Journal(); // writes what is queued

    const QString& folder() const { return folder_; }

    // Starts a new segment (the previous one is closed); lines go to it from now on.
    void startSegment(const QString& port, const QDateTime& started = QDateTime::currentDateTime());
    // Names the current segment after the unit ID once the tracker reports it.
    void setUnitId(const QString& unitId);
    // Queues one line (stamp and text, no line end).
    void append(QByteArrayView line);
    // Waits until every queued line is in the file.
    void flush();

    // The segments in the folder, newest first, with their line counts.
    QList<JournalSegment> segments() const;
    // The segment lines go to now (empty before the first startSegment).
    QString currentPath() const;
    // The most recent write failure, empty when writing works.
    QString lastError() const;

    // File name of a segment: start time, port and unit ID, made safe for a path.
    static QString segmentFileName(const QDateTime& started, const QString& port, const QString& unitId);

  private:
    struct Worker;
    QString folder_;
    std::unique_ptr<Worker> worker_;
};

} // namespace korvel
