// The simulated tracker: its stream and answers, and the korvel-sim program
// (stream, answers, log replay) read through the serial component.
#include "commands/CommandTable.h"
#include "commands/SimFields.h"
#include "serial/SerialPort.h"
#include "tests/serial/test_app.h"
#include "tools/sim/TrackerModel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace korvel;

namespace {

// The key of a tracker line: ">GS=" from ">GS=9;...", ">GAS=1480;" for the gas
// analyser, ">IO" for every input or output line.
QByteArray keyOf(const QByteArray& line) {
    static const QRegularExpression inOut("^>[IO][ADFIU123][0-7]=");
    // Latin-1 turns each byte into one character, so bytes that are not valid UTF-8 cannot upset
    // the match.
    if (inOut.match(QString::fromLatin1(line)).hasMatch()) return ">IO";
    const qsizetype eq = line.indexOf('=');
    if (line.startsWith(">GAS=")) return line.left(line.indexOf(';') + 1);
    // Without an equals sign indexOf() gives -1, so the key is left(0), an empty array that equals
    // none of the expected keys.
    return line.left(eq + 1);
}

QSet<QByteArray> keys(const QList<QByteArray>& lines) {
    QSet<QByteArray> K;
    for (const QByteArray& L : lines)
        K.insert(keyOf(L));
    return K;
}

TEST(TrackerModel, StreamCoversEveryFamilyAndChanges) {
    TrackerModel M(7);
    // The lines sent at start count too, since the check below asks for every family, whenever it
    // is sent.
    QList<QByteArray> all = M.boot();
    const int fuelAtStart = M.fuelLevel();
    QSet<int> satellites;
    // Sixty simulated seconds: the model moves on only when nextSecond() is called, so no real
    // time is spent.
    for (int S = 0; S < 60; ++S) {
        for (const QByteArray& L : M.nextSecond()) {
            all.append(L);
            // mid(4) skips ">GS=" and the first field is the number, so ">GS=9;0;15" adds 9.
            if (L.startsWith(">GS=")) satellites.insert(L.mid(4).split(';')[0].toInt());
        }
    }
    for (const QByteArray& L : all) {
        EXPECT_TRUE(L.startsWith('>') && L.endsWith("\r\n")) << L.constData();
        // Together with the CR LF ending, a single line feed means that each list entry holds
        // exactly one line.
        EXPECT_EQ(L.count('\n'), 1) << L.constData();
    }
    const QSet<QByteArray> seen = keys(all);
    const char* expected[] = {">SERV=",   ">GK=",     ">GP=",       ">GS=",      ">GAS=1480;", ">GAS=10;",
                              ">GAS=20;", ">GAS=70;", ">GAS=1520;", ">GAS=340;", ">GAS=960;",  ">GAS=1460;",
                              ">DF=",     ">DN=",     ">PB=",       ">DI=",      ">TW=",       ">LLS=",
                              ">MN=",     ">MO=",     ">MD=",       ">ML=",      ">RW=",       ">MT=",
                              ">CV=",     ">SMS=",    ">MB=",       ">MW=",      ">SA=",       ">SS=",
                              ">DS=",     ">MS=",     ">IO",        ">PIN1=",    ">PIN2=",     ">ISS1=",
                              ">ISS2=",   ">CA=",     ">CB=",       ">CC=",      ">CD=",       ">CE=",
                              ">CF=",     ">CG=",     ">CH=",       ">CI=",      ">CJ=",       ">CK=",
                              ">CL=",     ">CM=",     ">CN=",       ">CO=",      ">CP=",       ">CR=",
                              ">CS=",     ">CQ=",     ">CU=",       ">OWT=",     ">ML3=",      ">ICT="};
    for (const char* K : expected)
        EXPECT_TRUE(seen.contains(K)) << K;

    EXPECT_GT(M.fuelLevel(), fuelAtStart + 200); // fuel is being poured in
    EXPECT_EQ(M.gsmStage(), 7);                  // the server link got established
    EXPECT_GE(satellites.size(), 4);             // satellites come and go
    // The count must also drop to zero at some point, not just vary.
    EXPECT_TRUE(satellites.contains(0));
}

// Each case first runs its Commands, which must be silent, and then its request, where at least
// one answer line must start with the given text. An answer that ends in CR LF pins the whole
// line; a bare ">PB=" accepts any value.
TEST(TrackerModel, Commands) {
    struct Case {
        const char* name;
        QList<QByteArray> Commands;
        QByteArray request;
        QByteArray answer;
    };
    // The escape \xE8 is one byte of the login and ends at the semicolon; a hex digit straight
    // after it would be read as part of the escape. In the rejected write only two of the three
    // fields are given, so the value from the start must still be there.
    const Case cases[] = {
        {"PIN1", {">S 6;4321"}, ">I 4", ">PIN1=4321\r\n"},
        {"PIN2", {">S 14;0007"}, ">I 4", ">PIN2=0007\r\n"},
        {"SIM1", {">S ISS1 auto;auto;auto"}, ">I 3", ">ISS1=auto;auto;auto\r\n"},
        {"SIM2", {">S ISS2 apn.x;u\xE8;p"}, ">I 9", ">ISS2=apn.x;u\xE8;p\r\n"},
        {"bad SIM write ignored", {">S ISS1 a;b"}, ">I 3", ">ISS1=internet.mts.ru;mts;mts\r\n"},
        {"status", {}, ">I 1", ">PB="},
        {"parameters", {}, ">I 0", ">DI=201;3;14\r\n"},
        {"GSM", {}, ">I 7", ">MS="},
        {"memory cleared", {}, ">D 8;0", ">RW=0;0\r\n"},
        {"settings update", {}, ">D 0;0", ">DF=1;0\r\n"},
        {"firmware update", {}, ">D 2;0", ">DF=0;1\r\n"},
        {"restart", {}, ">D 1;0", ">SERV=0\r\n"},
    };
    for (const Case& C : cases) {
        // A new model for each case, since these commands change its state.
        TrackerModel M;
        M.boot();
        for (const QByteArray& command : C.Commands)
            EXPECT_TRUE(M.command(command).isEmpty()) << C.name;
        const QList<QByteArray> answer = M.command(C.request);
        // One request may give several lines, as ">I 4" answers with both PINs, so the position of
        // the match is left open.
        EXPECT_TRUE(std::any_of(answer.begin(), answer.end(), [&](const QByteArray& L) {
            return L.startsWith(C.answer);
        })) << C.name;
    }
    TrackerModel M;
    M.boot();
    // An unknown command and plain junk are both passed over in silence.
    EXPECT_TRUE(M.command(">X 1").isEmpty());
    EXPECT_TRUE(M.command("junk").isEmpty());
}

TEST(TrackerModel, StreamSwitches) {
    TrackerModel M;
    M.boot();
    // "10" switches the whole stream, while "9" below switches only the ">MS=" lines.
    M.command(">D 10;0");
    EXPECT_TRUE(M.nextSecond().isEmpty());
    M.command(">D 10;1");
    M.command(">D 9;0");
    // Several seconds, so that ">MS=" is shown to be off and not just absent from one of them.
    for (int S = 0; S < 12; ++S)
        for (const QByteArray& L : M.nextSecond())
            EXPECT_FALSE(L.startsWith(">MS=")) << L.constData();
    M.command(">D 9;1");
    EXPECT_TRUE(keys(M.nextSecond()).contains(">MS="));
    // A restart starts the GSM stages again.
    EXPECT_EQ(M.command(">D 1;0").first(), ">SERV=0\r\n");
    // Stage 7 was reached within sixty seconds in the stream test, so 0 here shows that the
    // restart goes back to the beginning.
    EXPECT_EQ(M.gsmStage(), 0);
}

TEST(TrackerModel, CommandSplitter) {
    CommandSplitter S;
    // The unfinished "\r>I" is held back and completed by " 4\n" in the next call. Carriage
    // returns are removed, and the blank line that follows gives no command.
    EXPECT_EQ(S.feed("\r>D 10;1\n\r>I"), QList<QByteArray>{">D 10;1"});
    EXPECT_EQ(S.feed(" 4\n\r\n"), QList<QByteArray>{">I 4"});
    // 5000 bytes without a line feed exceed what the splitter will hold. If they were kept, the
    // next command would come out with all the junk in front of it.
    EXPECT_TRUE(S.feed(QByteArray(5000, 'x')).isEmpty());
    EXPECT_EQ(S.feed(">I 1\n"), QList<QByteArray>{">I 1"}); // the runaway junk was dropped
}

// korvel-sim on a pseudo-terminal, read through the serial component.
class SimProgram : public testing::Test {
  protected:
    QTemporaryDir dir;
    QProcess sim;
    QString link;
    SerialPort Q;
    QList<QByteArray> lines;

    // Starts the simulator, waits for its first output line, which names the pseudo-terminal, and
    // prepares Q without connecting it. Each test connects for itself, so it decides when reading
    // begins.
    void SetUp() override {
        ensureCoreApp();
        link = dir.filePath("tracker");
        sim.start(KORVEL_SIM_PATH, {"--link", link, "--seed", "3"});
        ASSERT_TRUE(sim.waitForStarted());
        ASSERT_TRUE(sim.waitForReadyRead(5000));
        const QString Pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
        ASSERT_TRUE(Pty.startsWith("/dev/pts/")) << qPrintable(Pty);
        // Ignores the port number, so any number opens the link. The link is looked up when
        // connecting, not here.
        Q.setPortPathResolver([this](int) { return link; });
        Q.setPortSpeed(BaudRate::Bps115200);
        Q.setEndByte(10);
        QObject::connect(&Q, &SerialPort::dataReceived,
                         [this](const char* data, int size) { lines.append(QByteArray(data, size)); });
    }
    void TearDown() override {
        // The reader lets go of the terminal before the program is told to stop.
        Q.disconnectPort();
        // On Unix this sends SIGTERM. The program has to catch it and leave with code 0, because a
        // process killed by the signal would be reported as CrashExit.
        sim.terminate();
        EXPECT_TRUE(sim.waitForFinished(5000));
        EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().constData();
        EXPECT_FALSE(QFileInfo::exists(link)); // the link is removed on exit
    }
    // Searches every line since the last clear(), not just new ones, so a test must clear first if
    // an older line could match. qWaitFor() runs the event loop meanwhile, which is how bytes
    // reach Q and then lines.
    bool waitFor(const QByteArray& start, int ms = 3000) {
        return QTest::qWaitFor(
            [&] {
                return std::any_of(lines.begin(), lines.end(),
                                   [&](const QByteArray& L) { return L.startsWith(start); });
            },
            ms);
    }
};

TEST_F(SimProgram, StreamsAndAnswers) {
    ASSERT_TRUE(Q.connectPort()) << qPrintable(Q.lastOpenError().toolTip());
    const char* const streamed[] = {">GS=", ">GK=", ">TW=", ">LLS=", ">MS=", ">IO", ">CH="};
    // Returns as soon as every key has been seen; the 15 seconds are only the upper limit.
    const bool all = QTest::qWaitFor(
        [&] {
            const QSet<QByteArray> seen = keys(lines);
            return std::all_of(std::begin(streamed), std::end(streamed),
                               [&](const char* K) { return seen.contains(K); });
        },
        15000);
    const QSet<QByteArray> seen = keys(lines);
    for (const char* K : streamed)
        EXPECT_TRUE(all && seen.contains(K)) << K;
    for (const QByteArray& L : lines)
        EXPECT_TRUE(L.startsWith('>') && L.endsWith("\r\n")) << L.constData();

    // A setting written, then read back.
    Q.sendString("\r>S 6;4321\n");
    Q.sendString("\r>I 4\n");
    // The write gives no answer of its own. The request sent after it proves that it was applied.
    EXPECT_TRUE(waitFor(">PIN1=4321\r\n"));

    // The diagnostic stream stops and resumes. The answer to a request sent after the stop
    // shows that the stop has been read; then the tracker's own clock (its uptime, answered
    // to ">I 0") runs on for two whole seconds with no line of the stream.
    lines.clear();
    Q.sendString("\r>D 10;0\n");
    Q.sendString("\r>I 9\n");
    ASSERT_TRUE(waitFor(">ISS2=", 10000));
    // Stream lines sent before the stop may have arrived ahead of the answer. This second clear
    // removes them, so whatever comes now was sent after the stop.
    lines.clear();
    // Looks from the newest line back and takes the second field of ">TW=", with trimmed()
    // removing the CR LF when that field is the last. The test i-- > 0 compares before it counts
    // down, so index 0 is still visited and an empty list is fine. -1 means no such line yet.
    const auto uptime = [this]() -> qint64 {
        for (qsizetype i = lines.size(); i-- > 0;)
            if (lines[i].startsWith(">TW=")) return lines[i].split(';').value(1).trimmed().toLongLong();
        return -1;
    };
    const auto askUptime = [&] {
        // Only lines after this index count, so the answer to an earlier request cannot end the
        // wait.
        const qsizetype before = lines.size();
        Q.sendString("\r>I 0\n");
        return QTest::qWaitFor(
            [&] {
                for (qsizetype i = before; i < lines.size(); ++i)
                    if (lines[i].startsWith(">TW=")) return true;
                return false;
            },
            5000);
    };
    // Asked once before the loop, so that stoppedAt is a real uptime and not -1.
    ASSERT_TRUE(askUptime());
    const qint64 stoppedAt = uptime();
    QElapsedTimer asking;
    asking.start();
    // The end is set by the tracker's clock, so a slow machine just asks more often. The 20
    // seconds of real time keep the loop from running for ever if the uptime stands still.
    while (uptime() < stoppedAt + 2 && asking.elapsed() < 20000)
        ASSERT_TRUE(askUptime());
    ASSERT_GE(uptime(), stoppedAt + 2);
    // The families that ">I 0" may answer with. Any other key would be a stream line that came
    // through despite the stop.
    const QSet<QByteArray> answers{">DI=", ">DN=", ">MN=", ">TW=", ">DF="};
    for (const QByteArray& L : lines)
        EXPECT_TRUE(answers.contains(keyOf(L))) << L.constData(); // nothing of the stream
    Q.sendString("\r>D 10;1\n");
    EXPECT_TRUE(waitFor(">GS="));

    // The reader goes away and comes back: the stream is still there.
    Q.disconnectPort();
    // Leaves the terminal without this reader for half a second while the stream goes on.
    QTest::qWait(500);
    lines.clear();
    ASSERT_TRUE(Q.connectPort());
    EXPECT_TRUE(waitFor(">GS="));
    // The first packet after the reconnect must begin at the start of a line, not in the middle of
    // one.
    EXPECT_TRUE(lines.first().startsWith('>')) << lines.first().constData();
}

// The simulator reads what the window sends with the window's own table.
// Every fixed command, given as the exact bytes the window writes (split as the pty
// delivers them), has an effect: an answer in the stream or a changed stream.
TEST(TrackerModel, AnswersEveryFixedCommandOfTheTable) {
    for (const CommandDef& C : commandTable) {
        TrackerModel M;
        M.boot();
        CommandSplitter S;
        const QList<QByteArray> received = S.feed(C.sentBytes().toByteArray());
        // The splitter must find exactly one command in the bytes of each entry, neither a part of
        // one nor two.
        ASSERT_EQ(received.size(), 1) << C.action;
        const QList<QByteArray> answer = M.command(received.first());
        // Through string_view the comparisons below go by text; == on plain C strings would
        // compare pointers.
        const std::string_view a = C.action;
        if (a == "LogOff") {
            EXPECT_FALSE(M.streamOn());
            EXPECT_TRUE(M.nextSecond().isEmpty());
        } else if (a == "LogOn") {
            // The stream already runs after boot(), so it is stopped first; otherwise LogOn could
            // do nothing and still pass.
            M.command(">D 10;0");
            M.command(received.first());
            EXPECT_TRUE(M.streamOn());
        } else if (a == "GSMLogOff" || a == "GSMLogOn") {
            EXPECT_EQ(M.gsmLogOn(), a == "GSMLogOn");
        } else if (a == "SettingsStrAuto" || a == "SettingsStrAuto2") {
            EXPECT_TRUE(answer.isEmpty()); // read back with "Прочитать"
            const QList<QByteArray> back = M.command(a == "SettingsStrAuto" ? ">I 3" : ">I 9");
            // value(0) gives an empty array when there is no answer, so the test fails normally
            // instead of reading out of range.
            EXPECT_EQ(back.value(0),
                      a == "SettingsStrAuto" ? ">ISS1=auto;auto;auto\r\n" : ">ISS2=auto;auto;auto\r\n");
        } else {
            // The rule for every other action, including one added to the table later: it must be
            // answered unless it gets a branch of its own.
            EXPECT_FALSE(answer.isEmpty()) << C.action;
        }
        for (const QByteArray& L : answer)
            EXPECT_TRUE(L.startsWith('>') && L.endsWith("\r\n")) << L.constData();
    }
    // Uses a model of its own for each request, so the keys come from that one command and not
    // from earlier ones.
    const auto answerKeys = [](const char* command) {
        TrackerModel M;
        M.boot();
        return keys(M.command(command));
    };
    EXPECT_TRUE(answerKeys(">I 0").contains(">DI="));
    EXPECT_TRUE(answerKeys(">I 0").contains(">DN="));
    EXPECT_TRUE(answerKeys(">I 1").contains(">DS="));
    EXPECT_TRUE(answerKeys(">I 7").contains(">MS="));
    EXPECT_TRUE(answerKeys(">D 4;1").contains(">GK="));
    EXPECT_TRUE(answerKeys(">D 8;0").contains(">RW="));
    EXPECT_TRUE(answerKeys(">D 3;0").contains(">DF="));
    // Compared as a whole set: ">I 4" may give the two PIN lines and nothing else, while the
    // checks above allow further answers.
    EXPECT_EQ(answerKeys(">I 4"), (QSet<QByteArray>{">PIN1=", ">PIN2="}));
}

// The writes the editors build are applied to the model and read back as written.
TEST(TrackerModel, SimWritesFromTheEditorsReadBack) {
    TrackerModel M;
    M.boot();
    CommandSplitter S;
    // All four writes are joined into one block, so the splitter can separate them only if each
    // carries its own line ending.
    QByteArray sent = pinWriteBytes(Sim::First, u"0042").bytes + pinWriteBytes(Sim::Second, u"9876").bytes +
                      accessWriteBytes(Sim::First, u"apn.korvel", u"логин", u"pa55").bytes +
                      accessWriteBytes(Sim::Second, u"auto", u"auto", u"auto").bytes;
    for (const QByteArray& command : S.feed(sent))
        EXPECT_TRUE(M.command(command).isEmpty()) << command.constData();
    // The PIN is kept as text; as a number 0042 would come back as 42.
    EXPECT_EQ(M.command(">I 4"), (QList<QByteArray>{">PIN1=0042\r\n", ">PIN2=9876\r\n"}));
    // The five Cyrillic letters come back as five single bytes in Windows-1251, not as the ten
    // bytes they take in UTF-8.
    EXPECT_EQ(M.command(">I 3"), QList<QByteArray>{">ISS1=apn.korvel;\xEB\xEE\xE3\xE8\xED;pa55\r\n"});
    EXPECT_EQ(M.command(">I 9"), QList<QByteArray>{">ISS2=auto;auto;auto\r\n"});
    // A complete PIN 2 now shows in the self-test bits 17 and 18.
    const QByteArray selfTest = M.command(">I 1").value(0);
    // Cuts off ">PB=" in front and CR LF behind, six characters in all. Of the 12 in
    // ">PB=393216\r\n" the six digits remain, and 393216 is 131072 + 262144, which is bits 17 and
    // 18.
    const qint64 flags = selfTest.mid(4, selfTest.size() - 6).toLongLong();
    EXPECT_TRUE(flags & (1 << 17));
    EXPECT_TRUE(flags & (1 << 18));
}

TEST_F(SimProgram, AnswersTheBytesOfTheCommandTable) {
    ASSERT_TRUE(Q.connectPort()) << qPrintable(Q.lastOpenError().toolTip());
    lines.clear();
    Q.sendString(findCommand(std::string_view("LogOff"))->sentBytes().toByteArray());
    Q.sendString("\r>I 9\n"); // its answer shows that the stop has been read
    ASSERT_TRUE(waitFor(">ISS2=", 10000));
    // Drops stream lines sent before the stop, so the check at the end sees only what came after
    // it.
    lines.clear();
    Q.sendString(findCommand(std::string_view("UpdateParam"))->sentBytes().toByteArray());
    EXPECT_TRUE(waitFor(">DI=201;3;14\r\n"));
    Q.sendString(findCommand(std::string_view("CoordinatePack"))->sentBytes().toByteArray());
    EXPECT_TRUE(waitFor(">GK="));
    Q.sendString(accessWriteBytes(Sim::Second, u"apn.two", u"user2", u"pass2").bytes);
    Q.sendString(findCommand(std::string_view("SettingsStrRead2"))->sentBytes().toByteArray());
    // The write and the read request travel in order over the same line, so no pause is needed
    // between them.
    EXPECT_TRUE(waitFor(">ISS2=apn.two;user2;pass2\r\n"));
    // Nothing of the diagnostic stream while it is off: only the answers.
    for (const QByteArray& L : lines)
        EXPECT_FALSE(L.startsWith(">LLS=") || L.startsWith(">CH=")) << L.constData();
}

// Replays a file through --replay with --loop and reads it until `done` holds.
QList<QByteArray> replayed(const QByteArray& file,
                           const std::function<bool(const QList<QByteArray>&)>& done) {
    ensureCoreApp();
    QTemporaryDir dir;
    QFile log(dir.filePath("saved.log"));
    if (!log.open(QIODevice::WriteOnly)) return {};
    log.write(file);
    log.close();
    const QString link = dir.filePath("tracker");
    QProcess sim;
    sim.start(KORVEL_SIM_PATH, {"--replay", log.fileName(), "--loop", "--link", link});
    if (!sim.waitForStarted() || !QTest::qWaitFor([&] { return QFileInfo::exists(link); }, 5000)) return {};
    SerialPort Q;
    QList<QByteArray> lines;
    Q.setPortPathResolver([&](int) { return link; });
    Q.setEndByte(10);
    QObject::connect(&Q, &SerialPort::dataReceived,
                     [&](const char* data, int size) { lines.append(QByteArray(data, size)); });
    EXPECT_TRUE(Q.connectPort()) << qPrintable(Q.lastOpenError().toolTip());
    EXPECT_TRUE(QTest::qWaitFor([&] { return done(lines); }, 5000));
    Q.disconnectPort();
    sim.terminate();
    EXPECT_TRUE(sim.waitForFinished(5000));
    return lines;
}

// --replay sends the lines of a saved log, each ended CR LF, at their recorded pauses; a
// line without a stamp follows the one before after 10 ms.
TEST(SimReplay, SendsTheLinesOfASavedLog) {
    // The first line goes out at once, maybe before the reader is there.
    const QList<QByteArray> lines =
        replayed("10:00:00.000  >DN=1\r\n"
                 "10:00:00.700  >DN=2\n"
                 "no stamp\r\n"
                 "10:00:00.750  a\rb\r\n"
                 "10:00:00.800  >DN=3",
                 [](const QList<QByteArray>& got) { return got.contains(">DN=3\r\n"); });
    const qsizetype from = lines.indexOf(">DN=2\r\n");
    ASSERT_GE(from, 0);
    EXPECT_EQ(lines.mid(from, 4), (QList<QByteArray>{">DN=2\r\n", "no stamp\r\n", "a\rb\r\n", ">DN=3\r\n"}));
}

// A capture without stamps is played line by line; a line longer than a packet goes whole,
// and the reader gets it in pieces as from a tracker.
TEST(SimReplay, PlaysRawCapturesAndLongLinesWhole) {
    const QByteArray raw = ">DN=7\r\n>MN=3\r\n";
    QList<QByteArray> lines =
        replayed(raw, [](const QList<QByteArray>& got) { return got.count(">MN=3\r\n") >= 2; });
    const qsizetype from = lines.indexOf(">DN=7\r\n");
    ASSERT_GE(from, 0);
    EXPECT_EQ(lines.mid(from, 3), (QList<QByteArray>{">DN=7\r\n", ">MN=3\r\n", ">DN=7\r\n"}));

    const QByteArray longLine = ">SA=" + QByteArray(5000, 'a');
    const QByteArray line = longLine + "\r\n";
    lines = replayed("10:00:00.000  " + longLine + "\r\n10:00:00.100  >DN=1\r\n",
                     [](const QList<QByteArray>& got) { return got.count(">DN=1\r\n") >= 2; });
    // The pieces of one pass of the long line, between two short lines.
    const qsizetype first = lines.indexOf(">DN=1\r\n");
    ASSERT_GE(first, 0);
    QByteArray joined;
    for (qsizetype i = first + 1; i < lines.size() && lines[i] != ">DN=1\r\n"; ++i)
        joined += lines[i];
    EXPECT_EQ(joined, line);
}

} // namespace
