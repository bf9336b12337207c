// The serial component on real pseudo-terminals: the test writes on the
// master side, the component reads the terminal end through termios.
#include "serial/PosixComm.h"
#include "serial/SerialPort.h"
#include "tests/serial/test_app.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace korvel;

int kernelOutputBitRate(int fd); // termios2_probe.cpp

namespace {

struct Pty {
    int master = -1;
    int slave = -1; // kept by the test to watch the terminal's state
    QString path;

    Pty() {
        char name[128];
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) path = QString::fromLocal8Bit(name);
    }
    ~Pty() { close(); }
    void close() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
        master = slave = -1;
    }
    void write(const QByteArray& bytes) const {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t N = ::write(master, bytes.constData() + done, size_t(bytes.size() - done));
            ASSERT_GT(N, 0);
            done += N;
        }
    }
    QByteArray readMaster() const {
        pollfd P{master, POLLIN, 0};
        if (::poll(&P, 1, 1000) <= 0) return {};
        char buffer[256];
        const ssize_t N = ::read(master, buffer, sizeof buffer);
        return N > 0 ? QByteArray(buffer, N) : QByteArray();
    }
    termios Settings() const {
        termios T{};
        ::tcgetattr(slave, &T);
        return T;
    }
};

// Counts the reads the component makes: each one is a wake-up of the program.
class CountingPlatform : public PosixCommPlatform {
  public:
    int reads = 0;
    qint64 read(char* buffer, qint64 maxSize) override {
        ++reads;
        return PosixCommPlatform::read(buffer, maxSize);
    }
};

// Runs the event loop for ms milliseconds.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done holds or two seconds have passed.
template <typename F> bool spinUntil(F done) {
    QElapsedTimer T;
    T.start();
    while (!done()) {
        if (T.elapsed() > 2000) return false;
        spin(5);
    }
    return true;
}

class PtyDriver : public testing::Test {
  protected:
    Pty pty;
    PosixCommPlatform* platform = new PosixCommPlatform;
    SerialPort port{nullptr, std::unique_ptr<CommPlatform>(platform)};
    QString path;
    QList<QByteArray> events;

    void SetUp() override {
        ensureCoreApp(); // the descriptor's notifier wants one, though most tests poll by hand
        ASSERT_FALSE(pty.path.isEmpty());
        path = pty.path;
        port.setPortPathResolver([this](int) { return path; });
        port.setPortSpeed(BaudRate::Bps115200);
        port.setEndByte(10);
        QObject::connect(&port, &SerialPort::dataReceived,
                         [this](const char* data, int size) { events.append(QByteArray(data, size)); });
    }
    // Polls, as the timer would, until Done holds or a second has passed.
    template <typename F> bool pumpUntil(F done) {
        QElapsedTimer T;
        T.start();
        while (!done()) {
            if (T.elapsed() > 2000) return false;
            port.poll();
        }
        return true;
    }
    QByteArray joined() const {
        QByteArray all;
        for (const QByteArray& E : events)
            all += E;
        return all;
    }
};

TEST_F(PtyDriver, PacketsOverATerminal) {
    ASSERT_TRUE(port.connectPort());
    // A line over two reads: nothing until its line feed.
    pty.write(">GS=9;0;15");
    ASSERT_TRUE(pumpUntil([&] { return port.pendingBytes() == 10; }));
    EXPECT_TRUE(events.isEmpty());
    pty.write("4;12;271\r\n");
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0], ">GS=9;0;154;12;271\r\n");

    // Three lines at once, with an unfinished fourth; then a lone line feed.
    events.clear();
    pty.write("a\r\nbb\r\nccc\r\ndd");
    ASSERT_TRUE(pumpUntil([&] { return port.pendingBytes() == 2; }));
    EXPECT_EQ(events, (QList<QByteArray>{"a\r\n", "bb\r\n", "ccc\r\n"}));
    pty.write("\n\n");
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 5; }));
    EXPECT_EQ(events[3], "dd\n");
    EXPECT_EQ(events[4], "\n");

    // 4,096 bytes without a line feed come as two full buffers; nothing is lost.
    events.clear();
    const QByteArray block(2048, 'x');
    pty.write(block + block + "\n");
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events, (QList<QByteArray>{block, block, "\n"}));

    // Bytes with the high bit and NUL pass unchanged (raw 8-bit line).
    events.clear();
    const QByteArray binary("\xCC\xD2\xD1\x00\x11\x13\x03\r\n", 9);
    pty.write(binary);
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0], binary);
}

TEST_F(PtyDriver, WritesGoOutUnchanged) {
    ASSERT_TRUE(port.connectPort());
    EXPECT_TRUE(port.sendString("\r>S ISS1 auto;auto;auto\n"));
    QByteArray got;
    while (got.size() < 24) {
        const QByteArray part = pty.readMaster();
        if (part.isEmpty()) break;
        got += part;
    }
    EXPECT_EQ(got, "\r>S ISS1 auto;auto;auto\n");
}

// The tracker's side of a terminal that the test reads only when told to.
class TrackerReader {
  public:
    explicit TrackerReader(int master) : fd(master) {}
    // Reads from now on, whenever bytes arrive.
    void start() {
        notifier = std::make_unique<QSocketNotifier>(qintptr(fd), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { readSome(); });
    }
    // Whatever is still waiting, until the terminal has been quiet for a moment.
    QByteArray drain() {
        pollfd P{fd, POLLIN, 0};
        while (::poll(&P, 1, 200) > 0)
            if (!readSome()) break;
        return got;
    }
    QByteArray got;
    bool readSome() {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, n);
        return n > 0;
    }
    int fd;
    std::unique_ptr<QSocketNotifier> notifier;
};

// Fills the terminal from the test's own end of it until it takes no more, also after the
// kernel has moved what it could towards the reader; the bytes written.
qint64 fillTerminal(int slave) {
    const int flags = ::fcntl(slave, F_GETFL);
    ::fcntl(slave, F_SETFL, flags | O_NONBLOCK);
    const QByteArray block(512, 'f');
    qint64 total = 0;
    for (qint64 pass = 1; pass > 0; total += pass) {
        pass = 0;
        for (ssize_t n; (n = ::write(slave, block.constData(), size_t(block.size()))) > 0;)
            pass += n;
        ::usleep(20000);
    }
    ::fcntl(slave, F_SETFL, flags);
    return total;
}

struct WriteLog {
    QList<std::pair<quint64, WriteStage>> moved;
    int errorOfLast = 0;
    QObject context; // disconnects when the log goes, also when a test ends early
    explicit WriteLog(SerialPort& port) {
        QObject::connect(&port, &SerialPort::writeProgress, &context,
                         [this](quint64 id, WriteStage stage, int error) {
                             moved.append({id, stage});
                             errorOfLast = error;
                         });
    }
    bool has(quint64 id, WriteStage stage) const { return moved.contains(std::pair{id, stage}); }
};

// A terminal whose tracker stopped reading holds a command whole or not at all, never its
// start: a command begins only when the terminal surely takes all of it, and one that cannot
// begin in time is not sent. Once the terminal was full, that is a command it takes in one
// piece; a longer one is not begun on what room the tracker's reads or the kernel free.
// Meanwhile the thread runs on.
TEST_F(PtyDriver, ACommandOnAFullTerminalGoesWholeOrNotAtAll) {
    ASSERT_TRUE(port.connectPort());
    WriteLog log(port);
    const QByteArray longCommand = "\r>" + QByteArray(4010, 'x') + "\n"; // 4,013 bytes
    const QByteArray shortCommand = "\r>S ISS1 " + QByteArray(1000, 'x') + "\n";
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    struct Case {
        QByteArray command;
        int readAfterMs; // when the tracker reads again; -1 not before the time is up
        int readBytes;   // how much it then reads before it stops again; -1 all
        bool sent;
    } cases[] = {
        {longCommand, -1, -1, false},  {longCommand, 300, 3000, false}, {longCommand, 300, -1, false},
        {shortCommand, -1, -1, false}, {shortCommand, 300, -1, true},
    };
    for (const Case& c : cases) {
        const std::string name =
            std::to_string(c.command.size()) + " bytes, read after " + std::to_string(c.readAfterMs);
        log.moved.clear();
        TrackerReader tracker(pty.master);
        const qint64 filled = fillTerminal(pty.slave);
        ASSERT_GT(filled, 0) << name;
        const SerialPort::WriteTicket ticket = port.queueWrite(c.command);
        EXPECT_EQ(ticket.stage, WriteStage::Waiting) << name;
        const int ticksBefore = ticks;
        if (c.readAfterMs >= 0)
            QTimer::singleShot(c.readAfterMs, [&] {
                if (c.readBytes < 0) {
                    tracker.start();
                    return;
                }
                while (tracker.got.size() < c.readBytes && tracker.readSome()) {
                }
            });
        ASSERT_TRUE(runEventsUntil([&] { return !log.moved.isEmpty(); }, 10000)) << name;
        EXPECT_TRUE(log.has(ticket.id, c.sent ? WriteStage::Sent : WriteStage::NotSent)) << name;
        if (!c.sent) {
            EXPECT_EQ(log.errorOfLast, ETIMEDOUT) << name;
        }
        EXPECT_GT(ticks - ticksBefore, 10) << name;
        EXPECT_EQ(tracker.drain(), QByteArray(filled, 'f') + (c.sent ? c.command : QByteArray())) << name;
    }
}

// A command longer than the terminal holds begins on an empty one and is finished however
// long the tracker takes; a later one waits behind it and is not sent when its time is up.
TEST_F(PtyDriver, ALaterCommandWaitsForOneBeingFinished) {
    ASSERT_TRUE(port.connectPort());
    WriteLog log(port);
    TrackerReader tracker(pty.master);
    const QByteArray big = "\r>" + QByteArray(300000, 'y') + "\n";
    const SerialPort::WriteTicket first = port.queueWrite(big);
    ASSERT_EQ(first.stage, WriteStage::Sending);
    const SerialPort::WriteTicket later = port.queueWrite("\r>I 1\n");
    EXPECT_EQ(later.stage, WriteStage::Waiting);
    ASSERT_TRUE(runEventsUntil([&] { return log.has(later.id, WriteStage::NotSent); }, 60000));
    EXPECT_FALSE(log.has(first.id, WriteStage::Sent));
    EXPECT_EQ(port.writeInProgress().second, big.size());

    tracker.start();
    ASSERT_TRUE(runEventsUntil([&] { return log.has(first.id, WriteStage::Sent); }, 60000));
    EXPECT_EQ(tracker.drain(), big);
    EXPECT_EQ(port.queuedWrites(), 0);
}

// Closing the port (Stop, another port, the end of a run) finishes a begun command however
// slowly the tracker reads, within a bound; one not yet begun is not sent.
TEST_F(PtyDriver, ClosingFinishesABegunCommandAndDropsOneNotBegun) {
    ASSERT_TRUE(port.connectPort());
    WriteLog log(port);
    const QByteArray big = "\r>" + QByteArray(40000, 'z') + "\n";
    const SerialPort::WriteTicket first = port.queueWrite(big);
    ASSERT_EQ(first.stage, WriteStage::Sending);
    const SerialPort::WriteTicket later = port.queueWrite("\r>I 1\n");
    ASSERT_EQ(later.stage, WriteStage::Waiting);
    QByteArray got;
    std::thread tracker([&] { // a couple of kilobytes now and then, while the port closes
        QElapsedTimer T;
        T.start();
        char buffer[2048];
        while (got.size() < big.size() && T.elapsed() < 5000) {
            ::usleep(10000);
            pollfd P{pty.master, POLLIN, 0};
            if (::poll(&P, 1, 100) <= 0) continue;
            const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, n);
        }
    });
    port.disconnectPort();
    tracker.join();
    EXPECT_TRUE(log.has(first.id, WriteStage::Sent));
    EXPECT_FALSE(log.has(first.id, WriteStage::Cut));
    EXPECT_TRUE(log.has(later.id, WriteStage::NotSent));
    EXPECT_EQ(got, big);
}

// A terminal once found full takes a long command again after its tracker has drained it and
// a command was taken whole.
TEST_F(PtyDriver, ATerminalThatDrainsAgainTakesALongCommand) {
    ASSERT_TRUE(port.connectPort());
    WriteLog log(port);
    TrackerReader tracker(pty.master);
    const qint64 filled = fillTerminal(pty.slave);
    const QByteArray shortCommand = "\r>I 1\n";
    const QByteArray longCommand = "\r>" + QByteArray(4010, 'x') + "\n";
    const SerialPort::WriteTicket first = port.queueWrite(shortCommand);
    ASSERT_EQ(first.stage, WriteStage::Waiting);
    tracker.start();
    ASSERT_TRUE(runEventsUntil([&] { return log.has(first.id, WriteStage::Sent); }, 10000));
    const SerialPort::WriteTicket second = port.queueWrite(longCommand);
    const auto ended = [&] {
        return second.stage == WriteStage::Sent || log.has(second.id, WriteStage::Sent) ||
               log.has(second.id, WriteStage::NotSent);
    };
    ASSERT_TRUE(runEventsUntil(ended, 10000));
    EXPECT_FALSE(log.has(second.id, WriteStage::NotSent));
    EXPECT_EQ(tracker.drain(), QByteArray(filled, 'f') + shortCommand + longCommand);
}

TEST_F(PtyDriver, LineSettingsAndRestoreOnClose) {
    const termios before = pty.Settings();
    ASSERT_TRUE(before.c_lflag & ICANON);

    struct Case {
        const char* name;
        void (*set)(SerialPort&);
        tcflag_t cflagSet, cflagClear, iflagSet;
    };
    const Case cases[] = {
        {"8N1", [](SerialPort&) {}, CS8 | CREAD | CLOCAL, PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS, 0},
        // A pseudo-terminal clears PARENB whatever is asked; the other parity bits stay.
        {"7 odd", [](SerialPort& driver) { driver.setPortDataBits(7), driver.setPortParity(Parity::Odd); },
         CS7 | PARODD, CMSPAR, 0},
        {"mark", [](SerialPort& driver) { driver.setPortParity(Parity::Mark); }, CMSPAR | PARODD, 0, 0},
        {"space", [](SerialPort& driver) { driver.setPortParity(Parity::Space); }, CMSPAR, PARODD, 0},
        {"2 stop", [](SerialPort& driver) { driver.setPortStopBits(StopBits::Two); }, CSTOPB, 0, 0},
        {"RTS/CTS", [](SerialPort& driver) { driver.setPortHwHandshaking(HwHandshaking::RtsCts); }, CRTSCTS,
         0, 0},
        {"XON/XOFF", [](SerialPort& driver) { driver.setPortSwHandshaking(SwHandshaking::XonXoff); }, 0, 0,
         IXON | IXOFF},
    };
    for (const Case& C : cases) {
        SCOPED_TRACE(C.name);
        SerialPort fresh(nullptr);
        fresh.setPortPathResolver([this](int) { return path; });
        fresh.setPortSpeed(BaudRate::Bps115200);
        C.set(fresh);
        ASSERT_TRUE(fresh.connectPort());
        const termios T = pty.Settings();
        EXPECT_EQ(T.c_cflag & C.cflagSet, C.cflagSet);
        EXPECT_EQ(T.c_cflag & C.cflagClear, 0u);
        EXPECT_EQ(T.c_iflag & (IXON | IXOFF), C.iflagSet);
        EXPECT_FALSE(T.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_FALSE(T.c_oflag & OPOST);
        EXPECT_EQ(cfgetospeed(&T), speed_t(B115200));
        fresh.disconnectPort();
        const termios after = pty.Settings();
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
    }

    // Rates without a B-constant, re-applied on the open port.
    ASSERT_TRUE(port.connectPort());
    port.setPortSpeed(BaudRate::Bps14400);
    EXPECT_EQ(kernelOutputBitRate(pty.slave), 14400);
    port.setPortSpeed(BaudRate::Bps56000);
    EXPECT_EQ(kernelOutputBitRate(pty.slave), 56000);
    port.setPortSpeed(BaudRate::Bps9600);
    EXPECT_EQ(kernelOutputBitRate(pty.slave), 9600);
}

TEST_F(PtyDriver, OpenFailuresAndExclusiveUse) {
    ASSERT_TRUE(port.connectPort());
    SerialPort second(nullptr);
    second.setPortPathResolver([this](int) { return path; });
    EXPECT_FALSE(second.connectPort());
    EXPECT_EQ(second.lastOpenError().code, EBUSY);
    port.disconnectPort();
    EXPECT_TRUE(second.connectPort());
    second.disconnectPort();

    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const auto& [P, code] :
         {std::pair{dir.filePath("absent"), ENOENT}, std::pair{plain.fileName(), ENOTTY}}) {
        path = P;
        EXPECT_FALSE(port.connectPort()) << qPrintable(P);
        EXPECT_EQ(port.lastOpenError().code, code) << qPrintable(P);
        EXPECT_FALSE(port.isConnected());
    }
}

TEST_F(PtyDriver, WriterClosingMidLine) {
    ASSERT_TRUE(port.connectPort());
    pty.write(">GS=9;0");
    ASSERT_TRUE(pumpUntil([&] { return port.pendingBytes() == 7; }));
    pty.close();

    // The hang-up is noticed once; the component stays open and delivers nothing.
    ASSERT_TRUE(pumpUntil([&] { return platform->deviceLost(); }));
    for (int I = 0; I < 50; ++I)
        port.poll();
    EXPECT_TRUE(port.isConnected());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(port.sendString("x"));

    // A new terminal connects and its first line arrives whole.
    Pty next;
    path = next.path;
    port.disconnectPort();
    ASSERT_TRUE(port.connectPort());
    next.write(">DN=12345\r\n");
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0], ">DN=12345\r\n");
}

// A device without identity (here a pseudo-terminal) is not reopened when
// something else appears at its path: only the user's Connect opens it.
TEST_F(PtyDriver, LostDeviceWithoutIdentityWaitsForTheUser) {
    QTemporaryDir dir;
    const QString link = dir.filePath("tracker");
    ASSERT_TRUE(QFile::link(pty.path, link));
    path = link;
    int changes = 0;
    QObject::connect(&port, &SerialPort::linkChanged, [&] { ++changes; });
    ASSERT_TRUE(port.connectPort());
    EXPECT_FALSE(port.reopensByItself());
    pty.write(">GK=55.7");
    ASSERT_TRUE(pumpUntil([&] { return port.pendingBytes() == 8; }));
    pty.close();
    ASSERT_TRUE(pumpUntil([&] { return port.linkLost(); }));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(port.isConnected()); // still the chosen, open port
    EXPECT_EQ(port.lossReason(), QString::fromUtf8("устройство отключено"));
    EXPECT_LE(port.lostAt().secsTo(QDateTime::currentDateTime()), 2);
    EXPECT_FALSE(port.sendString("x"));

    // Another terminal takes the path: it is left alone, however long we wait.
    Pty other;
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(other.path, link));
    const tcflag_t untouched = other.Settings().c_cflag;
    spin(1500);
    for (int I = 0; I < 20; ++I)
        port.poll();
    EXPECT_TRUE(port.linkLost());
    EXPECT_FALSE(port.lookForDevice());
    EXPECT_EQ(other.Settings().c_cflag, untouched);
    other.write(">DN=1\r\n");
    for (int I = 0; I < 20; ++I)
        port.poll();
    EXPECT_TRUE(events.isEmpty());

    // The user connects: now it is opened, set up, and read from a clean start.
    ASSERT_TRUE(port.connectPort());
    EXPECT_FALSE(port.linkLost());
    EXPECT_TRUE(other.Settings().c_cflag & CLOCAL);
    other.write(">DN=7\r\n");
    // (what waited in the terminal before it was opened comes first)
    EXPECT_TRUE(pumpUntil([&] { return events.contains(">DN=7\r\n"); }));
}

// With only the event loop running: bytes are read when they arrive, and an
// idle port is not read at all.
TEST(PtyEvents, ReadsWhenBytesArriveAndNeverWhileIdle) {
    ensureCoreApp();
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    auto* platform = new CountingPlatform;
    SerialPort port(nullptr, std::unique_ptr<CommPlatform>(platform));
    port.setPortPathResolver([&](int) { return pty.path; });
    port.setEndByte(10);
    QList<QByteArray> events;
    QObject::connect(&port, &SerialPort::dataReceived,
                     [&](const char* data, int size) { events.append(QByteArray(data, size)); });
    ASSERT_TRUE(port.connectPort());

    spin(300);
    EXPECT_EQ(platform->reads, 0);

    pty.write(">GS=9;0;15");
    pty.write("4;12;271\r\n>DN=5\r\n>GK");
    ASSERT_TRUE(spinUntil([&] { return events.size() == 2 && port.pendingBytes() == 3; }));
    EXPECT_EQ(events, (QList<QByteArray>{">GS=9;0;154;12;271\r\n", ">DN=5\r\n"}));

    // More than one buffer at once: every byte arrives, in order, without a poll by hand.
    const QByteArray block(3000, 'x');
    pty.write("=1\n" + block + "\n");
    ASSERT_TRUE(spinUntil([&] { return events.size() == 5; }));
    EXPECT_EQ(events[2], ">GK=1\n");
    EXPECT_EQ(events[3] + events[4], block + "\n");

    // A stream that stops ends with one read that finds nothing; then it stays quiet.
    spin(100);
    const int readsBefore = platform->reads;
    spin(300);
    EXPECT_EQ(platform->reads, readsBefore);

    // A slow stream, line by line, is read in batches, not once per line.
    const int readsBeforeTrickle = platform->reads;
    for (int i = 0; i < 20; ++i) {
        pty.write(">DN=" + QByteArray::number(i) + "\r\n");
        spin(5);
    }
    ASSERT_TRUE(spinUntil([&] { return events.size() == 25; }));
    EXPECT_EQ(events[24], ">DN=19\r\n");
    EXPECT_LT(platform->reads - readsBeforeTrickle, 20);

    port.disconnectPort();
    pty.write("late\n");
    spin(100);
    EXPECT_EQ(events.size(), 25);
}

// Where a returning adapter with a serial number shows itself: the enumerator
// lists it (the path may change), or its by-id link leads to a node again.
struct ReturnCase {
    const char* name;
    bool byLink;    // identity carries a stable link; the enumerator is not asked while lost
    bool otherNode; // comes back at another path
};

class ReturningDevice : public testing::TestWithParam<ReturnCase> {};

// A lost adapter with a known identity is looked for once a second, without
// reading the port, and reopened as soon as it is back, wherever it is.
TEST_P(ReturningDevice, IsReopenedByItself) {
    const ReturnCase& c = GetParam();
    ensureCoreApp();
    QTemporaryDir dir;
    const QString node = dir.filePath("ttyUSB0");
    const QString otherNode = dir.filePath("ttyUSB1");
    const QString byId = dir.filePath("usb-Silicon_Labs_CP2102_0001-if00-port0");
    auto first = std::make_unique<Pty>();
    ASSERT_TRUE(QFile::link(first->path, node));
    if (c.byLink) {
        ASSERT_TRUE(QFile::link(node, byId));
    }

    const DeviceIdentity id{"10c4", "ea60", "0001", c.byLink ? byId : QString()};
    QList<FoundPort> listed{{node, "CP2102 USB to UART", id}};
    int lookups = 0;
    auto* platform = new CountingPlatform;
    SerialPort port(nullptr, std::unique_ptr<CommPlatform>(platform));
    port.setPortPathResolver([&](int) { return node; });
    port.setIdentityLookup([&] {
        ++lookups;
        return listed;
    });
    port.setEndByte(10);
    QList<QByteArray> events;
    QObject::connect(&port, &SerialPort::dataReceived,
                     [&](const char* data, int size) { events.append(QByteArray(data, size)); });
    int changes = 0;
    QObject::connect(&port, &SerialPort::linkChanged, [&] { ++changes; });
    ASSERT_TRUE(port.connectPort());
    EXPECT_TRUE(port.reopensByItself());
    EXPECT_EQ(port.deviceIdentity(), id);

    first->write(">GK=55.7");
    first.reset();
    if (c.byLink) {
        ASSERT_TRUE(QFile::remove(byId));
    } // the system drops the link with the device
    listed.clear();
    ASSERT_TRUE(spinUntil([&] { return port.linkLost(); }));
    EXPECT_EQ(changes, 1);
    const int readsWhenLost = platform->reads;
    const int lookupsWhenLost = lookups;
    spin(2600);
    EXPECT_TRUE(port.linkLost());
    EXPECT_EQ(platform->reads, readsWhenLost); // waiting does not touch the port
    EXPECT_LE(lookups - lookupsWhenLost, c.byLink ? 0 : 4);

    // Back: at the same node or another one.
    Pty next;
    const QString at = c.otherNode ? otherNode : node;
    ASSERT_TRUE(QFile::remove(node));
    ASSERT_TRUE(QFile::link(next.path, at));
    if (c.byLink) {
        ASSERT_TRUE(QFile::link(at, byId));
    }
    listed = {{at, "CP2102 USB to UART", id}};
    QElapsedTimer back;
    back.start();
    while (port.linkLost() && back.elapsed() < 3000)
        spin(20);
    ASSERT_FALSE(port.linkLost());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(QFileInfo(port.openedPath()).canonicalFilePath(), QFileInfo(next.path).canonicalFilePath());
    next.write(">DN=7\r\n");
    ASSERT_TRUE(spinUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QList<QByteArray>{">DN=7\r\n"}); // the torn line is not glued to it
    EXPECT_TRUE(next.Settings().c_cflag & CLOCAL);

    // Closed while lost: no more looking.
    next.close();
    ASSERT_TRUE(spinUntil([&] { return port.linkLost(); }));
    port.disconnectPort();
    EXPECT_FALSE(port.linkLost());
    const int lookupsAtClose = lookups;
    spin(1500);
    EXPECT_EQ(lookups, lookupsAtClose);
}

INSTANTIATE_TEST_SUITE_P(Ways, ReturningDevice,
                         testing::Values(ReturnCase{"ListedAgain", false, false},
                                         ReturnCase{"ListedAtAnotherNode", false, true},
                                         ReturnCase{"ByIdLink", true, false},
                                         ReturnCase{"ByIdLinkAtAnotherNode", true, true}),
                         [](const testing::TestParamInfo<ReturnCase>& p) { return p.param.name; });

} // namespace
