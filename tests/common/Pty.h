#pragma once
// A pseudo-terminal for tests: the program under test opens the slave's path, the
// test reads and writes the master, as a tracker's end of the line would.

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace korvel::test {

struct Pty {
    int master = -1, slave = -1;
    QString path;
    Pty() {
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = QString::fromLatin1(name);
            ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        }
        // The slave stays open here so the master keeps working between connects.
    }
    ~Pty() {
        closeMaster();
        ::close(slave);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    void closeMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    // Writes as the tracker would; true when every byte went out.
    bool write(const QByteArray& bytes) const {
        return ::write(master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // Everything the far end has received so far (waits a little for stragglers).
    QByteArray read(int waitMs = 100) const {
        QByteArray out;
        pollfd p{master, POLLIN, 0};
        while (::poll(&p, 1, waitMs) > 0) {
            char buf[512];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, n);
            waitMs = 30;
        }
        return out;
    }
};

} // namespace korvel::test
