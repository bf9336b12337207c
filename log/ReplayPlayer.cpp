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
}

ReplayPlayer::~ReplayPlayer() = default;

QString ReplayPlayer::start(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) return QStringLiteral("%1: %2").arg(path, file->errorString());
    return start(std::move(file), path);
}

QString ReplayPlayer::start(std::unique_ptr<QIODevice> device, const QString& path) {
    // One pass for the line count, so the position can be shown and chosen. A file
    // that cannot be read leaves a replay under way as it is.
    qint64 count = 0;
    {
        SavedLogReader counter(*device);
        SavedLogLine line;
        while (counter.next(line))
            ++count;
        if (!counter.errorString().isEmpty())
            return QStringLiteral("%1: %2").arg(path, counter.errorString());
    }
    if (!device->seek(0)) return QStringLiteral("%1: %2").arg(path, device->errorString());
    stop();
    device_ = std::move(device);
    path_ = path;
    lineCount_ = count;
    rewind();
    schedule(clock_());
    emit changed();
    if (!hasPending_) emit finished();
    return {};
}

void ReplayPlayer::stop() {
    timer_.stop();
    ++generation_;
    reader_.reset();
    device_.reset();
    path_.clear();
    hasPending_ = false;
    lineCount_ = position_ = target_ = 0;
    lastStampMs_ = -1;
    paused_ = false;
}

void ReplayPlayer::rewind() {
    ++generation_;
    device_->seek(0);
    reader_ = std::make_unique<SavedLogReader>(*device_);
    position_ = target_ = 0;
    lastStampMs_ = -1;
    readNext();
    dueAt_ = clock_(); // the first line plays at once
    pausedLeft_ = 0;
}

bool ReplayPlayer::readNext() {
    hasPending_ = reader_->next(pending_);
    // The file may have changed since it was counted.
    if (!hasPending_)
        lineCount_ = position_;
    else if (position_ >= lineCount_)
        lineCount_ = position_ + 1;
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
            // The jump has arrived: from here on the recorded pauses count from now.
            dueAt_ = now + pauseOf(pending_);
            pausedLeft_ = dueAt_ - now;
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
    line = std::clamp<qint64>(line, 0, lineCount_);
    if (line < position_) {
        emit restarted();
        rewind();
    }
    target_ = line;
    const qint64 now = clock_();
    if (!isSeeking() && hasPending_) {
        // Already there (or a jump in progress cut short): the next line waits its pause.
        dueAt_ = now + pauseOf(pending_);
        pausedLeft_ = dueAt_ - now;
    }
    schedule(now);
    emit changed();
}

} // namespace korvel
