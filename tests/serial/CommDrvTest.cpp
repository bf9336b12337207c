// The serial component against the scripted port: settings, open/close,
// writes and packet assembly, one timer tick at a time.
#include "CommDrv.h"
#include "ScriptedComm.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using TScript = TScriptedCommPlatform::TScript;

// Runs the serial driver against a scripted platform that records what the driver asks for and
// hands out prepared reads. The script S is shared by the test and the platform: the test queues
// Reads, sets faults and inspects the results through it. Fire plays one timer tick, in which the
// driver takes in bytes, cuts them at the end byte and passes each packet to OnReceiveData, which
// fills Events. Connect has to come first, since a closed port has no tick callback. The last
// tests swap in handlers that close, reconfigure or re-enter the driver from inside the event.
class Driver : public testing::Test {
  protected:
    std::shared_ptr<TScript> S = std::make_shared<TScript>();
    // S is declared first, so it already exists when it is copied into the platform here.
    TCommPortDriver Q{nullptr, std::make_unique<TScriptedCommPlatform>(S)};
    QList<QByteArray> Events;

    void SetUp() override {
        // 10 is the line feed. A new driver starts at -1, which does not cut at all.
        Q.SetEndByte(10);
        Q.OnReceiveData = [this](TCommPortDriver* Sender, const char* Data, int Size) {
            EXPECT_EQ(Sender, &Q);
            // The bytes are copied, because Data is only a pointer into memory the test does not
            // own.
            Events.append(QByteArray(Data, Size));
        };
    }
    // One read's bytes, then one tick; returns the events of that tick.
    QList<QByteArray> Tick(const QByteArray& Read = {}) {
        // An empty Read queues nothing, so Tick() either serves reads queued earlier or plays a
        // tick on a silent line.
        if (!Read.isEmpty()) S->Reads.push_back(Read);
        const qsizetype Before = Events.size();
        S->Fire();
        return Events.mid(Before);
    }
};

TEST(DriverSettings, ConstructionValues) {
    // A local driver is used because the fixture's one already has its end byte and handler
    // changed by SetUp.
    TCommPortDriver Q(nullptr, std::make_unique<TScriptedCommPlatform>());
    EXPECT_EQ(Q.Port(), 2);
    EXPECT_EQ(Q.PortSpeed(), br9600);
    EXPECT_EQ(Q.PortDataBits(), 8);
    EXPECT_EQ(Q.PortStopBits(), sb1BITS);
    EXPECT_EQ(Q.PortParity(), ptNONE);
    EXPECT_EQ(Q.PortHwHandshaking(), hhNONE);
    EXPECT_EQ(Q.PortSwHandshaking(), shNONE);
    EXPECT_EQ(Q.PortInBufSize(), 2048);
    EXPECT_EQ(Q.PortOutBufSize(), 2048);
    EXPECT_EQ(Q.PortPollingDelay(), 0);
    EXPECT_EQ(Q.EndByte(), -1);
    EXPECT_FALSE(Q.OnReceiveData);
    EXPECT_FALSE(Q.Connected());
}

TEST(DriverSettings, SetterClamps) {
    struct Case {
        const char* Name;
        void (*Set)(TCommPortDriver&, int);
        int (*Get)(const TCommPortDriver&);
        int In, Out;
    };
    auto SetEnd = [](TCommPortDriver& Q, int V) { Q.SetEndByte(V); };
    auto GetEnd = [](const TCommPortDriver& Q) { return int(Q.EndByte()); };
    // The cast comes before the clamp, so inputs must fit the setter's type: 256 would arrive as 0
    // and come out as port 1.
    auto SetPort = [](TCommPortDriver& Q, int V) { Q.SetPort(quint8(V)); };
    auto GetPort = [](const TCommPortDriver& Q) { return int(Q.Port()); };
    auto SetBits = [](TCommPortDriver& Q, int V) { Q.SetPortDataBits(quint8(V)); };
    auto GetBits = [](const TCommPortDriver& Q) { return int(Q.PortDataBits()); };
    auto SetIn = [](TCommPortDriver& Q, int V) { Q.SetPortInBufSize(quint16(V)); };
    auto GetIn = [](const TCommPortDriver& Q) { return int(Q.PortInBufSize()); };
    // Values out of range go to the nearest limit: ports to 1..99, data bits to 5..8, the end byte
    // to -1..255. An end byte of 0 is a real byte to cut at, so it must not be confused with -1.
    const Case Cases[] = {
        {"EndByte 300", SetEnd, GetEnd, 300, 255}, {"EndByte -7", SetEnd, GetEnd, -7, -1},
        {"EndByte 0", SetEnd, GetEnd, 0, 0},       {"EndByte 255", SetEnd, GetEnd, 255, 255},
        {"Port 0", SetPort, GetPort, 0, 1},        {"Port 150", SetPort, GetPort, 150, 99},
        {"Port 99", SetPort, GetPort, 99, 99},     {"Port 1", SetPort, GetPort, 1, 1},
        {"DataBits 4", SetBits, GetBits, 4, 5},    {"DataBits 9", SetBits, GetBits, 9, 8},
        {"DataBits 6", SetBits, GetBits, 6, 6},    {"InBufSize 0", SetIn, GetIn, 0, 1},
        {"InBufSize 64", SetIn, GetIn, 64, 64},
    };
    for (const Case& C : Cases) {
        TCommPortDriver Q(nullptr, std::make_unique<TScriptedCommPlatform>());
        C.Set(Q, C.In);
        EXPECT_EQ(C.Get(Q), C.Out) << C.Name;
    }
}

TEST_F(Driver, ConnectAppliesLineSettingsQueuesTimeoutsAndTimer) {
    Q.SetPortSpeed(br115200);
    Q.SetPortParity(ptMARK);
    ASSERT_TRUE(Q.Connect());
    EXPECT_EQ(S->Path, "/dev/ttyS1"); // port 2 without a resolver
    EXPECT_EQ(S->Settings.BitRate, 115200);
    EXPECT_EQ(S->Settings.Parity, ptMARK);
    // A quarter of the input buffer: 2048 / 4 = 512. SettersWhileOpen checks the same ratio with
    // 400 and 100.
    EXPECT_EQ(S->Settings.XonLimit, 512);
    EXPECT_EQ(S->Settings.XoffLimit, 1);
    EXPECT_EQ(S->Settings.XonChar, 0x11);
    EXPECT_EQ(S->Settings.XoffChar, 0x13);
    EXPECT_EQ(S->InQueue, 2048);
    EXPECT_EQ(S->OutQueue, 2048);
    EXPECT_EQ(S->Timeouts.ReadIntervalMs, 1);
    EXPECT_EQ(S->Timeouts.ReadTotalConstantMs, 1);
    EXPECT_EQ(S->Timeouts.WriteTotalConstantMs, 0);
    EXPECT_EQ(S->TimerStarts, 1);
    EXPECT_EQ(S->TimerPeriod, 10); // delay 0 ticks every 10 ms

    // Connect on an open port neither reopens nor restarts anything.
    EXPECT_TRUE(Q.Connect());
    EXPECT_EQ(S->Opens, 1);
    EXPECT_EQ(S->TimerStarts, 1);
}

TEST_F(Driver, SettersWhileOpen) {
    Q.SetPort(5);
    ASSERT_TRUE(Q.Connect());
    // The number is fixed while the port is open, so this call is ignored. The same call is made
    // again after Disconnect, where it takes effect.
    Q.SetPort(7);
    EXPECT_EQ(Q.Port(), 5);

    // Connect has already applied the settings, so the count is taken from here. Each of the five
    // setters must reach the open port at once, with no batching.
    const int Applies = S->Applies;
    Q.SetPortDataBits(7);
    Q.SetPortStopBits(sb2BITS);
    Q.SetPortHwHandshaking(hhRTSCTS);
    Q.SetPortSwHandshaking(shXONXOFF);
    Q.SetPortSpeed(br14400);
    EXPECT_EQ(S->Applies, Applies + 5);
    // The whole structure is compared, so a setter that disturbs another one's field is caught
    // too.
    const TPortLineSettings Expected{14400, 7, ptNONE, sb2BITS, hhRTSCTS, shXONXOFF, 512, 1, 0x11, 0x13};
    EXPECT_EQ(S->Settings, Expected);
    Q.SetPortInBufSize(400);
    EXPECT_EQ(S->Settings.XonLimit, 100);
    EXPECT_EQ(S->InQueue, 400);

    Q.SetPortPollingDelay(0); // unchanged: the timer is left alone
    EXPECT_EQ(S->TimerStarts, 1);
    EXPECT_EQ(S->TimerStops, 0);
    Q.SetPortPollingDelay(25);
    EXPECT_EQ(S->TimerStops, 1);
    EXPECT_EQ(S->TimerStarts, 2);
    EXPECT_EQ(S->TimerPeriod, 25);
    // Periods below 10 ms are raised to 10, so 3 gives the same timer as 0.
    Q.SetPortPollingDelay(3);
    EXPECT_EQ(S->TimerPeriod, 10);

    Q.Disconnect();
    EXPECT_FALSE(Q.Connected());
    // With the callback gone, a tick cannot reach the closed driver.
    EXPECT_FALSE(S->OnTick);
    Q.SetPort(7);
    EXPECT_EQ(Q.Port(), 7);
}

TEST_F(Driver, FailedOpenReportsWhyAndStartsNothing) {
    Q.SetPortPathResolver([](int Port) { return QStringLiteral("/dev/fake%1").arg(Port); });
    Q.SetPort(3);
    // The script fails by path, so this has to match what the resolver makes of port 3.
    S->OpenErrors.insert("/dev/fake3", EACCES);
    EXPECT_FALSE(Q.Connect());
    EXPECT_FALSE(Q.Connected());
    EXPECT_EQ(S->TimerStarts, 0);
    // Line settings are applied only after a successful open.
    EXPECT_EQ(S->Applies, 0);
    EXPECT_EQ(Q.LastOpenError().Code, EACCES);
    EXPECT_EQ(Q.LastOpenError().Path, "/dev/fake3");
    EXPECT_TRUE(Q.LastOpenError().ToolTip().contains("dialout"));
    // Disconnect clears the stored error even though the port never opened.
    Q.Disconnect();
    EXPECT_EQ(Q.LastOpenError().Code, 0);

    // A number the resolver does not know opens nothing.
    Q.SetPortPathResolver([](int) { return QString(); });
    EXPECT_FALSE(Q.Connect());
    EXPECT_EQ(Q.LastOpenError().Code, ENODEV);
    // The one open counted is the refused attempt above. The second Connect stopped at the empty
    // path and did not reach the platform.
    EXPECT_EQ(S->Opens, 1);
}

TEST(DriverErrors, HintsByCause) {
    struct Case {
        int Code;
        const char* HintPart;
    };
    for (const Case& C :
         {Case{EACCES, "dialout"}, Case{EPERM, "dialout"}, Case{EBUSY, "занят"}, Case{EWOULDBLOCK, "занят"},
          Case{ENOENT, "не найдено"}, Case{ENOTTY, "не является"}}) {
        const TPortOpenError E = DescribePortOpenError(C.Code, "/dev/ttyUSB0");
        EXPECT_TRUE(E.Hint.contains(QString::fromUtf8(C.HintPart))) << C.Code;
        EXPECT_TRUE(E.ToolTip().startsWith("/dev/ttyUSB0: " + E.Text)) << C.Code;
        EXPECT_FALSE(E.Text.isEmpty());
    }
    // An error without a known cure gives no hint, and a default object, which stands for no
    // error, gives an empty tool tip.
    EXPECT_TRUE(DescribePortOpenError(EIO, "/x").Hint.isEmpty());
    EXPECT_TRUE(TPortOpenError{}.ToolTip().isEmpty());
}

TEST_F(Driver, Writes) {
    EXPECT_FALSE(Q.SendData("ab", 2)); // closed
    EXPECT_FALSE(Q.SendString("ab"));
    ASSERT_TRUE(Q.Connect());
    // Nothing to send counts as success on an open port, while a negative size below is refused.
    EXPECT_TRUE(Q.SendString(QByteArray()));
    EXPECT_TRUE(S->Written.isEmpty());
    EXPECT_TRUE(Q.SendString("\r>D 10;1\n"));
    EXPECT_EQ(S->Written, QByteArray("\x0D\x3E\x44\x20\x31\x30\x3B\x31\x0A"));
    EXPECT_FALSE(Q.SendData("x", -1));
    // The command is 6 bytes and the port takes 3. A partial write is reported as a failure,
    // although some bytes may already have gone out.
    S->WriteLimit = 3;
    EXPECT_FALSE(Q.SendString("\r>I 1\n")); // short write
}

TEST_F(Driver, DestructionClosesThePort) {
    // The test keeps its own share of the script, so it can still be read once the driver is
    // destroyed.
    auto Script = std::make_shared<TScript>();
    {
        TCommPortDriver Owned(nullptr, std::make_unique<TScriptedCommPlatform>(Script));
        ASSERT_TRUE(Owned.Connect());
    }
    EXPECT_FALSE(Script->Open);
    EXPECT_EQ(Script->Closes, 1);
}

// Packet assembly: each case lists its reads, one per tick, and the events
// each tick must give.
TEST_F(Driver, PacketAssembly) {
    struct Case {
        const char* Name;
        std::vector<QByteArray> Reads;
        std::vector<QList<QByteArray>> Events;
        int Pending;
    };
    // Exactly the default input buffer size, so one Block fills the buffer.
    const QByteArray Block(2048, 'x');
    // A full buffer is delivered even without a line feed, since nothing more would fit. With two
    // blocks in one read, the first tick takes 2048 bytes and delivers them, the second does the
    // same, and the line feed then arrives alone. A full buffer that ends in a line feed gives one
    // event, not an extra empty one.
    const Case Cases[] = {
        {"line over two reads", {">GS=9;0;15", "4;12;271\r\n"}, {{}, {">GS=9;0;154;12;271\r\n"}}, 0},
        {"three lines and a tail", {"a\r\nbb\r\nccc\r\ndd"}, {{"a\r\n", "bb\r\n", "ccc\r\n"}}, 2},
        {"lone line feed", {"\n"}, {{"\n"}}, 0},
        {"CR inside stays", {"a\rb\n"}, {{"a\rb\n"}}, 0},
        {"4096 bytes without a line feed", {Block + Block, "\n"}, {{Block}, {Block}, {"\n"}}, 0},
        {"long line continues", {Block + "yz\n"}, {{Block}, {"yz\n"}}, 0},
        {"full buffer ending in line feed", {Block.left(2047) + "\n"}, {{Block.left(2047) + "\n"}}, 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Reads left over from a failed case would otherwise run into the next one.
        S->Reads.clear();
        ASSERT_TRUE(Q.Connect()); // a fresh connection starts with an empty buffer
        for (const QByteArray& R : C.Reads)
            S->Reads.push_back(R);
        for (const QList<QByteArray>& Expected : C.Events)
            EXPECT_EQ(Tick(), Expected);
        EXPECT_EQ(Q.PendingBytes(), C.Pending);
        Q.Disconnect();
    }
}

TEST_F(Driver, RawModeGivesEachReadWhole) {
    Q.SetEndByte(-1);
    ASSERT_TRUE(Q.Connect());
    EXPECT_EQ(Tick("ab\ncd"), QList<QByteArray>{"ab\ncd"});
    EXPECT_EQ(Tick("e"), QList<QByteArray>{"e"});
    EXPECT_EQ(Tick(), QList<QByteArray>{});
}

TEST_F(Driver, WithoutHandlerBytesAreDropped) {
    auto Handler = std::move(Q.OnReceiveData);
    // A moved-from handler has no defined content, so it is cleared explicitly.
    Q.OnReceiveData = nullptr;
    ASSERT_TRUE(Q.Connect());
    Tick("abc");
    Tick("def");
    // Without a handler the bytes are still read, but not kept: once the handler is back, "g\n"
    // arrives without "abcdef" in front.
    EXPECT_EQ(Q.PendingBytes(), 0);
    EXPECT_TRUE(S->Reads.empty());
    Q.OnReceiveData = Handler;
    EXPECT_EQ(Tick("g\n"), QList<QByteArray>{"g\n"});
}

TEST_F(Driver, FailedReadsKeepThePortOpen) {
    ASSERT_TRUE(Q.Connect());
    // The three ticks below use up the three failures, so the fourth reads normally.
    S->FailReads = 3;
    for (int I = 0; I < 3; ++I)
        Tick();
    EXPECT_TRUE(Q.Connected());
    EXPECT_EQ(Tick("ok\n"), QList<QByteArray>{"ok\n"});
}

TEST_F(Driver, PartialLinesDoNotSurviveAReconnect) {
    ASSERT_TRUE(Q.Connect());
    Tick(">GS=9;0");
    ASSERT_EQ(Q.PendingBytes(), 7);
    Q.Disconnect();
    EXPECT_EQ(Q.PendingBytes(), 7); // kept while closed
    ASSERT_TRUE(Q.Connect());
    // Connect, not Disconnect, empties the buffer. Otherwise this event would begin with
    // ">GS=9;0".
    EXPECT_EQ(Tick(">DN=5\r\n"), QList<QByteArray>{">DN=5\r\n"});

    // Likewise when the port itself re-establishes a lost stream.
    Tick(">GK=55.7");
    S->RestartStream = true;
    EXPECT_EQ(Tick(">DN=6\r\n"), QList<QByteArray>{">DN=6\r\n"});
}

TEST_F(Driver, EndByteChangeKeepsThePendingPacket) {
    ASSERT_TRUE(Q.Connect());
    // Without a line feed all 6 bytes stay pending. The cut at ';' takes "abc;" and leaves "de",
    // which raw mode then joins with "fg".
    Tick("abc;de");
    Q.SetEndByte(';');
    // Cut by the new end byte on the next tick, even with nothing new read.
    EXPECT_EQ(Tick(), QList<QByteArray>{"abc;"});
    Q.SetEndByte(-1);
    EXPECT_EQ(Tick("fg"), QList<QByteArray>{"defg"}); // raw keeps the stream in order
    EXPECT_EQ(Q.PendingBytes(), 0);
}

// What a handler may do from inside the event.
TEST_F(Driver, HandlerClosesThePort) {
    Q.OnReceiveData = [this](TCommPortDriver*, const char* Data, int Size) {
        Events.append(QByteArray(Data, Size));
        Q.Disconnect();
    };
    ASSERT_TRUE(Q.Connect());
    S->Reads.push_back("a\nb\nc\n");
    S->Fire();
    // All three lines came in one read, but closing from the first event stops the delivery of
    // "b\n" and "c\n".
    EXPECT_EQ(Events, QList<QByteArray>{"a\n"});
    EXPECT_FALSE(Q.Connected());
    Q.Poll(); // a late tick on a closed port does nothing
    EXPECT_EQ(Events.size(), 1);
}

TEST_F(Driver, HandlerChangesEndByte) {
    Q.OnReceiveData = [this](TCommPortDriver*, const char* Data, int Size) {
        Events.append(QByteArray(Data, Size));
        Q.SetEndByte(';');
    };
    ASSERT_TRUE(Q.Connect());
    // The end byte is looked up again for each packet. "a\n" is cut at the line feed, then the
    // rest, "b;c\n;d", is cut at ';', which leaves "d" pending.
    EXPECT_EQ(Tick("a\nb;c\n;d"), (QList<QByteArray>{"a\n", "b;", "c\n;"}));
    EXPECT_EQ(Q.PendingBytes(), 1);
}

TEST_F(Driver, HandlerReplacesTheBuffer) {
    Q.OnReceiveData = [this](TCommPortDriver*, const char* Data, int Size) {
        Events.append(QByteArray(Data, Size));
        // Only the first event replaces the buffer, so the later lines can show that the new one
        // works.
        if (Events.size() == 1) Q.SetPortInBufSize(16);
    };
    ASSERT_TRUE(Q.Connect());
    EXPECT_EQ(Tick("a\nb\nc"), QList<QByteArray>{"a\n"}); // the rest went with the old buffer
    EXPECT_EQ(Q.PendingBytes(), 0);
    EXPECT_EQ(Tick("d\ne\n"), (QList<QByteArray>{"d\n", "e\n"}));
}

TEST_F(Driver, HandlerDropsItselfAndReentersThePoll) {
    const QByteArray Tag(64, 't'); // a capture that lives on the heap
    Q.OnReceiveData = [this, Tag](TCommPortDriver*, const char* Data, int Size) {
        Q.OnReceiveData = nullptr; // destroys the stored copy of this handler
        // Bait for the nested Poll: had it been read, PendingBytes at the end would be 4 instead
        // of 2.
        S->Reads.push_back("z\n");
        Q.Poll(); // a nested tick is refused
        // Tag is read after the stored handler is gone, so the call must run on a copy that is
        // still alive. The "t" in the event shows that the capture survived.
        Events.append(QByteArray(Data, Size) + Tag.left(1));
    };
    ASSERT_TRUE(Q.Connect());
    EXPECT_EQ(Tick("a\nb\n"), QList<QByteArray>{"a\nt"});
    EXPECT_EQ(Q.PendingBytes(), 2); // "b\n" waits for a handler
}

} // namespace
