#include "PtyLink.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString ErrnoText(const char* What) {
    return QStringLiteral("%1: %2").arg(QLatin1String(What), qt_error_string(errno));
}

void MakeRaw(termios& T) {
    ::cfmakeraw(&T);
    T.c_cflag |= CLOCAL | CREAD;
    T.c_cc[VMIN] = 0;
    T.c_cc[VTIME] = 0;
}

speed_t Speed(int BitRate) {
    switch (BitRate) {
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
    default:
        return B115200;
    }
}

} // namespace

TPtyLink::~TPtyLink() {
    if (!FLink.isEmpty() && QFileInfo(FLink).symLinkTarget() == FPath) QFile::remove(FLink);
    if (FFd >= 0) ::close(FFd);
}

bool TPtyLink::CreatePty(QString* Error) {
    FFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char Name[128];
    if (FFd < 0 || ::grantpt(FFd) != 0 || ::unlockpt(FFd) != 0 || ::ptsname_r(FFd, Name, sizeof Name) != 0) {
        *Error = ErrnoText("pseudo-terminal");
        return false;
    }
    FPath = QString::fromLocal8Bit(Name);
    FIsPty = true;
    // Raw before the first byte, or the terminal would echo our own output
    // back as input. Opening and closing the other end once also makes the
    // master report a hang-up for as long as no reader has it open.
    const int Slave = ::open(Name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Slave < 0) {
        *Error = ErrnoText(Name);
        return false;
    }
    termios T{};
    ::tcgetattr(Slave, &T);
    MakeRaw(T);
    ::cfsetspeed(&T, B115200);
    ::tcsetattr(Slave, TCSANOW, &T);
    ::close(Slave);
    return true;
}

bool TPtyLink::OpenDevice(const QString& Path, int BitRate, QString* Error) {
    const QByteArray Name = QFile::encodeName(Path);
    FFd = ::open(Name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios T{};
    if (FFd < 0 || ::tcgetattr(FFd, &T) != 0) {
        *Error = ErrnoText(Name.constData());
        return false;
    }
    MakeRaw(T);
    ::cfsetspeed(&T, Speed(BitRate));
    ::tcsetattr(FFd, TCSANOW, &T);
    FPath = Path;
    return true;
}

bool TPtyLink::MakeLink(const QString& LinkPath, QString* Error) {
    const QFileInfo Old(LinkPath);
    if (Old.exists() && !Old.isSymLink()) {
        *Error = LinkPath + QStringLiteral(": exists and is not a symbolic link");
        return false;
    }
    if (Old.isSymLink()) QFile::remove(LinkPath);
    if (::symlink(QFile::encodeName(FPath).constData(), QFile::encodeName(LinkPath).constData()) != 0) {
        *Error = ErrnoText(QFile::encodeName(LinkPath).constData());
        return false;
    }
    FLink = LinkPath;
    return true;
}

bool TPtyLink::ReaderPresent() const {
    if (!FIsPty) return FFd >= 0;
    pollfd P{FFd, POLLOUT, 0};
    return ::poll(&P, 1, 0) >= 0 && !(P.revents & POLLHUP);
}

qint64 TPtyLink::Write(const QByteArray& Data, int TimeoutMs) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    qint64 Done = 0;
    while (Done < Data.size() && ReaderPresent()) {
        const ssize_t Count = ::write(FFd, Data.constData() + Done, size_t(Data.size() - Done));
        if (Count > 0) {
            Done += Count;
            continue;
        }
        if (Count < 0 && errno == EINTR) continue;
        if (Count < 0 && errno != EAGAIN) break;
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
            Deadline - std::chrono::steady_clock::now());
        if (Left.count() <= 0) break;
        // Short waits: a pseudo-terminal master is not always woken when room
        // comes free, and a reader going away must be noticed.
        pollfd P{FFd, POLLOUT, 0};
        ::poll(&P, 1, 1);
    }
    return Done;
}

QByteArray TPtyLink::Read(int TimeoutMs) {
    const auto Start = std::chrono::steady_clock::now();
    pollfd P{FFd, POLLIN, 0};
    const int Ready = ::poll(&P, 1, std::max(TimeoutMs, 0));
    if (Ready > 0) {
        char Buffer[512];
        const ssize_t Count = ::read(FFd, Buffer, sizeof Buffer);
        if (Count > 0) return QByteArray(Buffer, Count);
    }
    // Without a reader the master polls as hung up at once: wait out the rest.
    if (Ready > 0) {
        const auto Spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Start);
        if (Spent.count() < TimeoutMs) ::poll(nullptr, 0, int(TimeoutMs - Spent.count()));
    }
    return {};
}
