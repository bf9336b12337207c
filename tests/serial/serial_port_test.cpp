// The serial component against the scripted port: settings, open/close,
// writes and packet assembly, one readiness signal at a time.
#include "serial/ScriptedComm.h"
#include "serial/SerialPort.h"
#include "tests/serial/test_app.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace korvel;

namespace {

using Script = ScriptedCommPlatform::Script;

// The test holds one shared_ptr to the script and the platform inside port holds the other, so a
// test can queue reads, inject faults and read counters while the port owns its platform. Nothing
// arrives by itself: a test pushes bytes to S->reads, S->fire() stands for the readiness signal,
// and the port answers through dataReceived, which fills events.
class Driver : public testing::Test {
  protected:
    std::shared_ptr<Script> S = std::make_shared<Script>();
    SerialPort port{nullptr, std::make_unique<ScriptedCommPlatform>(S)};
    QList<QByteArray> events;
    QMetaObject::Connection receiver;

    // Replaces the test's receiver with body.
    template <typename F> void receiveWith(F body) {
        // Disconnecting first keeps a single receiver; with two, each packet would be recorded
        // twice. It does no harm when the old connection is already gone, as in
        // WithoutHandlerBytesAreDropped.
        QObject::disconnect(receiver);
        receiver = QObject::connect(&port, &SerialPort::dataReceived, body);
    }

    void SetUp() override {
        // Line feed as end byte, because a new port starts with -1, where reads are not split into
        // packets.
        port.setEndByte(10);
        receiver = QObject::connect(&port, &SerialPort::dataReceived, [this](const char* data, int size) {
            // The size constructor copies the bytes, so the recorded event stays valid after the
            // port reuses its buffer.
            events.append(QByteArray(data, size));
        });
    }
    // One read's bytes, then one readiness signal; returns the events it gave.
    QList<QByteArray> tick(const QByteArray& read = {}) {
        // An empty argument queues nothing, so tick() fires on whatever the test has queued
        // itself, or on no data at all.
        if (!read.isEmpty()) S->reads.push_back(read);
        // Only events appended from here on are returned. This works because the signal reaches
        // the receiver inside fire(), before the next line runs.
        const qsizetype before = events.size();
        S->fire();
        return events.mid(before);
    }
};

TEST(DriverSettings, ConstructionValues) {
    SerialPort port(nullptr, std::make_unique<ScriptedCommPlatform>());
    EXPECT_EQ(port.port(), 2);
    EXPECT_EQ(port.portSpeed(), BaudRate::Bps9600);
    EXPECT_EQ(port.portDataBits(), 8);
    EXPECT_EQ(port.portStopBits(), StopBits::One);
    EXPECT_EQ(port.portParity(), Parity::None);
    EXPECT_EQ(port.portHwHandshaking(), HwHandshaking::None);
    EXPECT_EQ(port.portSwHandshaking(), SwHandshaking::None);
    EXPECT_EQ(port.portInBufSize(), 2048);
    EXPECT_EQ(port.portPollingDelay(), 0);
    // -1 is the value for no end byte; 0 to 255 are real bytes, and 0 is among them.
    EXPECT_EQ(port.endByte(), -1);
    EXPECT_FALSE(port.isConnected());
}

TEST(DriverSettings, SetterClamps) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, and passing values as int
        // lets one table cover setters of different types.
        void (*set)(SerialPort&, int);
        int (*get)(const SerialPort&);
        int in, out;
    };
    auto setEnd = [](SerialPort& port, int v) { port.setEndByte(v); };
    auto getEnd = [](const SerialPort& port) { return int(port.endByte()); };
    // The cast runs before the setter's clamp, so a case must fit in quint8 to reach it unchanged:
    // 150 does and is clamped to 99, while 300 would arrive as 44. setEndByte takes the int
    // itself, so 300 and -7 do reach its clamp.
    auto setPort = [](SerialPort& port, int v) { port.setPort(quint8(v)); };
    auto getPort = [](const SerialPort& port) { return int(port.port()); };
    auto setBits = [](SerialPort& port, int v) { port.setPortDataBits(quint8(v)); };
    auto getBits = [](const SerialPort& port) { return int(port.portDataBits()); };
    auto setIn = [](SerialPort& port, int v) { port.setPortInBufSize(quint16(v)); };
    auto getIn = [](const SerialPort& port) { return int(port.portInBufSize()); };
    const Case cases[] = {
        {"EndByte 300", setEnd, getEnd, 300, 255}, {"EndByte -7", setEnd, getEnd, -7, -1},
        {"EndByte 0", setEnd, getEnd, 0, 0},       {"EndByte 255", setEnd, getEnd, 255, 255},
        {"Port 0", setPort, getPort, 0, 1},        {"Port 150", setPort, getPort, 150, 99},
        {"Port 99", setPort, getPort, 99, 99},     {"Port 1", setPort, getPort, 1, 1},
        {"DataBits 4", setBits, getBits, 4, 5},    {"DataBits 9", setBits, getBits, 9, 8},
        {"DataBits 6", setBits, getBits, 6, 6},    {"InBufSize 0", setIn, getIn, 0, 1},
        {"InBufSize 64", setIn, getIn, 64, 64},
    };
    for (const Case& C : cases) {
        // A new port for each case, so that a value left by one case cannot make the next one
        // pass.
        SerialPort port(nullptr, std::make_unique<ScriptedCommPlatform>());
        C.set(port, C.in);
        EXPECT_EQ(C.get(port), C.out) << C.name;
    }
}

TEST_F(Driver, ConnectAppliesLineSettingsAndWatches) {
    port.setPortSpeed(BaudRate::Bps115200);
    port.setPortParity(Parity::Mark);
    ASSERT_TRUE(port.connectPort());
    // The device names count from 0 and the port numbers from 1, so number 2 gives ttyS1.
    EXPECT_EQ(S->path, "/dev/ttyS1"); // port 2 without a resolver
    EXPECT_EQ(S->settings.bitRate, 115200);
    EXPECT_EQ(S->settings.parity, Parity::Mark);
    // The flow control characters are filled in even though software handshaking is still None
    // here.
    EXPECT_EQ(S->settings.xonChar, 0x11);
    EXPECT_EQ(S->settings.xoffChar, 0x13);
    EXPECT_EQ(S->watchStarts, 1);
    EXPECT_EQ(S->watchPeriod, 10); // a polling platform would tick every 10 ms with delay 0

    // Connect on an open port neither reopens nor restarts anything.
    EXPECT_TRUE(port.connectPort());
    EXPECT_EQ(S->opens, 1);
    EXPECT_EQ(S->watchStarts, 1);
}

TEST_F(Driver, SettersWhileOpen) {
    port.setPort(5);
    ASSERT_TRUE(port.connectPort());
    // The number is fixed while the port is open: the call is ignored and 5 stays, rather than
    // being kept for the next connection.
    port.setPort(7);
    EXPECT_EQ(port.port(), 5);

    // Connecting has its own effect on this counter, so only the difference from here is checked.
    const int applies = S->applies;
    port.setPortDataBits(7);
    port.setPortStopBits(StopBits::Two);
    port.setPortHwHandshaking(HwHandshaking::RtsCts);
    port.setPortSwHandshaking(SwHandshaking::XonXoff);
    port.setPortSpeed(BaudRate::Bps14400);
    // Each setter applies the settings at once instead of waiting for a reconnect, so five calls
    // give five applies.
    EXPECT_EQ(S->applies, applies + 5);
    // Parity was never set and must still be None: a single change sends the whole set and must
    // not reset the other fields.
    const LineSettings expected{
        14400, 7, Parity::None, StopBits::Two, HwHandshaking::RtsCts, SwHandshaking::XonXoff, 0x11, 0x13};
    EXPECT_EQ(S->settings, expected);

    port.setPortPollingDelay(0); // unchanged: the watch is left alone
    EXPECT_EQ(S->watchStarts, 1);
    EXPECT_EQ(S->watchStops, 0);
    // A new delay takes effect by stopping the watch and starting it again, hence one stop and a
    // second start.
    port.setPortPollingDelay(25);
    EXPECT_EQ(S->watchStops, 1);
    EXPECT_EQ(S->watchStarts, 2);
    EXPECT_EQ(S->watchPeriod, 25);
    // The watch period has a floor of 10 ms: 25 passes through, while 3 is raised to 10 just as 0
    // was on connecting.
    port.setPortPollingDelay(3);
    EXPECT_EQ(S->watchPeriod, 10);

    port.disconnectPort();
    EXPECT_FALSE(port.isConnected());
    // Closing also removes the callback from the script, so a later readiness signal has nothing
    // to call.
    EXPECT_FALSE(S->onReady);
    port.setPort(7);
    EXPECT_EQ(port.port(), 7);
}

TEST_F(Driver, FailedOpenReportsWhyAndStartsNothing) {
    port.setPortPathResolver([](int number) { return QStringLiteral("/dev/fake%1").arg(number); });
    port.setPort(3);
    // The key must match what the resolver builds for number 3, or the scripted open would
    // succeed.
    S->openErrors.insert("/dev/fake3", EACCES);
    EXPECT_FALSE(port.connectPort());
    EXPECT_FALSE(port.isConnected());
    // The error must end the connect before the line settings and the watch, as neither makes
    // sense without an open device.
    EXPECT_EQ(S->watchStarts, 0);
    EXPECT_EQ(S->applies, 0);
    EXPECT_EQ(port.lastOpenError().code, EACCES);
    EXPECT_EQ(port.lastOpenError().path, "/dev/fake3");
    EXPECT_TRUE(port.lastOpenError().toolTip().contains("dialout"));
    // Disconnecting clears the stored error even though the port never opened.
    port.disconnectPort();
    EXPECT_EQ(port.lastOpenError().code, 0);

    // A number the resolver does not know opens nothing.
    port.setPortPathResolver([](int) { return QString(); });
    EXPECT_FALSE(port.connectPort());
    EXPECT_EQ(port.lastOpenError().code, ENODEV);
    // The one open counted is the refused attempt on /dev/fake3; the empty path is turned into
    // ENODEV before the platform is asked.
    EXPECT_EQ(S->opens, 1);
}

TEST(DriverErrors, HintsByCause) {
    struct Case {
        int code;
        const char* hintPart;
    };
    for (const Case& C :
         {Case{EACCES, "dialout"}, Case{EPERM, "dialout"}, Case{EBUSY, "занят"}, Case{EWOULDBLOCK, "занят"},
          Case{ENOENT, "не найдено"}, Case{ENOTTY, "не является"}}) {
        const PortOpenError E = describePortOpenError(C.code, "/dev/ttyUSB0");
        // The expected parts include Cyrillic text, so they are decoded as UTF-8 before the
        // comparison.
        EXPECT_TRUE(E.hint.contains(QString::fromUtf8(C.hintPart))) << C.code;
        EXPECT_TRUE(E.toolTip().startsWith("/dev/ttyUSB0: " + E.text)) << C.code;
        EXPECT_FALSE(E.text.isEmpty());
    }
    // A code without special advice gives an empty hint, and an error that was never set gives an
    // empty tooltip.
    EXPECT_TRUE(describePortOpenError(EIO, "/x").hint.isEmpty());
    EXPECT_TRUE(PortOpenError{}.toolTip().isEmpty());
}

TEST_F(Driver, Writes) {
    EXPECT_FALSE(port.sendData("ab", 2)); // closed
    EXPECT_FALSE(port.sendString("ab"));
    ASSERT_TRUE(port.connectPort());
    EXPECT_TRUE(port.sendString(QByteArray()));
    EXPECT_TRUE(S->written.isEmpty());
    EXPECT_TRUE(port.sendString("\r>D 10;1\n"));
    EXPECT_EQ(S->written, QByteArray("\x0D\x3E\x44\x20\x31\x30\x3B\x31\x0A"));
    EXPECT_FALSE(port.sendData("x", -1));
}

// A write goes whole or not at all: it begins only when the port takes all of it, after the
// writes before it, and a begun one is finished; the caller never waits on the port.
TEST_F(Driver, WritesGoWholeOrNotAtAll) {
    ensureCoreApp();
    QList<std::pair<quint64, WriteStage>> moved;
    QObject::connect(&port, &SerialPort::writeProgress, [&](quint64 id, WriteStage stage, int) {
        moved.append({id, stage});
    });
    ASSERT_TRUE(port.connectPort());

    // The port takes three bytes: the write has begun, and the rest goes when it is writable.
    S->writeLimit = 3;
    const SerialPort::WriteTicket first = port.queueWrite("\r>I 1\n");
    EXPECT_EQ(first.stage, WriteStage::Sending);
    EXPECT_EQ(port.writeInProgress(), (std::pair<qint64, qint64>{3, 6}));
    // A second write waits behind it, even though the port has room for it.
    const SerialPort::WriteTicket second = port.queueWrite("\r>I 0\n");
    EXPECT_EQ(second.stage, WriteStage::Waiting);
    S->writeLimit = -1;
    S->fireWritable();
    EXPECT_EQ(S->written, "\r>I 1\n\r>I 0\n");
    EXPECT_EQ(moved, (QList<std::pair<quint64, WriteStage>>{{first.id, WriteStage::Sent},
                                                            {second.id, WriteStage::Sent}}));
    EXPECT_EQ(port.queuedWrites(), 0);

    // Room for part of it only, with bytes still queued: not begun, nothing written.
    S->written.clear();
    moved.clear();
    S->space = {true, 4, false};
    EXPECT_EQ(port.queueWrite("\r>D 10;1\n").stage, WriteStage::Waiting);
    EXPECT_TRUE(S->written.isEmpty());
    // The queue emptied: a write longer than the room now begins (it cannot fit otherwise).
    S->space = {true, 4, true};
    ASSERT_TRUE(runEventsUntil([&] { return !moved.isEmpty(); }));
    EXPECT_EQ(moved.last().second, WriteStage::Sent);
    EXPECT_EQ(S->written, "\r>D 10;1\n");

    // A port that takes nothing: the write is dropped unwritten when its time is up, and
    // the thread runs on meanwhile (a timer keeps firing).
    S->written.clear();
    moved.clear();
    S->space = {false, 0, false};
    const SerialPort::WriteTicket stuck = port.queueWrite("\r>I 7\n");
    EXPECT_EQ(stuck.stage, WriteStage::Waiting);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    ASSERT_TRUE(runEventsUntil([&] { return !moved.isEmpty(); }, 5000));
    EXPECT_EQ(moved, (QList<std::pair<quint64, WriteStage>>{{stuck.id, WriteStage::NotSent}}));
    EXPECT_GT(ticks, 1);
    EXPECT_TRUE(S->written.isEmpty());

    // Closing the port: a begun write is finished first, one behind it is not sent.
    moved.clear();
    S->written.clear();
    S->space = {};
    S->writeLimit = 2;
    const quint64 finished = port.queueWrite("\r>I 1\n").id;
    const quint64 dropped = port.queueWrite("\r>I 0\n").id;
    port.disconnectPort();
    EXPECT_EQ(moved, (QList<std::pair<quint64, WriteStage>>{{finished, WriteStage::Sent},
                                                            {dropped, WriteStage::NotSent}}));
    EXPECT_EQ(S->written, "\r>I 1\n");
    EXPECT_EQ(port.queueWrite("x").stage, WriteStage::NotSent);

    // A port that stops taking bytes mid-write: the begun write is cut at close.
    ASSERT_TRUE(port.connectPort());
    moved.clear();
    const quint64 cut = port.queueWrite("\r>I 1\n").id;
    S->writeLimit = 0;
    port.disconnectPort();
    EXPECT_EQ(moved, (QList<std::pair<quint64, WriteStage>>{{cut, WriteStage::Cut}}));
}

TEST_F(Driver, DestructionClosesThePort) {
    // A script of its own, because the fixture's belongs to the fixture's port. This shared_ptr
    // outlives the inner scope, so the state can still be read after the port is gone.
    auto script = std::make_shared<Script>();
    {
        SerialPort owned(nullptr, std::make_unique<ScriptedCommPlatform>(script));
        ASSERT_TRUE(owned.connectPort());
    }
    EXPECT_FALSE(script->open);
    EXPECT_EQ(script->closes, 1);
}

// Packet assembly: each case lists its reads, one per tick, and the events
// each tick must give.
TEST_F(Driver, PacketAssembly) {
    struct Case {
        const char* name;
        std::vector<QByteArray> reads;
        std::vector<QList<QByteArray>> events;
        // Bytes still waiting in the port for their end byte after the last tick, such as the 2 of
        // "dd".
        int pending;
    };
    // Exactly the default input buffer size, so one block fills the buffer to the last byte.
    const QByteArray block(2048, 'x');
    // A full buffer is passed on even without an end byte, as otherwise nothing more could be
    // read. For 4096 bytes the first tick takes and delivers 2048, the second the other 2048. With
    // 2047 bytes plus a line feed the buffer is full and the packet complete at once, and that
    // must give one event, not two.
    const Case cases[] = {
        {"line over two reads", {">GS=9;0;15", "4;12;271\r\n"}, {{}, {">GS=9;0;154;12;271\r\n"}}, 0},
        {"three lines and a tail", {"a\r\nbb\r\nccc\r\ndd"}, {{"a\r\n", "bb\r\n", "ccc\r\n"}}, 2},
        {"lone line feed", {"\n"}, {{"\n"}}, 0},
        {"CR inside stays", {"a\rb\n"}, {{"a\rb\n"}}, 0},
        {"4096 bytes without a line feed", {block + block, "\n"}, {{block}, {block}, {"\n"}}, 0},
        {"long line continues", {block + "yz\n"}, {{block}, {"yz\n"}}, 0},
        {"full buffer ending in line feed", {block.left(2047) + "\n"}, {{block.left(2047) + "\n"}}, 0},
    };
    for (const Case& C : cases) {
        SCOPED_TRACE(C.name);
        // Reads left over from a failed case would otherwise run into this one.
        S->reads.clear();
        ASSERT_TRUE(port.connectPort()); // a fresh connection starts with an empty buffer
        for (const QByteArray& R : C.reads)
            S->reads.push_back(R);
        // The ticks follow the expected events, not the reads: "long line continues" has one read
        // of 2051 bytes that needs two ticks.
        for (const QList<QByteArray>& expected : C.events)
            EXPECT_EQ(tick(), expected);
        EXPECT_EQ(port.pendingBytes(), C.pending);
        port.disconnectPort();
    }
}

TEST_F(Driver, RawModeGivesEachReadWhole) {
    port.setEndByte(-1);
    ASSERT_TRUE(port.connectPort());
    EXPECT_EQ(tick("ab\ncd"), QList<QByteArray>{"ab\ncd"});
    EXPECT_EQ(tick("e"), QList<QByteArray>{"e"});
    // A signal with nothing to read must not produce an empty event.
    EXPECT_EQ(tick(), QList<QByteArray>{});
}

TEST_F(Driver, WithoutHandlerBytesAreDropped) {
    QObject::disconnect(receiver);
    ASSERT_TRUE(port.connectPort());
    tick("abc");
    tick("def");
    // Without a receiver the port still drains the platform but keeps nothing. If it did, the
    // later "g\n" would arrive as "abcdefg\n".
    EXPECT_EQ(port.pendingBytes(), 0);
    EXPECT_TRUE(S->reads.empty());
    receiveWith([this](const char* data, int size) { events.append(QByteArray(data, size)); });
    EXPECT_EQ(tick("g\n"), QList<QByteArray>{"g\n"});
}

// A receiving object that is destroyed receives no more: bytes are dropped as without one.
TEST_F(Driver, AReceiverThatIsDestroyedIsNoReceiver) {
    QObject::disconnect(receiver);
    auto context = std::make_unique<QObject>();
    QObject::connect(&port, &SerialPort::dataReceived, context.get(),
                     [this](const char* data, int size) { events.append(QByteArray(data, size)); });
    ASSERT_TRUE(port.connectPort());
    EXPECT_EQ(tick("a\n"), QList<QByteArray>{"a\n"});
    // Qt drops a connection when its context object is destroyed, so the port has no receiver from
    // here on.
    context.reset();
    tick("bc");
    EXPECT_EQ(port.pendingBytes(), 0);
    EXPECT_TRUE(S->reads.empty());
    EXPECT_EQ(events, QList<QByteArray>{"a\n"});
}

TEST_F(Driver, FailedReadsKeepThePortOpen) {
    ASSERT_TRUE(port.connectPort());
    // The next three reads fail, one per tick of the loop, so the fourth tick is the first to get
    // data.
    S->failReads = 3;
    for (int I = 0; I < 3; ++I)
        tick();
    EXPECT_TRUE(port.isConnected());
    EXPECT_EQ(tick("ok\n"), QList<QByteArray>{"ok\n"});
}

TEST_F(Driver, PartialLinesDoNotSurviveAReconnect) {
    ASSERT_TRUE(port.connectPort());
    tick(">GS=9;0");
    ASSERT_EQ(port.pendingBytes(), 7);
    port.disconnectPort();
    EXPECT_EQ(port.pendingBytes(), 7); // kept while closed
    ASSERT_TRUE(port.connectPort());
    // The buffer is emptied on connecting, not on closing. Otherwise this packet would begin with
    // the old ">GS=9;0".
    EXPECT_EQ(tick(">DN=5\r\n"), QList<QByteArray>{">DN=5\r\n"});

    // Likewise when the port itself re-establishes a lost stream.
    tick(">GK=55.7");
    S->restartStream = true;
    EXPECT_EQ(tick(">DN=6\r\n"), QList<QByteArray>{">DN=6\r\n"});
}

// Packets already buffered when the end byte changes must not wait for the
// next byte from the port: on a quiet line that could be for ever.
TEST_F(Driver, BufferedPacketsAreCutWithoutNewBytes) {
    // The port leaves the cut of buffered bytes to the event loop, which needs an application
    // object; processEvents() then runs it.
    ensureCoreApp();
    ASSERT_TRUE(port.connectPort());
    tick("abc;de");
    port.setEndByte(';');
    QCoreApplication::processEvents();
    EXPECT_EQ(events, QList<QByteArray>{"abc;"});

    // A handler that switches to raw mode leaves the rest for a poll of its own.
    port.setEndByte(10);
    receiveWith([this](const char* data, int size) {
        events.append(QByteArray(data, size));
        port.setEndByte(-1);
    });
    events.clear();
    tick("x\ny\nz");
    // "de" was left over from the first half of the test, so the packet is "de" plus "x\n". The
    // switch to raw mode stops the cutting there, and "y\nz" comes whole from the event loop.
    EXPECT_EQ(events, QList<QByteArray>{"dex\n"});
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (QList<QByteArray>{"dex\n", "y\nz"}));
}

TEST_F(Driver, EndByteChangeKeepsThePendingPacket) {
    ASSERT_TRUE(port.connectPort());
    tick("abc;de");
    port.setEndByte(';');
    // Cut by the new end byte on the next tick, even with nothing new read.
    EXPECT_EQ(tick(), QList<QByteArray>{"abc;"});
    port.setEndByte(-1);
    // Cutting "abc;" left "de" in the buffer. Raw mode delivers it together with the new bytes,
    // not after them or as an event of its own.
    EXPECT_EQ(tick("fg"), QList<QByteArray>{"defg"}); // raw keeps the stream in order
    EXPECT_EQ(port.pendingBytes(), 0);
}

// What a handler may do from inside the event.
TEST_F(Driver, HandlerClosesThePort) {
    receiveWith([this](const char* data, int size) {
        events.append(QByteArray(data, size));
        port.disconnectPort();
    });
    ASSERT_TRUE(port.connectPort());
    S->reads.push_back("a\nb\nc\n");
    S->fire();
    // All three lines came in one read, yet the port must look again after each event and stop
    // once the handler has closed it.
    EXPECT_EQ(events, QList<QByteArray>{"a\n"});
    EXPECT_FALSE(port.isConnected());
    port.poll(); // a late signal on a closed port does nothing
    EXPECT_EQ(events.size(), 1);
}

TEST_F(Driver, HandlerChangesEndByte) {
    receiveWith([this](const char* data, int size) {
        events.append(QByteArray(data, size));
        port.setEndByte(';');
    });
    ASSERT_TRUE(port.connectPort());
    // The new end byte counts from the next cut within the same poll: "a\n" ends at the line feed,
    // then "b;" and "c\n;" at semicolons, with the line feed now ordinary data. Only "d" stays
    // behind.
    EXPECT_EQ(tick("a\nb;c\n;d"), (QList<QByteArray>{"a\n", "b;", "c\n;"}));
    EXPECT_EQ(port.pendingBytes(), 1);
}

TEST_F(Driver, HandlerReplacesTheBuffer) {
    receiveWith([this](const char* data, int size) {
        events.append(QByteArray(data, size));
        // Only the first event resizes. Doing it on each one would also throw away "e\n" in the
        // second tick.
        if (events.size() == 1) port.setPortInBufSize(16);
    });
    ASSERT_TRUE(port.connectPort());
    EXPECT_EQ(tick("a\nb\nc"), QList<QByteArray>{"a\n"}); // the rest went with the old buffer
    EXPECT_EQ(port.pendingBytes(), 0);
    EXPECT_EQ(tick("d\ne\n"), (QList<QByteArray>{"d\n", "e\n"}));
}

TEST_F(Driver, HandlerDropsItselfAndReentersThePoll) {
    const QByteArray tag(64, 't'); // a capture that lives on the heap
    receiveWith([this, tag](const char* data, int size) {
        QObject::disconnect(receiver); // the receiver goes while it runs
        S->reads.push_back("z\n");
        port.poll(); // a nested poll is refused
        // Using the captured tag after the disconnect shows that the running handler and its
        // captures stay alive until it returns.
        events.append(QByteArray(data, size) + tag.left(1));
    });
    ASSERT_TRUE(port.connectPort());
    EXPECT_EQ(tick("a\nb\n"), QList<QByteArray>{"a\nt"});
    // Bytes read while a receiver existed are kept when it vanishes during the poll, unlike bytes
    // that arrive with no receiver at all, which are dropped.
    EXPECT_EQ(port.pendingBytes(), 2); // "b\n" waits for a handler
}

} // namespace
