#include "log/ReplayPlayer.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <limits>

namespace korvel {

namespace {

qint64 speedFactor(ReplayPlayer::Speed speed) {
    switch (speed) {
    case ReplayPlayer::Speed::Recorded:
        return 1;
    case ReplayPlayer::Speed::Tenfold:
        return 10;
    case ReplayPlayer::Speed::Fastest:
        break;
    }
    return 0; // no waiting at all
}

} // namespace

ReplayPlayer::ReplayPlayer(QObject* parent) : QObject(parent) {
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    clock_ = [elapsed] { return elapsed->elapsed(); };
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ReplayPlayer::step);
    countTimer_.setInterval(kCountProgressMs);
    connect(&countTimer_, &QTimer::timeout, this, &ReplayPlayer::takeCount);
}

ReplayPlayer::~ReplayPlayer() {
    stopCount();
}

QString ReplayPlayer::start(const QString& path) {
    return start(
        [path](QString* error) -> std::unique_ptr<QIODevice> {
            auto file = std::make_unique<QFile>(path);
            if (file->open(QIODevice::ReadOnly)) return file;
            *error = file->errorString();
            return nullptr;
        },
        path);
}

QString ReplayPlayer::start(const Source& source, const QString& path) {
    // An input that cannot be opened leaves a replay under way as it is.
    QString error;
    std::unique_ptr<QIODevice> device = source(&error);
    if (!device) return QStringLiteral("%1: %2").arg(path, error);
    stop();
    source_ = source;
    device_ = std::move(device);
    sequential_ = device_->isSequential();
    path_ = path;
    lineCount_ = 0;
    rewind();
    startCount();
    schedule(clock_());
    emit changed();
    if (!hasPending_) emit finished();
    return {};
}

void ReplayPlayer::stop() {
    timer_.stop();
    stopCount();
    ++generation_;
    reader_.reset();
    device_.reset();
    source_ = nullptr;
    sequential_ = false;
    path_.clear();
    hasPending_ = false;
    lineCount_ = position_ = target_ = 0;
    lastStampMs_ = -1;
    paused_ = false;
}

// The count reads the input with a reader of its own, so the first lines play at
// once however long the file (or however slow its disk).
void ReplayPlayer::startCount() {
    counting_ = hasPending_;               // an empty input is counted already
    if (!counting_ || sequential_) return; // not a file: counted as it plays
    auto count = std::make_shared<Count>();
    count_ = count;
    counter_ = std::thread([count, source = source_] {
        QString error;
        if (std::unique_ptr<QIODevice> device = source(&error)) {
            SavedLogReader reader(*device);
            SavedLogLine line;
            qint64 lines = 0;
            while (!count->cancel.load(std::memory_order_relaxed) && reader.next(line))
                count->lines.store(++lines, std::memory_order_relaxed);
        }
        count->done.store(true, std::memory_order_release);
    });
    countTimer_.start();
}

void ReplayPlayer::stopCount() {
    countTimer_.stop();
    if (count_) count_->cancel.store(true, std::memory_order_relaxed);
    if (counter_.joinable()) counter_.join();
    count_.reset();
    counting_ = false;
}

void ReplayPlayer::takeCount() {
    if (!count_) return;
    const bool done = count_->done.load(std::memory_order_acquire);
    const qint64 counted = count_->lines.load(std::memory_order_relaxed);
    if (done) stopCount();
    // At the end the lines played are the count; the file may have changed since.
    lineCount_ = hasPending_ ? std::max(counted, position_ + 1) : position_;
    emit changed();
}

void ReplayPlayer::waitForCount() {
    if (counter_.joinable()) counter_.join();
    takeCount();
}

void ReplayPlayer::rewind() {
    ++generation_;
    if (!sequential_) device_->seek(0);
    reader_ = std::make_unique<SavedLogReader>(*device_);
    position_ = target_ = 0;
    lastStampMs_ = -1;
    readNext();
    dueAt_ = clock_(); // the first line plays at once
    pausedLeft_ = 0;
}

bool ReplayPlayer::readNext() {
    hasPending_ = reader_->next(pending_);
    if (!hasPending_) {
        // The end: the lines played are the count, whatever was counted meanwhile.
        if (counting_) stopCount();
        lineCount_ = position_;
    } else if (position_ >= lineCount_) {
        lineCount_ = position_ + 1; // counted as it plays, or the file has grown
    }
    return hasPending_;
}

int ReplayPlayer::pauseOf(const SavedLogLine& line) const {
    const qint64 factor = speedFactor(speed_);
    if (factor == 0) return 0;
    const int recorded = line.hasStamp() ? std::min(line.delayMs, kMaxPauseMs) : kRawLineMs;
    return int(recorded / factor);
}

void ReplayPlayer::schedule(qint64 now) {
    timer_.stop();
    if (!hasPending_) return;
    if (isSeeking() || (!paused_ && speed_ == Speed::Fastest))
        timer_.start(0);
    else if (!paused_)
        timer_.start(int(std::clamp<qint64>(dueAt_ - now, 0, std::numeric_limits<int>::max())));
}

void ReplayPlayer::step() {
    timer_.stop();
    if (!isActive()) return;
    const qint64 now = clock_();
    const quint64 generation = generation_;
    int fed = 0;
    while (hasPending_ && fed < kBatchLines) {
        const bool seeking = isSeeking();
        if (!seeking && (paused_ || (speed_ != Speed::Fastest && now < dueAt_))) break;
        lastStampMs_ = pending_.stampMs;
        ++position_;
        ++fed;
        emit packet(pending_.packet(), pending_.stampMs);
        if (generation != generation_) return; // stopped or restarted from the receiver
        if (!readNext()) break;
        if (seeking && !isSeeking()) {
            // The jump has arrived: it stays at the chosen line, paused (at "Макс." it
            // would otherwise run on to the end at once); play goes on from here, the
            // recorded pauses counting from then.
            dueAt_ = now + pauseOf(pending_);
            pausedLeft_ = dueAt_ - now;
            paused_ = true;
        } else if (!seeking) {
            dueAt_ += pauseOf(pending_);
        }
    }
    schedule(now);
    if (fed == 0) return;
    emit changed();
    if (!hasPending_) emit finished();
}

void ReplayPlayer::setPaused(bool paused) {
    if (paused == paused_ || !isActive()) return;
    const qint64 now = clock_();
    if (paused)
        pausedLeft_ = std::max<qint64>(0, dueAt_ - now);
    else
        dueAt_ = now + pausedLeft_;
    paused_ = paused;
    schedule(now);
    emit changed();
}

void ReplayPlayer::setSpeed(Speed speed) {
    if (speed == speed_) return;
    const qint64 now = clock_();
    // What is left of the current wait, in recorded time, shortened for the new speed.
    const qint64 left = paused_ ? pausedLeft_ : std::max<qint64>(0, dueAt_ - now);
    const qint64 recordedLeft = left * speedFactor(speed_);
    const qint64 factor = speedFactor(speed);
    const qint64 newLeft = factor == 0 ? 0 : recordedLeft / factor;
    speed_ = speed;
    pausedLeft_ = newLeft;
    dueAt_ = now + newLeft;
    schedule(now);
    emit changed();
}

void ReplayPlayer::seek(qint64 line) {
    if (!isActive()) return;
    // An input that is not a file cannot be read again: it goes forwards only.
    line = std::clamp<qint64>(line, sequential_ ? position_ : 0, lineCount_);
    if (line < position_) {
        emit restarted();
        rewind();
    }
    target_ = line;
    const qint64 now = clock_();
    if (!isSeeking() && hasPending_) {
        // Already there (or a jump in progress cut short): paused at the chosen line, the
        // next line waiting its pause once play goes on.
        dueAt_ = now + pauseOf(pending_);
        pausedLeft_ = dueAt_ - now;
        paused_ = true;
    }
    schedule(now);
    emit changed();
}

} // namespace korvel
