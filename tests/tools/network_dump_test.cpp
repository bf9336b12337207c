// korvel-dump on network ports: a serial server (ser2net, started here on a free port with a
// configuration of its own) in front of the simulated tracker or a pseudo-terminal the test
// reads, and a connect that is never answered.
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

// A listening socket on a free local port; with a backlog of one filled, further connects
// are never answered.
struct LocalListener {
    int fd = -1;
    quint16 port = 0;
    std::vector<int> fill;
    explicit LocalListener(int backlog = 8) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, backlog) != 0)
            return;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    void fillBacklog() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        for (int i = 0; i < 3; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            // Left in progress: the first fills the queue, the others are never answered.
            (void)::connect(c, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fill.push_back(c);
        }
    }
    ~LocalListener() {
        for (int c : fill)
            ::close(c);
        ::close(fd);
    }
};

quint16 freePort() {
    LocalListener probe;
    return probe.port;
}

bool accepts(quint16 port) {
    const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(c, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(c);
    return ok;
}

// ser2net with a raw and a telnet (COM-PORT) accepter in front of one device.
class SerialServer {
  public:
    explicit SerialServer(const QString& device) : raw_(freePort()), telnet_(freePort()) {
        const QString config = dir_.filePath("ser2net.yaml");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(QStringLiteral("connection: &raw\n"
                                  "    accepter: tcp,127.0.0.1,%1\n"
                                  "    connector: serialdev,%3,115200n81,local\n"
                                  "connection: &telnet\n"
                                  "    accepter: telnet(rfc2217),tcp,127.0.0.1,%2\n"
                                  "    connector: serialdev,%3,115200n81,local\n")
                       .arg(raw_)
                       .arg(telnet_)
                       .arg(device)
                       .toUtf8());
        file.close();
        process_.start(QStandardPaths::findExecutable("ser2net"),
                       {"-n", "-d", "-P", dir_.filePath("pid"), "-c", config});
        started_ = process_.waitForStarted() &&
                   korvel::test::waitFor([&] { return accepts(raw_) && accepts(telnet_); }, 10000);
    }
    ~SerialServer() { stop(); }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(3000);
    }
    bool started() const { return started_; }
    // The server has the device open: a client is connected through it.
    bool holds(const QString& device) const {
        const QString terminal = QFileInfo(device).canonicalFilePath();
        const QString fds = QStringLiteral("/proc/%1/fd").arg(process_.processId());
        const QStringList entries =
            QDir(fds).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
        return std::any_of(entries.begin(), entries.end(), [&](const QString& fd) {
            return QFileInfo(fds + u'/' + fd).symLinkTarget() == terminal;
        });
    }
    QString raw() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(raw_); }
    QString telnet() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(telnet_); }

  private:
    QTemporaryDir dir_;
    quint16 raw_, telnet_;
    QProcess process_;
    bool started_ = false;
};

bool haveSerialServer() {
    return !QStandardPaths::findExecutable("ser2net").isEmpty();
}

struct DumpRun {
    int code = -1;
    QString out, err;
};

DumpRun dump(const QStringList& args) {
    QProcess p;
    p.start(KORVEL_DUMP, args);
    DumpRun run;
    if (!p.waitForFinished(60000)) return run;
    run.code = p.exitCode();
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

} // namespace

// Both kinds of address fill the page from the tracker behind the server.
TEST(NetworkDump, ReadsATrackerBehindASerialServer) {
    if (!haveSerialServer()) GTEST_SKIP() << "ser2net is not installed";
    korvel::test::SimulatedTracker sim(KORVEL_SIM);
    ASSERT_TRUE(sim.started());
    SerialServer server(sim.link());
    ASSERT_TRUE(server.started());
    for (const QStringList& args : {QStringList{"--device", server.raw()},
                                    QStringList{"--device", server.telnet(), "--baud", "9600"}}) {
        const DumpRun run = dump(args + QStringList{"--seconds", "3"});
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains("L_PSTAT\tOk\t")) << run.out.left(400).toStdString();
        EXPECT_FALSE(run.out.contains("LL_TW0\t-\t")) << run.out.left(800).toStdString();
        EXPECT_FALSE(run.out.contains("LL_GK0\t-\t"));
    }
}

// A command reaches the far terminal byte for byte (a Windows-1251 "я" is 0xFF, which telnet
// doubles on the way), and the far terminal runs at the bit rate asked for.
TEST(NetworkDump, CommandsAndTheBitRateReachTheFarTerminal) {
    if (!haveSerialServer()) GTEST_SKIP() << "ser2net is not installed";
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    SerialServer server(QString::fromLatin1(name));
    ASSERT_TRUE(server.started());
    const QString line = QString::fromUtf8(">S 7;яя");
    for (const QString& device : {server.raw(), server.telnet()}) {
        const bool telnet = device == server.telnet();
        QProcess p;
        p.start(KORVEL_DUMP, {"--device", device, "--baud", "9600", "--seconds", "1.5", "--send-line", line});
        ASSERT_TRUE(p.waitForStarted());
        QByteArray got;
        bool seen9600 = false; // while the command has arrived and the port is still open
        while (!p.waitForFinished(20)) {
            char buffer[256];
            for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
                got.append(buffer, n);
            termios t{};
            if (::tcgetattr(slave, &t) == 0 && !got.isEmpty() && cfgetospeed(&t) == B9600) seen9600 = true;
        }
        char buffer[256];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            got.append(buffer, n);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QByteArray expected = QByteArray("\r>S 7;\xff\xff\n", 9);
        EXPECT_EQ(got.toHex(' '), expected.toHex(' ')) << device.toStdString();
        // A raw port leaves the far terminal as the server set it (115200); telnet sets it.
        EXPECT_EQ(seen9600, telnet) << device.toStdString();
    }
    ::close(master);
    ::close(slave);
}

// The server goes away while korvel-dump reads: "Нет связи", the reason, exit status 3.
TEST(NetworkDump, AServerThatGoesAwayIsALostLink) {
    if (!haveSerialServer()) GTEST_SKIP() << "ser2net is not installed";
    korvel::test::SimulatedTracker sim(KORVEL_SIM);
    ASSERT_TRUE(sim.started());
    SerialServer server(sim.link());
    ASSERT_TRUE(server.started());
    QProcess p;
    p.start(KORVEL_DUMP, {"--device", server.raw(), "--seconds", "4"});
    ASSERT_TRUE(p.waitForStarted());
    // Killed once korvel-dump is connected through it (the page filling is shown above).
    ASSERT_TRUE(korvel::test::waitFor([&] { return server.holds(sim.link()); }, 20000));
    QThread::msleep(1000);
    server.stop();
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 3) << err.toStdString();
    EXPECT_TRUE(out.contains(QString::fromUtf8("L_PSTAT\tНет связи\t#ff0000\t")))
        << out.left(400).toStdString();
    // Closed or reset by the far end, or refused by the first try to connect again.
    EXPECT_TRUE(err.contains(QString::fromUtf8("соединение закрыто другой стороной")) ||
                err.contains(QString::fromUtf8("соединение сброшено")) ||
                err.contains(QString::fromUtf8("в подключении отказано")))
        << err.toStdString();
}

// A connect nobody answers is given up after five seconds with the reason (korvel-dump waits
// that long for it, then reads half a second); one that is refused says so.
TEST(NetworkDump, AnUnansweredOrRefusedConnectFailsWithItsReason) {
    LocalListener silent(0);
    ASSERT_NE(silent.port, 0);
    silent.fillBacklog();
    const quint16 closed = freePort();
    struct Case {
        QString device;
        const char* reason;
        const char* seconds;
    };
    for (const Case& c :
         {Case{QStringLiteral("tcp://127.0.0.1:%1").arg(silent.port), "нет ответа (время ожидания истекло)",
               "6"},
          Case{QStringLiteral("rfc2217://127.0.0.1:%1").arg(closed), "в подключении отказано", "1"}}) {
        const DumpRun run = dump({"--device", c.device, "--seconds", c.seconds});
        EXPECT_EQ(run.code, 3) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.reason))) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QString::fromUtf8("L_PSTAT\tНет связи\t")))
            << run.out.left(300).toStdString();
    }
}
