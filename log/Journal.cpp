#include "log/Journal.h"

#include "log/SavedLog.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringEncoder>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

// The mark as it is stored: two spaces after the stamp, the text in Windows-1251, CR LF.
QByteArray storedMark() {
    QStringEncoder encode("windows-1251");
    QByteArray mark = "  ";
    mark += encode.encode(Journal::segmentMark());
    return mark + "\r\n";
}

// The first line of a file holds the journal's mark. Opens nothing but a regular file
// (never a link), reads no more than the mark's length.
bool isMarkedSegment(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    static const QByteArray mark = storedMark();
    char head[128];
    struct stat st {};
    qint64 n = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const qint64 want = std::min<qint64>(12 + mark.size(), sizeof head);
        while (n < want) {
            const ssize_t r = ::pread(fd, head + n, size_t(want - n), n);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            n += r;
        }
    }
    ::close(fd);
    const QByteArrayView bytes(head, n);
    return n == 12 + mark.size() && savedLogStamp(bytes) >= 0 && bytes.sliced(12) == mark;
}

// Names compared with their runs of digits as numbers: "ttyUSB0-2" before "ttyUSB0-10".
bool naturallyBefore(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit())
                ++ie;
            while (je < b.size() && b[je].isDigit())
                ++je;
            const qint64 x = QStringView(a).sliced(i, ie - i).toLongLong();
            const qint64 y = QStringView(b).sliced(j, je - j).toLongLong();
            if (x != y) return x < y;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

qint64 modifiedNs(const QFileInfo& f) {
    struct stat st {};
    if (::lstat(QFile::encodeName(f.absoluteFilePath()).constData(), &st) != 0) return 0;
    return qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Oldest first: by the start time in the name, then (segments of one second: a reset, a
// roll-over) by when they were last written, then by their number.
void sortOldestFirst(QFileInfoList& files) {
    struct Entry {
        QFileInfo info;
        qint64 modified;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(files.size()));
    for (const QFileInfo& f : std::as_const(files))
        entries.push_back({f, modifiedNs(f)});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const QString an = a.info.fileName(), bn = b.info.fileName();
        if (const int c = QStringView(an).left(19).compare(QStringView(bn).left(19)); c != 0) return c < 0;
        if (a.modified != b.modified) return a.modified < b.modified;
        return naturallyBefore(an, bn);
    });
    files.clear();
    for (const Entry& e : entries)
        files << e.info;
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

bool Journal::isSegmentFileName(const QString& name) {
    // Start time, port, then the unit ID: letters, digits, "-", "_" and "." (safePiece's output).
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_[\\w.-]+\\.log$"),
        QRegularExpression::UseUnicodePropertiesOption);
    return form.match(name).hasMatch();
}

QString Journal::segmentMark() {
    return QStringLiteral("— журнал сеанса Korvel Diagnost —");
}

qint64 Journal::segmentLimitFor(qint64 maxTotalBytes) {
    return std::clamp<qint64>(maxTotalBytes / 4, 1, kMaxSegmentBytes);
}

QString Journal::gapMarker(const QDateTime& from, const QDateTime& to, const QString& reason,
                           qint64 skipped) {
    const QString time = QStringLiteral("HH:mm:ss");
    return QStringLiteral("— журнал прерван %1–%2: %3, строк пропущено: %4 —")
        .arg(from.toString(time), to.toString(time), reason, QString::number(skipped));
}

QString Journal::Status::note() const {
    if (!failing) return {};
    return QStringLiteral("Журнал сеанса не записывается с %1: %2. Строк пропущено: %3; запись продолжится, "
                          "как только диск снова примет её.")
        .arg(since.toString(QStringLiteral("HH:mm:ss")), reason, QLocale().toString(skippedLines));
}

qint64 Journal::maxTotalBytesFromSetting(const QVariant& megabytes, QString* problem) {
    problem->clear();
    if (!megabytes.isValid() || megabytes.isNull()) return kDefaultMaxTotalBytes;
    const QString text = megabytes.toString().trimmed();
    bool ok = false;
    const qint64 mb = text.toLongLong(&ok);
    if (ok && mb >= 1 && mb <= kMaxTotalMB) return mb << 20;
    *problem =
        QStringLiteral("Настройка Journal/MaxTotalMB = «%1» — не число мегабайт от 1 до %2; журналы "
                       "хранятся в пределах %3 МБ.")
            .arg(megabytes.toString(), QString::number(kMaxTotalMB), QString::number(kDefaultMaxTotalMB));
    return kDefaultMaxTotalBytes;
}

// The writer thread: takes queued lines every kFlushIntervalMs and appends them to
// the current segment's file as whole lines; syncs, renames, rotation, pruning and
// the retries after a failure happen on this thread too.
struct Journal::Worker {
    using Clock = std::chrono::steady_clock;

    Worker(QString folderPath, qint64 maxTotalBytes, Writer writerFunction, Syncer syncFunction)
        : folder(std::move(folderPath)), maxTotal(std::max<qint64>(maxTotalBytes, 1)),
          segmentLimit(segmentLimitFor(maxTotal)), writer(std::move(writerFunction)),
          syncer(std::move(syncFunction)) {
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
        const auto ready = [this] { return stopping || flushWanted > flushDone || !ops.empty(); };
        while (!stopping) {
            // Idle until something is queued (no wake-ups while the port is silent, but
            // for a sync or a retry that is due), then a moment more so the lines of
            // that moment go out in one write.
            if (const auto due = nextDue())
                wake.wait_until(lock, *due, ready);
            else
                wake.wait(lock, ready);
            if (!ops.empty())
                wake.wait_for(lock, std::chrono::milliseconds(kFlushIntervalMs),
                              [this] { return stopping || flushWanted > flushDone; });
            const quint64 flushes = writeQueued(lock);
            lock.unlock();
            const Clock::time_point now = Clock::now();
            if (failing && now >= retryDue) resume();
            if (dirty && now >= syncDue) {
                sync();
                if (fd >= 0 && segmentGone()) replaceGoneSegment();
            }
            lock.lock();
            flushDone = flushes;
            flushed.notify_all();
        }
        // The last lines; a disk that has room again gets the marker too.
        retryDue = Clock::now();
        const quint64 flushes = writeQueued(lock);
        if (failing) {
            lock.unlock();
            resume();
            lock.lock();
        }
        flushDone = flushes;
        flushed.notify_all();
    }

    // The writer thread's next deadline: a sync or a retry.
    std::optional<Clock::time_point> nextDue() const {
        std::optional<Clock::time_point> due;
        if (dirty) due = syncDue;
        if (failing && (!due || retryDue < *due)) due = retryDue;
        return due;
    }

    // Called with the lock held; writes without it, in the order the calls came.
    // Answers the flush requests that the lines written answer.
    quint64 writeQueued(std::unique_lock<std::mutex>& lock) {
        const quint64 flushes = flushWanted;
        if (ops.empty()) return flushes;
        std::vector<Op> batch;
        batch.swap(ops);
        lock.unlock();
        for (const Op& op : batch) {
            switch (op.kind) {
            case Op::Start:
                // The file is made with the segment's first line: a port that never
                // receives (or a start before any port) leaves no empty segment behind.
                closeFile();
                target = op.path;
                targetStarted = op.at;
                openError.clear();
                prune();
                if (failing) retryDue = Clock::now(); // a new segment is worth a try at once
                break;
            case Op::Rename:
                renameSegment(op.path, op.at, op.port, op.unit);
                break;
            case Op::Data:
                writeLines(op.bytes, op.lines);
                break;
            }
        }
        lock.lock();
        return flushes;
    }

    void writeLines(const QByteArray& bytes, qint64 lines) {
        if (failing && (Clock::now() < retryDue || !resume())) {
            skip(lines);
            return;
        }
        // Lines never go into a file another program deleted: they would be lost unseen.
        if (fd >= 0 && segmentGone()) replaceGoneSegment();
        // A segment ends at its size limit (between lines), so pruning can keep the total.
        for (qsizetype at = 0; at < bytes.size();) {
            if (fd >= 0 && fileSize >= segmentLimit) rollOver();
            qsizetype end = bytes.size();
            static const qint64 markBytes = 12 + storedMark().size(); // a new file starts with it
            const qint64 room = segmentLimit - (fileSize > 0 ? fileSize : markBytes);
            if (end - at > room) {
                const qsizetype cut = room > 0 ? bytes.lastIndexOf('\n', at + room - 1) : -1;
                if (cut < at && fd >= 0 && fileSize > 0) {
                    rollOver(); // the next line does not fit: it starts the next segment
                    continue;
                }
                end = (cut >= at ? cut : bytes.indexOf('\n', at)) + 1; // a longer line goes whole
            }
            const QByteArrayView piece = QByteArrayView(bytes).sliced(at, end - at);
            if (!writeWhole(piece, piece.count('\n'))) {
                skip(QByteArrayView(bytes).sliced(end).count('\n'));
                break;
            }
            at = end;
            if (writtenSincePrune > pruneAfter) prune();
        }
    }

    // The open segment's file was deleted, or another file took its name.
    bool segmentGone() const {
        struct stat open {
        }, named{};
        if (::fstat(fd, &open) != 0) return false;
        if (open.st_nlink == 0) return true;
        if (::stat(QFile::encodeName(target).constData(), &named) != 0) return errno == ENOENT;
        return named.st_ino != open.st_ino || named.st_dev != open.st_dev;
    }

    void replaceGoneSegment() {
        const QString gone = QFileInfo(target).fileName();
        rollOver();
        {
            std::lock_guard lock(statusMutex);
            notices << QStringLiteral("Сегмент журнала «%1» удалён другой программой; запись продолжается в "
                                      "новом сегменте «%2»")
                           .arg(gone, QFileInfo(target).fileName());
        }
        notify();
    }

    // Names the open segment after its unit. A roll-over since the window asked leaves
    // another segment open: its name is built from its own start. The window's path is
    // the one the lines really go to, also when the file could not be renamed.
    void renameSegment(const QString& asked, const QDateTime& at, const QString& portName,
                       const QString& unit) {
        QString path = asked;
        if (targetStarted != at) {
            std::lock_guard lock(mutex);
            const QString wanted = segmentFileName(targetStarted, portName, unit);
            const QString stem = wanted.chopped(qsizetype(sizeof kSuffix) - 1);
            const QString name = QFileInfo(target).fileName();
            const bool named = name == wanted || (name.startsWith(stem + u'-') && name.endsWith(kSuffix));
            path = named ? target : freeName(targetStarted, portName, unit);
        }
        int error = 0;
        if (path != target) {
            if (fd < 0 || moveFile(target, path, &error))
                target = path; // a file not created yet is created under the new name
        }
        {
            std::lock_guard lock(mutex);
            if (currentPath == asked) {
                currentPath = target;
                started = targetStarted;
            }
        }
        if (error == 0) return;
        {
            std::lock_guard lock(statusMutex);
            notices << QStringLiteral(
                           "Сегмент журнала «%1» не переименован в «%2»: %3; запись продолжается под "
                           "прежним именем")
                           .arg(QFileInfo(target).fileName(), QFileInfo(path).fileName(),
                                qt_error_string(error));
        }
        notify();
    }

    // Moves a file to a name no file has; false with the reason when it cannot.
    static bool moveFile(const QString& from, const QString& to, int* error) {
        const QByteArray source = QFile::encodeName(from), dest = QFile::encodeName(to);
        // link + unlink never replaces a file that already has the new name.
        if (::link(source.constData(), dest.constData()) == 0) {
            ::unlink(source.constData());
            return true;
        }
        // Where links are not made (some file systems), a rename that replaces nothing.
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, dest.constData(), RENAME_NOREPLACE) == 0)
            return true;
        *error = errno;
        if ((*error == EINVAL || *error == ENOSYS) && !QFileInfo::exists(to) &&
            ::rename(source.constData(), dest.constData()) == 0) {
            *error = 0;
            return true;
        }
        return false;
    }

    // Goes on in a new segment named by the time now, for the same port and unit.
    void rollOver() {
        {
            std::lock_guard lock(mutex);
            const QDateTime now = QDateTime::currentDateTime();
            const QString path = freeName(now, port, unitId);
            // A segment the window started meanwhile keeps its name; its Start op comes next.
            if (currentPath == target) {
                currentPath = path;
                started = now;
            }
            target = path;
            targetStarted = now;
        }
        closeFile();
        openError.clear();
        prune();
    }

    // Writes whole lines. A write that stops short is cut back to the last whole line
    // in the file, and the lines that did not make it are counted as skipped.
    bool writeWhole(QByteArrayView lineBytes, qint64 lines) {
        if (fd < 0 && !target.isEmpty()) openFile();
        if (fd < 0) {
            fail(openError, lines);
            return false;
        }
        // A new file starts with the mark, stamped as its first line so a replay keeps its pace.
        QByteArray marked;
        QByteArrayView bytes = lineBytes;
        if (fileSize == 0) {
            static const QByteArray mark = storedMark();
            marked = savedLogStamp(lineBytes) >= 0
                         ? lineBytes.first(12).toByteArray()
                         : QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
            marked += mark;
            marked += lineBytes;
            bytes = marked;
        }
        const qint64 markLines = marked.isEmpty() ? 0 : 1;
        qint64 done = 0;
        int error = 0;
        while (done < bytes.size()) {
            const qint64 n = writer ? writer(fd, bytes.data() + done, bytes.size() - done)
                                    : qint64(::write(fd, bytes.data() + done, size_t(bytes.size() - done)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = n < 0 ? errno : ENOSPC;
                break;
            }
            done += n;
        }
        qint64 kept = done;
        if (done < bytes.size()) {
            kept = bytes.first(done).lastIndexOf('\n') + 1;
            if (kept < done && ::ftruncate(fd, fileSize + kept) != 0) {
                // The partial line stays; the next line starts on a line of its own.
                const qint64 end = fileSize + done;
                if (::pwrite(fd, "\r\n", 2, end) == 2) kept = done + 2;
            }
        }
        fileSize += kept;
        writtenSincePrune += kept;
        if (kept > 0 && !dirty) {
            dirty = true;
            syncDue = Clock::now() + std::chrono::milliseconds(kSyncIntervalMs);
        }
        if (done == bytes.size()) return true;
        fail(QString::fromLocal8Bit(std::strerror(error)),
             lines - std::max<qint64>(0, bytes.first(kept).count('\n') - markLines));
        return false;
    }

    // Tries writing again: the marker of the gap first. True when it is in the file.
    bool resume() {
        if (fd < 0) openFile();
        const QDateTime now = QDateTime::currentDateTime();
        QStringEncoder encode("windows-1251");
        const QString status = [this] {
            std::lock_guard lock(statusMutex);
            return gapMarker(state.since, QDateTime::currentDateTime(), state.reason, state.skippedLines);
        }();
        QByteArray marker = now.time().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1() + "  ";
        marker += encode.encode(status);
        marker += "\r\n";
        if (!writeWhole(marker, 0)) return false;
        failing = false;
        {
            std::lock_guard lock(statusMutex);
            state = Status();
        }
        notify();
        return true;
    }

    void fail(const QString& reason, qint64 lines) {
        retryDue = Clock::now() + std::chrono::milliseconds(kRetryMs);
        {
            std::lock_guard lock(statusMutex);
            if (!failing) {
                state.failing = true;
                state.since = QDateTime::currentDateTime();
                state.skippedLines = 0;
            }
            state.reason = reason;
            state.skippedLines += lines;
        }
        failing = true;
        notify();
    }

    void skip(qint64 lines) {
        if (lines <= 0) return;
        {
            std::lock_guard lock(statusMutex);
            state.skippedLines += lines;
        }
        notify();
    }

    void notify() {
        std::function<void()> callback;
        {
            std::lock_guard lock(statusMutex);
            callback = statusCallback;
        }
        if (callback) callback();
    }

    void sync() {
        if (fd >= 0) syncer ? syncer(fd) : ::fdatasync(fd);
        dirty = false;
    }

    void openFile() {
        QDir().mkpath(folder);
        fd = ::open(QFile::encodeName(target).constData(),
                    O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0) {
            fileSize = st.st_size;
            openError.clear();
        } else {
            openError = QStringLiteral("%1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }

    void closeFile() {
        if (fd >= 0) {
            sync();
            ::close(fd);
        }
        fd = -1;
        fileSize = 0;
        dirty = false;
    }

    // Removes the oldest segments (never the open one) while they are over the total.
    // Only the journal's own: a regular file with a segment's name and the mark as its
    // first line. Any other file, a link, or a segment of a version that wrote no mark is
    // left alone and not counted, wherever the folder points.
    void prune() {
        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*.log")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
        QFileInfoList own;
        for (const QFileInfo& f : files)
            if (isSegmentFileName(f.fileName()) && isMarkedSegment(f.absoluteFilePath())) own << f;
        sortOldestFirst(own);
        qint64 total = 0;
        for (const QFileInfo& f : own)
            total += f.size();
        const QString keep = QFileInfo(target).absoluteFilePath();
        for (const QFileInfo& f : own) {
            if (total <= maxTotal) break;
            if (f.absoluteFilePath() == keep) continue;
            total -= f.size();
            QFile::remove(f.absoluteFilePath());
        }
        // Looked at again once the growing segment takes the folder past the cap, or,
        // when the open segment alone is past it, after another eighth of the cap.
        writtenSincePrune = 0;
        pruneAfter = total < maxTotal ? maxTotal - total : std::max<qint64>(maxTotal / 8, 64 * 1024);
    }

    // Called with the lock held: a name is free when no segment of this run took it and
    // no file of an earlier run has it.
    bool isTaken(const QString& path) const { return claimed.contains(path) || QFileInfo::exists(path); }
    // Called with the lock held: a path for a new segment that no other has, claimed.
    // The number goes after the pieces, which are cut to a length: it is never cut off.
    QString freeName(const QDateTime& at, const QString& portName, const QString& unit) {
        const QString name = QDir(folder).filePath(segmentFileName(at, portName, unit));
        const QString stem = name.chopped(qsizetype(sizeof kSuffix) - 1);
        QString path = name;
        for (int n = 2; isTaken(path); ++n)
            path = stem + QStringLiteral("-%1").arg(n) + QLatin1String(kSuffix);
        claimed.insert(path);
        return path;
    }

    const QString folder;
    const qint64 maxTotal;
    const qint64 segmentLimit;
    const Writer writer;
    const Syncer syncer;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake, flushed;
    struct Op {
        enum Kind { Start, Rename, Data } kind;
        QString path;     // Start, Rename
        QByteArray bytes; // Data: whole lines
        qint64 lines = 0; // Data
        QDateTime at;     // Start, Rename: the start of the segment the window sees
        QString port;     // Rename
        QString unit;     // Rename
    };
    std::vector<Op> ops; // queued by the window, taken by the writer
    bool stopping = false;
    quint64 flushWanted = 0, flushDone = 0; // flush requests made and answered
    QString currentPath;
    QSet<QString> claimed; // every name this journal has given a segment
    QDateTime started;
    QString port;
    QString unitId;
    // Writer-thread state.
    int fd = -1;
    QString target; // the file lines go to (created once writing works)
    QDateTime targetStarted;
    QString openError; // why it could not be created
    qint64 fileSize = 0;
    qint64 writtenSincePrune = 0;
    qint64 pruneAfter = 0;
    bool dirty = false; // written since the last sync
    Clock::time_point syncDue;
    bool failing = false;
    Clock::time_point retryDue;
    // Shared with the window.
    mutable std::mutex statusMutex;
    Status state;
    QStringList notices;
    std::function<void()> statusCallback;
};

Journal::Journal(const QString& folder, qint64 maxTotalBytes, Writer writer, Syncer syncer)
    : folder_(folder),
      worker_(std::make_unique<Worker>(folder, maxTotalBytes, std::move(writer), std::move(syncer))) {}

Journal::~Journal() = default;

void Journal::startSegment(const QString& port, const QDateTime& started) {
    std::lock_guard lock(worker_->mutex);
    // Two segments started in the same second get distinct names.
    const QString path = worker_->freeName(started, port, {});
    worker_->currentPath = path;
    worker_->started = started;
    worker_->port = port;
    worker_->unitId.clear();
    worker_->ops.push_back({Worker::Op::Start, path, {}, 0, started, {}, {}});
    worker_->wake.notify_all();
}

void Journal::setUnitId(const QString& unitId) {
    std::lock_guard lock(worker_->mutex);
    if (worker_->currentPath.isEmpty()) return;
    if (unitId == worker_->unitId) return;
    // An ID that differs only past the length a name keeps gives the same name: no rename.
    const bool sameName = segmentFileName(worker_->started, worker_->port, unitId) ==
                          segmentFileName(worker_->started, worker_->port, worker_->unitId);
    worker_->unitId = unitId;
    if (sameName) return;
    const QString path = worker_->freeName(worker_->started, worker_->port, unitId);
    worker_->currentPath = path;
    worker_->ops.push_back({Worker::Op::Rename, path, {}, 0, worker_->started, worker_->port, unitId});
    worker_->wake.notify_all();
}

void Journal::append(QByteArrayView line) {
    std::lock_guard lock(worker_->mutex);
    if (worker_->currentPath.isEmpty()) return;
    auto& ops = worker_->ops;
    if (ops.empty()) worker_->wake.notify_all(); // the writer sleeps while nothing is queued
    if (ops.empty() || ops.back().kind != Worker::Op::Data)
        ops.push_back({Worker::Op::Data, {}, {}, 0, {}, {}, {}});
    ops.back().bytes.append(line.data(), line.size());
    ops.back().bytes.append("\r\n", 2);
    ++ops.back().lines;
}

void Journal::flush() {
    std::unique_lock lock(worker_->mutex);
    const quint64 request = ++worker_->flushWanted;
    worker_->wake.notify_all();
    worker_->flushed.wait(lock, [this, request] { return worker_->flushDone >= request; });
}

QStringList Journal::takeNotices() {
    std::lock_guard lock(worker_->statusMutex);
    return std::exchange(worker_->notices, {});
}

QString Journal::currentPath() const {
    std::lock_guard lock(worker_->mutex);
    return worker_->currentPath;
}

Journal::Status Journal::status() const {
    std::lock_guard lock(worker_->statusMutex);
    return worker_->state;
}

void Journal::setStatusCallback(std::function<void()> callback) {
    std::lock_guard lock(worker_->statusMutex);
    worker_->statusCallback = std::move(callback);
}

QList<JournalSegment> Journal::segments() const {
    QList<JournalSegment> out;
    QFileInfoList files = QDir(folder_).entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    sortOldestFirst(files);
    std::reverse(files.begin(), files.end());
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
        s.lines = countLines(s.path) - (isMarkedSegment(s.path) ? 1 : 0); // the mark is no received line
        out.append(s);
    }
    return out;
}

} // namespace korvel
