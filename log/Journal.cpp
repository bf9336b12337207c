#include "log/Journal.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace korvel {

namespace {

constexpr char kSuffix[] = ".log";

// Keeps letters, digits, "-", "_" and "."; anything else (path separators, blanks,
// control characters) becomes "_", and the piece is cut to a sane length.
QString safePiece(const QString& text, qsizetype maxLength) {
    QString out;
    for (QChar c : text.left(maxLength))
        out += c.isLetterOrNumber() || c == u'-' || c == u'.' ? c : u'_';
    while (out.startsWith(u'.'))
        out[0] = u'_';
    return out;
}

qint64 countLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    qint64 lines = 0;
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 20);
        lines += block.count('\n');
    }
    return lines;
}

} // namespace

QString Journal::segmentFileName(const QDateTime& started, const QString& port, const QString& unitId) {
    QString name = started.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    name += u'_' + safePiece(port.section(u'/', -1), 40);
    if (!unitId.isEmpty()) name += u'_' + safePiece(unitId, 60);
    return name + QLatin1String(kSuffix);
}

// The writer thread: takes queued bytes every kFlushIntervalMs and appends them to
// the current segment's file; renames and rotation happen on this thread too.
struct Journal::Worker {
    Worker(QString folderPath, qint64 maxTotalBytes)
        : folder(std::move(folderPath)), maxTotal(maxTotalBytes) {
        thread = std::thread([this] { run(); });
    }
    ~Worker() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
        closeFile();
    }

    void run() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            // Idle until something is queued (no wake-ups while the port is silent),
            // then a moment more so the lines of that moment go out in one write.
            wake.wait(lock, [this] { return stopping || flushRequested || !ops.empty(); });
            wake.wait_for(lock, std::chrono::milliseconds(kFlushIntervalMs),
                          [this] { return stopping || flushRequested; });
            writeQueued(lock);
            flushRequested = false;
            flushed.notify_all();
        }
        writeQueued(lock);
        flushed.notify_all();
    }

    // Called with the lock held; writes without it, in the order the calls came.
    void writeQueued(std::unique_lock<std::mutex>& lock) {
        if (ops.empty()) return;
        std::vector<Op> batch;
        batch.swap(ops);
        lock.unlock();
        for (const Op& op : batch) {
            switch (op.kind) {
            case Op::Start:
                closeFile();
                openFile(op.path);
                prune(op.path);
                break;
            case Op::Rename:
                if (fd >= 0 && op.path != openPath &&
                    ::link(QFile::encodeName(openPath).constData(), QFile::encodeName(op.path).constData()) ==
                        0) {
                    // link + unlink never replaces a file that already has the new name.
                    ::unlink(QFile::encodeName(openPath).constData());
                    openPath = op.path;
                }
                break;
            case Op::Data:
                writeAll(op.bytes);
                break;
            }
        }
        lock.lock();
    }

    void writeAll(const QByteArray& bytes) {
        if (fd < 0) return;
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                setError(QString::fromLocal8Bit(std::strerror(errno)));
                return;
            }
            done += n;
        }
    }

    void openFile(const QString& path) {
        QDir().mkpath(folder);
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) {
            setError(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
            openPath.clear();
        } else {
            openPath = path;
        }
    }

    void closeFile() {
        if (fd >= 0) {
            ::fdatasync(fd);
            ::close(fd);
        }
        fd = -1;
    }

    // Removes the oldest segments (never the open one) while the folder is over its size.
    void prune(const QString& keep) {
        QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
        qint64 total = 0;
        for (const QFileInfo& f : files)
            total += f.size();
        for (const QFileInfo& f : files) {
            if (total <= maxTotal) break;
            if (f.absoluteFilePath() == QFileInfo(keep).absoluteFilePath()) continue;
            total -= f.size();
            QFile::remove(f.absoluteFilePath());
        }
    }

    // Called with the lock held: a name is free when no segment of this run took it and
    // no file of an earlier run has it.
    bool isTaken(const QString& path) const { return claimed.contains(path) || QFileInfo::exists(path); }

    void setError(const QString& message) {
        std::lock_guard lock(errorMutex);
        error = message;
    }

    const QString folder;
    const qint64 maxTotal;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake, flushed;
    struct Op {
        enum Kind { Start, Rename, Data } kind;
        QString path;     // Start, Rename
        QByteArray bytes; // Data
    };
    std::vector<Op> ops; // queued by the window, taken by the writer
    bool stopping = false, flushRequested = false;
    QString currentPath;
    QSet<QString> claimed; // every name this journal has given a segment
    QDateTime started;
    QString port;
    // Writer-thread state.
    int fd = -1;
    QString openPath;
    mutable std::mutex errorMutex;
    QString error;
};

Journal::Journal(const QString& folder, qint64 maxTotalBytes)
    : folder_(folder), worker_(std::make_unique<Worker>(folder, maxTotalBytes)) {}

Journal::~Journal() = default;

void Journal::startSegment(const QString& port, const QDateTime& started) {
    std::lock_guard lock(worker_->mutex);
    // Two segments started in the same second get distinct names.
    QString path = QDir(folder_).filePath(segmentFileName(started, port, {}));
    for (int n = 2; worker_->isTaken(path); ++n)
        path = QDir(folder_).filePath(segmentFileName(started, port + QStringLiteral("-%1").arg(n), {}));
    worker_->claimed.insert(path);
    worker_->currentPath = path;
    worker_->started = started;
    worker_->port = port;
    worker_->ops.push_back({Worker::Op::Start, path, {}});
    worker_->wake.notify_all();
}

void Journal::setUnitId(const QString& unitId) {
    std::lock_guard lock(worker_->mutex);
    if (worker_->currentPath.isEmpty()) return;
    QString path = QDir(folder_).filePath(segmentFileName(worker_->started, worker_->port, unitId));
    if (path == worker_->currentPath) return;
    for (int n = 2; worker_->isTaken(path); ++n)
        path = QDir(folder_).filePath(
            segmentFileName(worker_->started, worker_->port, unitId + QStringLiteral("-%1").arg(n)));
    worker_->claimed.insert(path);
    worker_->currentPath = path;
    worker_->ops.push_back({Worker::Op::Rename, path, {}});
    worker_->wake.notify_all();
}

void Journal::append(QByteArrayView line) {
    std::lock_guard lock(worker_->mutex);
    if (worker_->currentPath.isEmpty()) return;
    auto& ops = worker_->ops;
    if (ops.empty()) worker_->wake.notify_all(); // the writer sleeps while nothing is queued
    if (ops.empty() || ops.back().kind != Worker::Op::Data) ops.push_back({Worker::Op::Data, {}, {}});
    ops.back().bytes.append(line.data(), line.size());
    ops.back().bytes.append("\r\n", 2);
}

void Journal::flush() {
    std::unique_lock lock(worker_->mutex);
    worker_->flushRequested = true;
    worker_->wake.notify_all();
    worker_->flushed.wait(lock, [this] { return !worker_->flushRequested; });
}

QString Journal::currentPath() const {
    std::lock_guard lock(worker_->mutex);
    return worker_->currentPath;
}

QString Journal::lastError() const {
    std::lock_guard lock(worker_->errorMutex);
    return worker_->error;
}

QList<JournalSegment> Journal::segments() const {
    QList<JournalSegment> out;
    const QFileInfoList files =
        QDir(folder_).entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QFileInfo& f : files) {
        JournalSegment s;
        s.path = f.absoluteFilePath();
        const QStringList parts = f.completeBaseName().split(u'_');
        if (parts.size() >= 2)
            s.started =
                QDateTime::fromString(parts[0] + u'_' + parts[1], QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        if (parts.size() >= 3) s.port = parts[2];
        if (parts.size() >= 4) s.unitId = parts.mid(3).join(u'_');
        s.bytes = f.size();
        s.lines = countLines(s.path);
        out.append(s);
    }
    return out;
}

} // namespace korvel
