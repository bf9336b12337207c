#include "serial/PosixComm.h"

#include "serial/TermiosSpeed.h"

#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace korvel {

// Sets a bit rate that has no B-constant (14400, 56000); PosixBaud.cpp.
bool setCustomBitRate(int fd, int bitRate);

namespace {

tcflag_t dataBitsFlag(int bits) {
    switch (bits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

tcflag_t parityFlags(Parity parity) {
    switch (parity) {
    case Parity::Odd:
        return PARENB | PARODD;
    case Parity::Even:
        return PARENB;
#ifdef CMSPAR
    case Parity::Mark:
        return PARENB | CMSPAR | PARODD;
    case Parity::Space:
        return PARENB | CMSPAR;
#endif
    default:
        return 0;
    }
}

bool deviceGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}

// The slave side of a pseudo-terminal: the Unix 98 majors, and the legacy one.
bool isPseudoTerminal(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned major = ::major(st.st_rdev);
    return (major >= 136 && major <= 143) || major == 3;
}

// Modem-line requests fail on a pseudo-terminal; that is harmless.
void setModemLine(int fd, int line, bool on) {
    ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

} // namespace

PosixCommPlatform::PosixCommPlatform() = default;

PosixCommPlatform::~PosixCommPlatform() {
    PosixCommPlatform::stopWatching(); // this class's own: no dispatch during destruction
    closeDevice();
}

int PosixCommPlatform::openDevice(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) {
        const int error = errno; // ENOTTY: not a terminal at all
        ::close(fd);
        return error;
    }
    // The advisory lock stops a second program that locks as well (another copy
    // of this one, most terminal programs); TIOCEXCL stops any later open by
    // users without CAP_SYS_ADMIN.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return EBUSY;
    }
    ::ioctl(fd, TIOCEXCL);
    fd_ = fd;
    saved_ = saved;
    pseudoTerminal_ = isPseudoTerminal(fd);
    stalled_ = false;
    capacity_ = assumedOutputCapacity;
    return 0;
}

int PosixCommPlatform::open(const QString& path) {
    close();
    path_ = QFile::encodeName(path);
    const int error = openDevice(path_);
    open_ = error == 0;
    haveSettings_ = false;
    return error;
}

void PosixCommPlatform::applyLineSettings(const LineSettings& Settings) {
    settings_ = Settings;
    haveSettings_ = true;
    if (fd_ >= 0) applyToDevice();
}

void PosixCommPlatform::applyToDevice() {
    termios T{};
    if (::tcgetattr(fd_, &T) != 0) return;
    ::cfmakeraw(&T);
    T.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
    T.c_cflag &= ~CMSPAR;
#endif
    T.c_cflag |= CLOCAL | CREAD | dataBitsFlag(settings_.dataBits) | parityFlags(settings_.parity);
    // One and a half stop bits: a UART set to two stop bits with five data bits sends 1.5.
    if (settings_.stopBits != StopBits::One) T.c_cflag |= CSTOPB;
    if (settings_.hwHandshaking == HwHandshaking::RtsCts) T.c_cflag |= CRTSCTS;
    // Parity errors are not checked on input; the bytes pass unchanged.
    T.c_iflag &= ~(INPCK | IGNPAR | PARMRK | ISTRIP | IXON | IXOFF | IXANY);
    if (settings_.swHandshaking == SwHandshaking::XonXoff) T.c_iflag |= IXON | IXOFF;
    T.c_cc[VSTART] = static_cast<cc_t>(settings_.xonChar);
    T.c_cc[VSTOP] = static_cast<cc_t>(settings_.xoffChar);
    T.c_cc[VMIN] = 0;
    T.c_cc[VTIME] = 0;
    const speed_t speed = termiosSpeed(settings_.bitRate);
    if (speed != B0) {
        ::cfsetispeed(&T, speed);
        ::cfsetospeed(&T, speed);
    }
    ::tcsetattr(fd_, TCSANOW, &T);
    if (speed == B0) setCustomBitRate(fd_, settings_.bitRate);
    setModemLine(fd_, TIOCM_DTR, true);
    if (settings_.hwHandshaking == HwHandshaking::None) setModemLine(fd_, TIOCM_RTS, false);
}

void PosixCommPlatform::loseDevice(int error) {
    // Closed at once: a hung-up descriptor would signal readiness for ever.
    // Nothing is reopened here: what appears at the path later may be another device.
    closeDevice();
    lossError_ = error;
}

int PosixCommPlatform::reopen(const QString& path) {
    if (!deviceLost()) return EALREADY;
    const QByteArray encoded = QFile::encodeName(path);
    if (const int error = openDevice(encoded); error != 0) return error;
    path_ = encoded;
    lossError_ = 0;
    if (haveSettings_) applyToDevice();
    arm();
    return 0;
}

void PosixCommPlatform::arm() {
    if (fd_ < 0 || !onReady_) return;
    notifier_ = std::make_unique<QSocketNotifier>(qintptr(fd_), QSocketNotifier::Read);
    // Level-triggered: a read that leaves bytes behind is signalled again.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
}

void PosixCommPlatform::drain() {
    drained_ = false;
    if (onReady_) onReady_();
    if (fd_ < 0 || !notifier_) return; // lost or stopped meanwhile
    if (!drained_) {                   // more is waiting: read on at full speed
        notifier_->setEnabled(true);
        return;
    }
    // The descriptor is empty: a run of reads ends here. A run of a line or two is a
    // trickle, gathered for a moment instead of waking for every line; a run of a
    // flood, or a silent line, keeps the notifier armed.
    const qint64 bytes = std::exchange(runBytes_, 0);
    if (bytes > 0 && bytes < gatherBelowBytes) {
        notifier_->setEnabled(false);
        if (!gather_) {
            gather_ = std::make_unique<QTimer>();
            gather_->setSingleShot(true);
            QObject::connect(gather_.get(), &QTimer::timeout, gather_.get(), [this] { drain(); });
        }
        gather_->start(int(gatherInterval.count()));
    } else {
        notifier_->setEnabled(true);
    }
}

void PosixCommPlatform::disarm() {
    // Before the descriptor closes; may run inside the notifier's own signal,
    // which Qt allows.
    notifier_.reset();
    if (gather_) gather_->stop();
    runBytes_ = 0;
}

void PosixCommPlatform::startWatching(int, std::function<void()> onReady) {
    stopWatching();
    onReady_ = std::move(onReady);
    arm();
}

void PosixCommPlatform::stopWatching() {
    onReady_ = nullptr;
    disarm();
}

qint64 PosixCommPlatform::read(char* buffer, qint64 maxSize) {
    if (fd_ < 0 || maxSize <= 0) return -1;
    pollfd P{fd_, POLLIN, 0};
    const int ready = ::poll(&P, 1, readWaitMs_);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0) {
        drained_ = true;
        return 0;
    }
    const ssize_t count = ::read(fd_, buffer, size_t(maxSize));
    if (count > 0) {
        runBytes_ += count;
        drained_ = drained_ || count < maxSize;
        return count;
    }
    const int error = count < 0 ? errno : 0;
    if (count < 0 && (error == EAGAIN || error == EINTR)) return 0;
    // A hung-up terminal (a pulled adapter, a closed pseudo-terminal master)
    // reads 0 and polls as hung up for ever: close it and report it lost.
    const bool hungUp = P.revents & (POLLHUP | POLLERR | POLLNVAL);
    if ((count == 0 && hungUp) || deviceGone(error)) {
        loseDevice(error);
        return -1;
    }
    return count == 0 ? 0 : -1;
}

qint64 PosixCommPlatform::write(const char* data, qint64 size) {
    if (fd_ < 0 || size < 0) {
        errno = fd_ < 0 ? ENODEV : EINVAL;
        return -1;
    }
    // The descriptor is non-blocking: what the device does not take now is left to the
    // caller, which waits for room without holding up its thread.
    qint64 done = 0;
    while (done < size) {
        const ssize_t count = ::write(fd_, data + done, size_t(size - done));
        if (count > 0) {
            done += count;
            continue;
        }
        const int error = count < 0 ? errno : EAGAIN;
        if (error == EINTR) continue;
        if (error == EAGAIN) break;
        if (done > 0) return done; // the error shows again at the next write
        if (deviceGone(error)) loseDevice(error);
        errno = error;
        return -1;
    }
    if (done < size) {
        learnCapacity();
    } else if (stalled_) {
        // Taken whole with room still left: the reader drains the terminal again.
        pollfd P{fd_, POLLOUT, 0};
        if (::poll(&P, 1, 0) == 1 && P.revents == POLLOUT) stalled_ = false;
    }
    return done;
}

void PosixCommPlatform::learnCapacity() {
    stalled_ = pseudoTerminal_;
    int queued = 0;
    if (!pseudoTerminal_ && ::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) capacity_ = queued;
}

WriteSpace PosixCommPlatform::writeSpace() {
    // Without a descriptor (lost) the write itself tells.
    if (fd_ < 0) return {};
    pollfd P{fd_, POLLOUT, 0};
    if (::poll(&P, 1, 0) < 0 || (P.revents & (POLLERR | POLLHUP | POLLNVAL))) return {};
    if (!(P.revents & POLLOUT)) {
        stalled_ = pseudoTerminal_;
        return {false, 0, false};
    }
    // A pseudo-terminal that kept up takes what it is given; once found full, only a write
    // it is sure to take whole, until it takes one with room to spare.
    if (pseudoTerminal_) return {true, stalled_ ? pseudoTerminalWholeWrite : -1, false};
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) return {};
    return {true, std::max<qint64>(capacity_ - queued, 0), queued == 0};
}

void PosixCommPlatform::waitWritable(std::function<void()> onWritable) {
    if (fd_ < 0) {
        CommPlatform::waitWritable(std::move(onWritable));
        return;
    }
    onWritable_ = std::move(onWritable);
    if (!writeNotifier_ || writeNotifier_->socket() != fd_) {
        writeNotifier_ = std::make_unique<QSocketNotifier>(qintptr(fd_), QSocketNotifier::Write);
        QObject::connect(writeNotifier_.get(), &QSocketNotifier::activated, writeNotifier_.get(), [this] {
            // Once per wait: the caller asks again if it still has bytes to go.
            writeNotifier_->setEnabled(false);
            if (onWritable_) std::exchange(onWritable_, nullptr)();
        });
    }
    writeNotifier_->setEnabled(true);
}

void PosixCommPlatform::cancelWaitWritable() {
    CommPlatform::cancelWaitWritable();
    onWritable_ = nullptr;
    if (writeNotifier_) writeNotifier_->setEnabled(false);
}

bool PosixCommPlatform::awaitWritable(int timeoutMs) {
    if (fd_ < 0) return false;
    pollfd P{fd_, POLLOUT, 0};
    const int ready = ::poll(&P, 1, std::max(timeoutMs, 0));
    // A hang-up or error is left to the write, which reports it.
    return ready > 0 || (ready < 0 && errno == EINTR);
}

void PosixCommPlatform::closeDevice() {
    disarm();
    writeNotifier_.reset();
    onWritable_ = nullptr;
    if (fd_ < 0) return;
    ::tcsetattr(fd_, TCSANOW, &saved_);
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

void PosixCommPlatform::close() {
    closeDevice();
    open_ = false;
    lossError_ = 0;
}

} // namespace korvel
