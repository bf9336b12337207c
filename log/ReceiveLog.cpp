/*
 * Turns received blocks into stamped lines, puts them in the LogStore and reports each change by
 * signal. The store is changed only in the log's own thread: workers index an opened file into a
 * separate store or write out a snapshot, and their finished handlers bring the results back. A
 * generation number, raised by each clear or new opening, lets a late result be recognised and
 * dropped. Signals go out after the store has changed, so a receiver reads the new state.
 */
#include "log/ReceiveLog.h"

#include "core/Limits.h"
#include "log/LogFile.h"

#include <QDateTime>
#include <QThread>

#include <optional>

namespace korvel {

namespace {

constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kDayMs = 86'400'000;

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Rounds towards minus infinity where plain division rounds towards zero: floorDiv(-1, 60000) is
// -1, not 0, so times before the epoch fall into the right minute and day.
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// Written digit by digit: a stamp is made for every received line.
void writeStamp(char* buf, int msOfDay) {
    const int ms = msOfDay % 1000;
    const int s = msOfDay / 1000;
    const auto two = [buf](int at, int v) {
        buf[at] = char('0' + v / 10);
        buf[at + 1] = char('0' + v % 10);
    };
    // For example, 3723004 ms gives s = 3723 and ms = 4, written as 01:02:03.004.
    two(0, s / 3600);
    buf[2] = ':';
    two(3, s / 60 % 60);
    buf[5] = ':';
    two(6, s % 60);
    buf[8] = '.';
    buf[9] = char('0' + ms / 100);
    two(10, ms % 100);
}

} // namespace

// An invalid time is written as midnight.
QByteArray logStamp(QTime t) {
    QByteArray stamp(12, Qt::Uninitialized);
    writeStamp(stamp.data(), t.isValid() ? t.msecsSinceStartOfDay() : 0);
    return stamp;
}

int LocalTimeOfDay::msOfDay(qint64 stampMs) {
    const qint64 minute = floorDiv(stampMs, kMinuteMs);
    if (minute != minute_) {
        minute_ = minute;
        offsetMs_ = qint64(QDateTime::fromMSecsSinceEpoch(stampMs).offsetFromUtc()) * 1000;
    }
    // Floored division keeps the result within 0 to 86399999: at offset 0, a stamp of -1 gives
    // 86399999.
    return int(stampMs + offsetMs_ - floorDiv(stampMs + offsetMs_, kDayMs) * kDayMs);
}

ReceiveLog::ReceiveLog(QObject* parent) : QObject(parent) {}

ReceiveLog::~ReceiveLog() {
    // Saves run to their end; waiting and deleting here replaces the finished handlers, which no
    // longer run once the log is gone.
    for (QThread* t : std::as_const(saves_)) {
        t->wait();
        delete t;
    }
    cancelOpenings();
    for (const Opening& o : std::as_const(openings_)) {
        o.thread->wait();
        delete o.thread;
    }
}

void ReceiveLog::appendReceived(QByteArrayView text, qint64 stampMs) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isLineEnd(text[begin]))
        ++begin;
    while (end > begin && isLineEnd(text[end - 1]))
        --end;
    char stamp[14];
    writeStamp(stamp, timeOfDay_.msOfDay(stampMs));
    stamp[12] = stamp[13] = ' ';
    // The body runs at least once, so a block that is empty after trimming still makes a line
    // holding just its stamp.
    do {
        const qsizetype piece = std::min<qsizetype>(end - begin, kMaxPacketBytes);
        lineBuffer_.resize(0);
        lineBuffer_.append(stamp, sizeof stamp);
        lineBuffer_.append(text.sliced(begin, piece));
        store_.append({lineBuffer_});
        emit lineAppended(lineBuffer_);
        // Sent after lineAppended, so receivers count the new line before indices move down.
        if (const qint64 shift = store_.takeShift()) emit frontDropped(shift, store_.dropNote());
        begin += piece;
    } while (begin < end);
    if (!spillNoted_ && !store_.spillError().isEmpty()) noteStorage();
}

void ReceiveLog::clear() {
    cancelOpenings();
    store_.clear();
    emit linesReset();
    noteStorage();
}

QString ReceiveLog::storageNotice() const {
    const QString& error = store_.spillError();
    return error.isEmpty() ? QString() : QStringLiteral("Лог хранится в памяти: %1").arg(error);
}

void ReceiveLog::noteStorage() {
    const bool failing = !store_.spillError().isEmpty();
    // Passes while an error lasts, and once more when it has gone, so that a shown notice can be
    // withdrawn.
    if (!failing && !spillNoted_) return; // nothing was told, nothing to tell
    spillNoted_ = failing;
    emit storageNoticeChanged();
}

void ReceiveLog::openFile(const QString& path) {
    cancelOpenings();
    const quint64 generation = ++openGeneration_;
    auto cancel = std::make_shared<std::atomic_bool>(false);
    auto result = std::make_shared<std::optional<LogStore>>();
    auto error = std::make_shared<QString>();
    // The worker touches only shared state, not the log.
    QThread* thread = QThread::create(
        [path, cancel, result, error] { *result = LogStore::fromFile(path, error.get(), cancel.get()); });
    openings_.append({thread, cancel});
    connect(thread, &QThread::finished, this, [this, thread, path, result, error, generation] {
        openings_.removeIf([thread](const Opening& o) { return o.thread == thread; });
        thread->deleteLater();
        if (generation != openGeneration_) return; // cleared or replaced by a later opening
        // A failed opening leaves no result: the current lines stay and only the error is
        // reported.
        if (*result) replaceStore(std::move(**result));
        emit fileOpened(path, *error);
    });
    thread->start();
}

void ReceiveLog::replaceStore(LogStore opened) {
    // The opened store takes over the current settings before it replaces the store holding them.
    opened.setSpillFolder(store_.spillFolder());
    opened.setSpillWriter(store_.spillWriter());
    opened.setBounds(store_.bounds());
    store_ = std::move(opened); // the old spill file closes unless a save still reads it
    emit linesReset();
    if (store_.takeShift()) emit frontDropped(0, store_.dropNote()); // the view starts afresh anyway
    noteStorage();
}

void ReceiveLog::setBounds(LogStore::Bounds bounds) {
    store_.setBounds(std::move(bounds));
    if (const qint64 shift = store_.takeShift()) emit frontDropped(shift, store_.dropNote());
}

void ReceiveLog::cancelOpenings() {
    ++openGeneration_;
    for (const Opening& o : std::as_const(openings_))
        o.cancel->store(true);
}

void ReceiveLog::saveTo(const QString& path) {
    // The snapshot fixes the content: lines written or a Clear during the save do not reach the file.
    auto error = std::make_shared<QString>();
    // The snapshot is taken here, before the thread starts.
    QThread* thread = QThread::create(
        [snapshot = store_.snapshot(), path, error] { *error = writeLogFile(snapshot, path); });
    saves_.append(thread);
    connect(thread, &QThread::finished, this, [this, thread, path, error] {
        saves_.removeOne(thread);
        thread->deleteLater();
        emit saveFinished(path, *error);
    });
    thread->start();
}

} // namespace korvel
