// The serial component on real pseudo-terminals: the test writes on the
// master side, the component reads the terminal end through termios.
#include "CommDrv.h"
#include "PosixComm.h"
#include "TestApp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

int KernelOutputBitRate(int Fd); // Termios2Probe.cpp

namespace {

struct TPty {
    int Master = -1;
    int Slave = -1; // kept by the test to watch the terminal's state
    QString Path;

    TPty() {
        char Name[128];
        if (::openpty(&Master, &Slave, Name, nullptr, nullptr) == 0) Path = QString::fromLocal8Bit(Name);
    }
    ~TPty() { Close(); }
    void Close() {
        if (Slave >= 0) ::close(Slave);
        if (Master >= 0) ::close(Master);
        Master = Slave = -1;
    }
    void Write(const QByteArray& Bytes) const {
        qsizetype Done = 0;
        while (Done < Bytes.size()) {
            const ssize_t N = ::write(Master, Bytes.constData() + Done, size_t(Bytes.size() - Done));
            ASSERT_GT(N, 0);
            Done += N;
        }
    }
    QByteArray ReadMaster() const {
        pollfd P{Master, POLLIN, 0};
        if (::poll(&P, 1, 1000) <= 0) return {};
        char Buffer[256];
        const ssize_t N = ::read(Master, Buffer, sizeof Buffer);
        return N > 0 ? QByteArray(Buffer, N) : QByteArray();
    }
    termios Settings() const {
        termios T{};
        ::tcgetattr(Slave, &T);
        return T;
    }
};

class PtyDriver : public testing::Test {
  protected:
    TPty Pty;
    TPosixCommPlatform* Platform = new TPosixCommPlatform;
    TCommPortDriver Q{nullptr, std::unique_ptr<TCommPlatform>(Platform)};
    QString Path;
    QList<QByteArray> Events;

    void SetUp() override {
        EnsureCoreApp(); // the poll timer wants one, though these tests tick by hand
        ASSERT_FALSE(Pty.Path.isEmpty());
        Path = Pty.Path;
        Q.SetPortPathResolver([this](int) { return Path; });
        Q.SetPortSpeed(br115200);
        Q.SetEndByte(10);
        Q.OnReceiveData = [this](TCommPortDriver*, const char* Data, int Size) {
            Events.append(QByteArray(Data, Size));
        };
    }
    // Polls, as the timer would, until Done holds or a second has passed.
    template <typename F> bool PumpUntil(F Done) {
        QElapsedTimer T;
        T.start();
        while (!Done()) {
            if (T.elapsed() > 2000) return false;
            Q.Poll();
        }
        return true;
    }
    QByteArray Joined() const {
        QByteArray All;
        for (const QByteArray& E : Events)
            All += E;
        return All;
    }
};

TEST_F(PtyDriver, PacketsOverATerminal) {
    ASSERT_TRUE(Q.Connect());
    // A line over two reads: nothing until its line feed.
    Pty.Write(">GS=9;0;15");
    ASSERT_TRUE(PumpUntil([&] { return Q.PendingBytes() == 10; }));
    EXPECT_TRUE(Events.isEmpty());
    Pty.Write("4;12;271\r\n");
    ASSERT_TRUE(PumpUntil([&] { return Events.size() == 1; }));
    EXPECT_EQ(Events[0], ">GS=9;0;154;12;271\r\n");

    // Three lines at once, with an unfinished fourth; then a lone line feed.
    Events.clear();
    Pty.Write("a\r\nbb\r\nccc\r\ndd");
    ASSERT_TRUE(PumpUntil([&] { return Q.PendingBytes() == 2; }));
    EXPECT_EQ(Events, (QList<QByteArray>{"a\r\n", "bb\r\n", "ccc\r\n"}));
    Pty.Write("\n\n");
    ASSERT_TRUE(PumpUntil([&] { return Events.size() == 5; }));
    EXPECT_EQ(Events[3], "dd\n");
    EXPECT_EQ(Events[4], "\n");

    // 4,096 bytes without a line feed come as two full buffers; nothing is lost.
    Events.clear();
    const QByteArray Block(2048, 'x');
    Pty.Write(Block + Block + "\n");
    ASSERT_TRUE(PumpUntil([&] { return Events.size() == 3; }));
    EXPECT_EQ(Events, (QList<QByteArray>{Block, Block, "\n"}));

    // Bytes with the high bit and NUL pass unchanged (raw 8-bit line).
    Events.clear();
    const QByteArray Binary("\xCC\xD2\xD1\x00\x11\x13\x03\r\n", 9);
    Pty.Write(Binary);
    ASSERT_TRUE(PumpUntil([&] { return Events.size() == 1; }));
    EXPECT_EQ(Events[0], Binary);
}

TEST_F(PtyDriver, WritesGoOutUnchanged) {
    ASSERT_TRUE(Q.Connect());
    EXPECT_TRUE(Q.SendString("\r>S ISS1 auto;auto;auto\n"));
    QByteArray Got;
    while (Got.size() < 24) {
        const QByteArray Part = Pty.ReadMaster();
        if (Part.isEmpty()) break;
        Got += Part;
    }
    EXPECT_EQ(Got, "\r>S ISS1 auto;auto;auto\n");
}

TEST_F(PtyDriver, LineSettingsAndRestoreOnClose) {
    const termios Before = Pty.Settings();
    ASSERT_TRUE(Before.c_lflag & ICANON);

    struct Case {
        const char* Name;
        void (*Set)(TCommPortDriver&);
        tcflag_t CflagSet, CflagClear, IflagSet;
    };
    const Case Cases[] = {
        {"8N1", [](TCommPortDriver&) {}, CS8 | CREAD | CLOCAL, PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS,
         0},
        // A pseudo-terminal clears PARENB whatever is asked; the other parity bits stay.
        {"7 odd", [](TCommPortDriver& Q) { Q.SetPortDataBits(7), Q.SetPortParity(ptODD); }, CS7 | PARODD,
         CMSPAR, 0},
        {"mark", [](TCommPortDriver& Q) { Q.SetPortParity(ptMARK); }, CMSPAR | PARODD, 0, 0},
        {"space", [](TCommPortDriver& Q) { Q.SetPortParity(ptSPACE); }, CMSPAR, PARODD, 0},
        {"2 stop", [](TCommPortDriver& Q) { Q.SetPortStopBits(sb2BITS); }, CSTOPB, 0, 0},
        {"RTS/CTS", [](TCommPortDriver& Q) { Q.SetPortHwHandshaking(hhRTSCTS); }, CRTSCTS, 0, 0},
        {"XON/XOFF", [](TCommPortDriver& Q) { Q.SetPortSwHandshaking(shXONXOFF); }, 0, 0, IXON | IXOFF},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TCommPortDriver Fresh(nullptr);
        Fresh.SetPortPathResolver([this](int) { return Path; });
        Fresh.SetPortSpeed(br115200);
        C.Set(Fresh);
        ASSERT_TRUE(Fresh.Connect());
        const termios T = Pty.Settings();
        EXPECT_EQ(T.c_cflag & C.CflagSet, C.CflagSet);
        EXPECT_EQ(T.c_cflag & C.CflagClear, 0u);
        EXPECT_EQ(T.c_iflag & (IXON | IXOFF), C.IflagSet);
        EXPECT_FALSE(T.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_FALSE(T.c_oflag & OPOST);
        EXPECT_EQ(cfgetospeed(&T), speed_t(B115200));
        Fresh.Disconnect();
        const termios After = Pty.Settings();
        EXPECT_EQ(After.c_lflag, Before.c_lflag);
        EXPECT_EQ(After.c_cflag, Before.c_cflag);
        EXPECT_EQ(After.c_iflag, Before.c_iflag);
    }

    // Rates without a B-constant, re-applied on the open port.
    ASSERT_TRUE(Q.Connect());
    Q.SetPortSpeed(br14400);
    EXPECT_EQ(KernelOutputBitRate(Pty.Slave), 14400);
    Q.SetPortSpeed(br56000);
    EXPECT_EQ(KernelOutputBitRate(Pty.Slave), 56000);
    Q.SetPortSpeed(br9600);
    EXPECT_EQ(KernelOutputBitRate(Pty.Slave), 9600);
}

TEST_F(PtyDriver, OpenFailuresAndExclusiveUse) {
    ASSERT_TRUE(Q.Connect());
    TCommPortDriver Second(nullptr);
    Second.SetPortPathResolver([this](int) { return Path; });
    EXPECT_FALSE(Second.Connect());
    EXPECT_EQ(Second.LastOpenError().Code, EBUSY);
    Q.Disconnect();
    EXPECT_TRUE(Second.Connect());
    Second.Disconnect();

    QTemporaryDir Dir;
    QFile Plain(Dir.filePath("plain"));
    ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
    Plain.close();
    for (const auto& [P, Code] :
         {std::pair{Dir.filePath("absent"), ENOENT}, std::pair{Plain.fileName(), ENOTTY}}) {
        Path = P;
        EXPECT_FALSE(Q.Connect()) << qPrintable(P);
        EXPECT_EQ(Q.LastOpenError().Code, Code) << qPrintable(P);
        EXPECT_FALSE(Q.Connected());
    }
}

TEST_F(PtyDriver, WriterClosingMidLine) {
    ASSERT_TRUE(Q.Connect());
    Pty.Write(">GS=9;0");
    ASSERT_TRUE(PumpUntil([&] { return Q.PendingBytes() == 7; }));
    Pty.Close();

    // The hang-up is noticed once; the component stays open and delivers nothing.
    ASSERT_TRUE(PumpUntil([&] { return Platform->DeviceLost(); }));
    for (int I = 0; I < 50; ++I)
        Q.Poll();
    EXPECT_TRUE(Q.Connected());
    EXPECT_TRUE(Events.isEmpty());
    EXPECT_FALSE(Q.SendString("x"));

    // A new terminal connects and its first line arrives whole.
    TPty Next;
    Path = Next.Path;
    Q.Disconnect();
    ASSERT_TRUE(Q.Connect());
    Next.Write(">DN=12345\r\n");
    ASSERT_TRUE(PumpUntil([&] { return Events.size() == 1; }));
    EXPECT_EQ(Events[0], ">DN=12345\r\n");
}

TEST_F(PtyDriver, LostDeviceReopensQuietly) {
    QTemporaryDir Dir;
    const QString Link = Dir.filePath("tracker");
    ASSERT_TRUE(QFile::link(Pty.Path, Link));
    Path = Link;
    ASSERT_TRUE(Q.Connect());
    Pty.Write(">GK=55.7");
    ASSERT_TRUE(PumpUntil([&] { return Q.PendingBytes() == 8; }));
    Pty.Close();
    ASSERT_TRUE(PumpUntil([&] { return Platform->DeviceLost(); }));

    // The device comes back under the same path.
    TPty Next;
    ASSERT_TRUE(QFile::remove(Link));
    ASSERT_TRUE(QFile::link(Next.Path, Link));
    ASSERT_TRUE(PumpUntil([&] { return !Platform->DeviceLost(); }));
    EXPECT_EQ(Q.PendingBytes(), 0); // the torn line is not glued to the new stream
    Next.Write(">DN=7\r\n");
    ASSERT_TRUE(PumpUntil([&] { return Events.size() == 1; }));
    EXPECT_EQ(Events[0], ">DN=7\r\n");
    EXPECT_TRUE(Next.Settings().c_cflag & CLOCAL); // settings applied again
}

} // namespace
