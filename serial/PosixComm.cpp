#include "PosixComm.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Sets a bit rate that has no B-constant (14400, 56000); PosixBaud.cpp.
bool SetCustomBitRate(int Fd, int BitRate);

namespace {

speed_t StandardSpeed(int BitRate) {
    switch (BitRate) {
    case 110:
        return B110;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

tcflag_t DataBitsFlag(int Bits) {
    switch (Bits) {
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

tcflag_t ParityFlags(TPortParity Parity) {
    switch (Parity) {
    case ptODD:
        return PARENB | PARODD;
    case ptEVEN:
        return PARENB;
#ifdef CMSPAR
    case ptMARK:
        return PARENB | CMSPAR | PARODD;
    case ptSPACE:
        return PARENB | CMSPAR;
#endif
    default:
        return 0;
    }
}

bool DeviceGone(int Error) {
    return Error == EIO || Error == ENXIO || Error == ENODEV || Error == EBADF;
}

// Modem-line requests fail on a pseudo-terminal; that is harmless.
void SetModemLine(int Fd, int Line, bool On) {
    ::ioctl(Fd, On ? TIOCMBIS : TIOCMBIC, &Line);
}

} // namespace

TPosixCommPlatform::~TPosixCommPlatform() {
    CloseDevice();
}

int TPosixCommPlatform::OpenDevice(const QByteArray& Path) {
    const int Fd = ::open(Path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) return errno;
    termios Saved{};
    if (::tcgetattr(Fd, &Saved) != 0) {
        const int Error = errno; // ENOTTY: not a terminal at all
        ::close(Fd);
        return Error;
    }
    // The advisory lock stops a second program that locks as well (another copy
    // of this one, most terminal programs); TIOCEXCL stops any later open by
    // users without CAP_SYS_ADMIN.
    if (::flock(Fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(Fd);
        return EBUSY;
    }
    ::ioctl(Fd, TIOCEXCL);
    FFd = Fd;
    FSaved = Saved;
    return 0;
}

int TPosixCommPlatform::Open(const QString& Path) {
    Close();
    FPath = QFile::encodeName(Path);
    const int Error = OpenDevice(FPath);
    FOpen = Error == 0;
    FHaveSettings = false;
    return Error;
}

void TPosixCommPlatform::ApplyLineSettings(const TPortLineSettings& Settings) {
    FSettings = Settings;
    FHaveSettings = true;
    if (FFd >= 0) ApplyToDevice();
}

void TPosixCommPlatform::ApplyToDevice() {
    termios T{};
    if (::tcgetattr(FFd, &T) != 0) return;
    ::cfmakeraw(&T);
    T.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
    T.c_cflag &= ~CMSPAR;
#endif
    T.c_cflag |= CLOCAL | CREAD | DataBitsFlag(FSettings.DataBits) | ParityFlags(FSettings.Parity);
    // One and a half stop bits: a UART set to two stop bits with five data bits sends 1.5.
    if (FSettings.StopBits != sb1BITS) T.c_cflag |= CSTOPB;
    if (FSettings.HwHandshaking == hhRTSCTS) T.c_cflag |= CRTSCTS;
    // Parity errors are not checked on input; the bytes pass unchanged.
    T.c_iflag &= ~(INPCK | IGNPAR | PARMRK | ISTRIP | IXON | IXOFF | IXANY);
    if (FSettings.SwHandshaking == shXONXOFF) T.c_iflag |= IXON | IXOFF;
    T.c_cc[VSTART] = static_cast<cc_t>(FSettings.XonChar);
    T.c_cc[VSTOP] = static_cast<cc_t>(FSettings.XoffChar);
    T.c_cc[VMIN] = 0;
    T.c_cc[VTIME] = 0;
    const speed_t Speed = StandardSpeed(FSettings.BitRate);
    if (Speed != B0) {
        ::cfsetispeed(&T, Speed);
        ::cfsetospeed(&T, Speed);
    }
    ::tcsetattr(FFd, TCSANOW, &T);
    if (Speed == B0) SetCustomBitRate(FFd, FSettings.BitRate);
    SetModemLine(FFd, TIOCM_DTR, true);
    if (FSettings.HwHandshaking == hhNONE) SetModemLine(FFd, TIOCM_RTS, false);
}

void TPosixCommPlatform::SetQueueSizes(int, int) {
    // The kernel's terminal buffers have a fixed size.
}

void TPosixCommPlatform::SetTimeouts(const TPortTimeouts& Timeouts) {
    FReadWaitMs = std::max(Timeouts.ReadTotalConstantMs, 0);
}

void TPosixCommPlatform::LoseDevice() {
    CloseDevice();
    FNextReopen = std::chrono::steady_clock::now() + ReopenInterval;
}

qint64 TPosixCommPlatform::Read(char* Buffer, qint64 MaxSize) {
    if (FFd < 0 || MaxSize <= 0) return -1;
    pollfd P{FFd, POLLIN, 0};
    const int Ready = ::poll(&P, 1, FReadWaitMs);
    if (Ready < 0) return errno == EINTR ? 0 : -1;
    if (Ready == 0) return 0;
    const ssize_t Count = ::read(FFd, Buffer, size_t(MaxSize));
    if (Count > 0) return Count;
    const int Error = Count < 0 ? errno : 0;
    if (Count < 0 && (Error == EAGAIN || Error == EINTR)) return 0;
    // A hung-up terminal (a pulled adapter, a closed pseudo-terminal master)
    // reads 0 and polls as hung up for ever: close it and reopen later.
    const bool HungUp = P.revents & (POLLHUP | POLLERR | POLLNVAL);
    if ((Count == 0 && HungUp) || DeviceGone(Error)) {
        LoseDevice();
        return -1;
    }
    return Count == 0 ? 0 : -1;
}

qint64 TPosixCommPlatform::Write(const char* Data, qint64 Size) {
    if (FFd < 0 || Size < 0) return -1;
    // The descriptor is non-blocking: wait for room, but not for ever, so a
    // line held off by flow control cannot freeze the caller.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WriteTimeoutMs);
    qint64 Done = 0;
    while (Done < Size) {
        const ssize_t Count = ::write(FFd, Data + Done, size_t(Size - Done));
        if (Count > 0) {
            Done += Count;
            continue;
        }
        const int Error = Count < 0 ? errno : EAGAIN;
        if (Error == EINTR) continue;
        if (Error != EAGAIN) {
            if (DeviceGone(Error)) LoseDevice();
            return Done > 0 ? Done : -1;
        }
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
            Deadline - std::chrono::steady_clock::now());
        pollfd P{FFd, POLLOUT, 0};
        if (Left.count() <= 0 || ::poll(&P, 1, int(Left.count())) == 0) break;
    }
    return Done;
}

void TPosixCommPlatform::CloseDevice() {
    if (FFd < 0) return;
    ::tcsetattr(FFd, TCSANOW, &FSaved);
    ::ioctl(FFd, TIOCNXCL);
    ::close(FFd);
    FFd = -1;
}

void TPosixCommPlatform::Close() {
    CloseDevice();
    FOpen = false;
}

bool TPosixCommPlatform::Tick() {
    if (!FOpen || FFd >= 0) return false;
    const auto Now = std::chrono::steady_clock::now();
    if (Now < FNextReopen) return false;
    FNextReopen = Now + ReopenInterval;
    if (OpenDevice(FPath) != 0) return false;
    if (FHaveSettings) ApplyToDevice();
    return true;
}
