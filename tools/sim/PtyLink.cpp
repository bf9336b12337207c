/*
 * Carries simulator bytes over a non-blocking terminal descriptor, either the master of a new
 * pseudo-terminal or an existing device. createPty or openDevice must succeed first: they fill fd_
 * and path_, and makeLink then points a link at path_. After that, write and read use poll to
 * bound their waits. isPty_ decides whether a missing reader can be detected at all, and the
 * destructor gives back the link and the descriptor.
 */
#include "tools/sim/PtyLink.h"

#include "serial/TermiosSpeed.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace korvel {

namespace {

// Reads errno, so it must be called before another call can overwrite it.
QString errnoText(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), qt_error_string(errno));
}

void makeRaw(termios& T) {
    ::cfmakeraw(&T);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver.
    T.c_cflag |= CLOCAL | CREAD;
    T.c_cc[VMIN] = 0;
    T.c_cc[VTIME] = 0;
}

} // namespace

PtyLink::~PtyLink() {
    // The link goes only if it still points to our terminal; another process may have replaced it
    // since.
    if (!link_.isEmpty() && QFileInfo(link_).symLinkTarget() == path_) QFile::remove(link_);
    if (fd_ >= 0) ::close(fd_);
}

bool PtyLink::createPty(QString* error) {
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128];
    // The order matters: the other end can be opened only after grantpt and unlockpt. On failure
    // fd_ stays set and the destructor closes it.
    if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0 || ::ptsname_r(fd_, name, sizeof name) != 0) {
        *error = errnoText("pseudo-terminal");
        return false;
    }
    path_ = QString::fromLocal8Bit(name);
    isPty_ = true;
    // Raw before the first byte, or the terminal would echo our own output
    // back as input. Opening and closing the other end once also makes the
    // master report a hang-up for as long as no reader has it open.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        *error = errnoText(name);
        return false;
    }
    termios T{};
    ::tcgetattr(slave, &T);
    makeRaw(T);
    ::cfsetspeed(&T, B115200);
    ::tcsetattr(slave, TCSANOW, &T);
    ::close(slave);
    return true;
}

bool PtyLink::openDevice(const QString& path, int bitRate, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps open from waiting for a carrier, and O_NOCTTY keeps the port from becoming
    // our controlling terminal.
    fd_ = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios T{};
    if (fd_ < 0 || ::tcgetattr(fd_, &T) != 0) {
        *error = errnoText(name.constData());
        return false;
    }
    const speed_t speed = termiosSpeed(bitRate);
    // B0 marks a rate without a termios constant; as a real speed it would mean hang up.
    if (speed == B0) {
        *error = QStringLiteral("%1: bit rate %2 is not supported").arg(path).arg(bitRate);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    makeRaw(T);
    ::cfsetspeed(&T, speed);
    ::tcsetattr(fd_, TCSANOW, &T);
    path_ = path;
    return true;
}

bool PtyLink::makeLink(const QString& linkPath, QString* error) {
    const QFileInfo old(linkPath);
    if (old.exists() && !old.isSymLink()) {
        *error = linkPath + QStringLiteral(": exists and is not a symbolic link");
        return false;
    }
    // Tested apart from exists(), which follows the link and is false for a dangling one; symlink
    // would fail if that stayed.
    if (old.isSymLink()) QFile::remove(linkPath);
    if (::symlink(QFile::encodeName(path_).constData(), QFile::encodeName(linkPath).constData()) != 0) {
        *error = errnoText(QFile::encodeName(linkPath).constData());
        return false;
    }
    link_ = linkPath;
    return true;
}

bool PtyLink::readerPresent() const {
    if (!isPty_) return fd_ >= 0;
    pollfd P{fd_, POLLOUT, 0};
    // poll reports POLLHUP even though only POLLOUT is asked for, and the zero timeout makes this
    // a pure query.
    return ::poll(&P, 1, 0) >= 0 && !(P.revents & POLLHUP);
}

qint64 PtyLink::write(const QByteArray& Data, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    qint64 done = 0;
    while (done < Data.size() && readerPresent()) {
        const ssize_t count = ::write(fd_, Data.constData() + done, size_t(Data.size() - done));
        if (count > 0) {
            done += count;
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno != EAGAIN) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The deadline counts only after an attempt found no room, so a timeout of 0 still writes
        // whatever fits at once.
        if (left.count() <= 0) break;
        // Short waits: a pseudo-terminal master is not always woken when room
        // comes free, and a reader going away must be noticed.
        pollfd P{fd_, POLLOUT, 0};
        ::poll(&P, 1, 1);
    }
    return done;
}

QByteArray PtyLink::read(int timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    pollfd P{fd_, POLLIN, 0};
    // A negative timeout would make poll wait forever, hence the floor of 0.
    const int ready = ::poll(&P, 1, std::max(timeoutMs, 0));
    if (ready > 0) {
        char buffer[512];
        const ssize_t count = ::read(fd_, buffer, sizeof buffer);
        if (count > 0) return QByteArray(buffer, count);
    }
    // Without a reader the master polls as hung up at once: wait out the rest.
    if (ready > 0) {
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // Sleeps for what is left, so a caller polling in a loop does not spin: with a timeout of
        // 100 and 30 ms spent, 70 remain.
        if (spent.count() < timeoutMs) ::poll(nullptr, 0, int(timeoutMs - spent.count()));
    }
    return {};
}

} // namespace korvel
