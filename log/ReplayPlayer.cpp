#include "log/ReplayPlayer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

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

// A pipe or a device, opened without waiting for a writer. A read waits until bytes come,
// the writer leaves (the end) or wake() is called from another thread (an error then).
class PipeDevice : public QIODevice {
  public:
    ~PipeDevice() override {
        QIODevice::close();
        if (fd_ >= 0) ::close(fd_);
        if (wake_ >= 0) ::close(wake_);
    }
    bool openPath(const QString& path, QString* error) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd_ < 0 || wake_ < 0) {
            *error = qt_error_string(errno);
            return false;
        }
        return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    void wake() {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        for (;;) {
            // Polled first: a pipe that no writer has opened yet reads as its end, but polls
            // as nothing to read; once a writer has come and gone it polls as the end.
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                setErrorString(qt_error_string(errno));
                return -1;
            }
            if (fds[1].revents != 0) {
                setErrorString(QStringLiteral("чтение остановлено"));
                return -1;
            }
            if (fds[0].revents == 0) continue;
            const ssize_t n = ::read(fd_, data, size_t(maxSize));
            if (n >= 0) return n; // 0: the writer has gone
            if (errno == EAGAIN || errno == EINTR) continue;
            setErrorString(qt_error_string(errno));
            return -1;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    int fd_ = -1;
    int wake_ = -1;
};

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
    stopPipe();
}

QString ReplayPlayer::start(const QString& path) {
    return start(
        [path](QString* error) -> std::unique_ptr<QIODevice> {
            if (const QFileInfo info(path); info.exists() && !info.isFile() && !info.isDir()) {
                // A pipe or a device: opened without waiting for a writer, read by a worker.
                auto pipe = std::make_unique<PipeDevice>();
                if (pipe->openPath(path, error)) return pipe;
                return nullptr;
            }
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
    startSize_ = sequential_ ? -1 : device_->size();
    problemSaid_ = false;
    // Only a pipe or a device opened here can be woken from a waiting read, so only it is read
    // by a worker; any other stream (a source's own device) is read on this thread.
    if (dynamic_cast<PipeDevice*>(device_.get()))
        startPipe();
    else if (sequential_)
        reader_ = std::make_unique<SavedLogReader>(*device_);
    rewind();
    startCount();
    schedule(clock_());
    emit changed();
    if (atEnd()) emit finished();
    return {};
}

void ReplayPlayer::stop() {
    timer_.stop();
    stopCount();
    stopPipe();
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
    counting_ = hasPending_ || waiting_;   // an empty input is counted already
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

void ReplayPlayer::startPipe() {
    auto pipe = std::make_shared<Pipe>();
    pipe_ = pipe;
    waiting_ = true;
    QIODevice* device = device_.get();
    pipeReader_ = std::thread([this, pipe, device] {
        // Lines are handed over as they come; the window hears of the first of a batch.
        const auto notify = [this, pipe] {
            QMetaObject::invokeMethod(
                this,
                [this, pipe] {
                    if (pipe == pipe_) takePiped();
                },
                Qt::QueuedConnection);
        };
        SavedLogReader reader(*device);
        SavedLogLine line;
        while (!pipe->cancel.load() && reader.next(line)) {
            std::unique_lock lock(pipe->mutex);
            pipe->room.wait(lock,
                            [&] { return pipe->cancel.load() || pipe->lines.size() < kMaxQueuedLines; });
            if (pipe->cancel.load()) break;
            const bool first = pipe->lines.empty();
            pipe->lines.push_back(std::move(line));
            lock.unlock();
            if (first) notify();
        }
        {
            const std::lock_guard lock(pipe->mutex);
            pipe->ended = true;
            if (!pipe->cancel.load()) pipe->error = reader.errorString();
        }
        notify();
    });
}

void ReplayPlayer::stopPipe() {
    if (!pipe_) return;
    {
        const std::lock_guard lock(pipe_->mutex);
        pipe_->cancel.store(true);
    }
    pipe_->room.notify_all();
    static_cast<PipeDevice*>(device_.get())->wake();
    if (pipeReader_.joinable()) pipeReader_.join();
    pipe_.reset();
    waiting_ = false;
}

// Lines (or the end) have come from the worker while play waited for them.
void ReplayPlayer::takePiped() {
    if (!waiting_ || !isActive()) return;
    const qint64 now = clock_();
    if (readNext()) {
        // Its recorded pause counts from the line before (the first plays at once); a line
        // that came late plays at once.
        dueAt_ = position_ == 0 ? now : std::max(dueAt_ + pauseOf(pending_), now);
        if (paused_) pausedLeft_ = dueAt_ - now;
    }
    schedule(now);
    emit changed();
    if (atEnd()) emit finished();
}

void ReplayPlayer::noteEnd() {
    if (problemSaid_) return;
    QString error;
    if (pipe_) {
        const std::lock_guard lock(pipe_->mutex);
        error = pipe_->error;
    } else if (reader_) {
        error = reader_->errorString();
    }
    QString text;
    if (!error.isEmpty()) {
        text = QStringLiteral("Воспроизведение %1 прервано: %2").arg(path_, error);
    } else if (startSize_ >= 0 && device_->size() < startSize_) {
        text = QStringLiteral("Файл %1 стал короче, пока воспроизводился (было %2 байт, стало %3): "
                              "остаток не воспроизведён")
                   .arg(path_)
                   .arg(startSize_)
                   .arg(device_->size());
    }
    if (text.isEmpty()) return;
    problemSaid_ = true;
    emit problem(text);
}

void ReplayPlayer::rewind() {
    ++generation_;
    if (!sequential_) {
        device_->seek(0);
        reader_ = std::make_unique<SavedLogReader>(*device_);
    }
    position_ = target_ = 0;
    lastStampMs_ = -1;
    readNext();
    dueAt_ = clock_(); // the first line plays at once
    pausedLeft_ = 0;
}

bool ReplayPlayer::readNext() {
    if (pipe_) {
        const std::lock_guard lock(pipe_->mutex);
        hasPending_ = !pipe_->lines.empty();
        if (hasPending_) {
            pending_ = std::move(pipe_->lines.front());
            pipe_->lines.pop_front();
            pipe_->room.notify_one();
        }
        waiting_ = !hasPending_ && !pipe_->ended;
        if (waiting_) return false;
    } else {
        hasPending_ = reader_->next(pending_);
    }
    if (!hasPending_) {
        // The end: the lines played are the count, whatever was counted meanwhile.
        if (counting_) stopCount();
        lineCount_ = position_;
        noteEnd();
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
    if (atEnd()) emit finished();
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
