// The simulated tracker: its stream and answers, the log replay, and the
// korvel-sim program read through the serial component.
#include "CommDrv.h"
#include "ReplayLog.h"
#include "TestApp.h"
#include "TrackerModel.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The key of a tracker line: ">GS=" from ">GS=9;...", ">GAS=1480;" for the gas
// analyser, ">IO" for every input or output line.
QByteArray KeyOf(const QByteArray& Line) {
    // Built once, on the first call, and reused for each line. A direction letter, one kind letter
    // and a digit from 0 to 7 must stand right before the equals sign, so ">IA3=1" gives ">IO",
    // while ">ISS1=" does not match and keeps its own key.
    static const QRegularExpression InOut("^>[IO][ADFIU123][0-7]=");
    if (InOut.match(QString::fromLatin1(Line)).hasMatch()) return ">IO";
    const qsizetype Eq = Line.indexOf('=');
    // Gas lines share one prefix, so the key runs through the first semicolon: ">GAS=10;5" gives
    // ">GAS=10;". Without a semicolon, indexOf returns -1 and the key is empty.
    if (Line.startsWith(">GAS=")) return Line.left(Line.indexOf(';') + 1);
    return Line.left(Eq + 1);
}

QSet<QByteArray> Keys(const QList<QByteArray>& Lines) {
    QSet<QByteArray> K;
    for (const QByteArray& L : Lines)
        K.insert(KeyOf(L));
    // Repeated keys collapse, so the set tells which families appeared, not how often.
    return K;
}

TEST(TrackerModel, StreamCoversEveryFamilyAndChanges) {
    TTrackerModel M(7);
    // Boot's lines count towards coverage too, and the fuel level is read after it, before the
    // first simulated second.
    QList<QByteArray> All = M.Boot();
    const int FuelAtStart = M.FuelLevel();
    QSet<int> Satellites;
    // Sixty simulated seconds pass without real waiting, which gives families that are not sent
    // every second time to appear.
    for (int S = 0; S < 60; ++S) {
        for (const QByteArray& L : M.NextSecond()) {
            All.append(L);
            // Skips the four characters of ">GS=" and takes the first field, so ">GS=9;0;15" adds
            // 9.
            if (L.startsWith(">GS=")) Satellites.insert(L.mid(4).split(';')[0].toInt());
        }
    }
    for (const QByteArray& L : All) {
        EXPECT_TRUE(L.startsWith('>') && L.endsWith("\r\n")) << L.constData();
        // Together with the ending checked above, a single line feed proves that no list item
        // holds two lines.
        EXPECT_EQ(L.count('\n'), 1) << L.constData();
    }
    const QSet<QByteArray> Seen = Keys(All);
    const char* Expected[] = {">SERV=",   ">GK=",     ">GP=",       ">GS=",      ">GAS=1480;", ">GAS=10;",
                              ">GAS=20;", ">GAS=70;", ">GAS=1520;", ">GAS=340;", ">GAS=960;",  ">GAS=1460;",
                              ">DF=",     ">DN=",     ">PB=",       ">DI=",      ">TW=",       ">LLS=",
                              ">MN=",     ">MO=",     ">MD=",       ">ML=",      ">RW=",       ">MT=",
                              ">CV=",     ">SMS=",    ">MB=",       ">MW=",      ">SA=",       ">SS=",
                              ">DS=",     ">MS=",     ">IO",        ">PIN1=",    ">PIN2=",     ">ISS1=",
                              ">ISS2=",   ">CA=",     ">CB=",       ">CC=",      ">CD=",       ">CE=",
                              ">CF=",     ">CG=",     ">CH=",       ">CI=",      ">CJ=",       ">CK=",
                              ">CL=",     ">CM=",     ">CN=",       ">CO=",      ">CP=",       ">CR=",
                              ">CS=",     ">CQ=",     ">CU=",       ">OWT=",     ">ML3=",      ">ICT="};
    for (const char* K : Expected)
        EXPECT_TRUE(Seen.contains(K)) << K;

    EXPECT_GT(M.FuelLevel(), FuelAtStart + 200); // fuel is being poured in
    EXPECT_EQ(M.GsmStage(), 7);                  // the server link got established
    EXPECT_GE(Satellites.size(), 4);             // satellites come and go
    EXPECT_TRUE(Satellites.contains(0));
}

TEST(TrackerModel, Commands) {
    // Commands go first and must each answer nothing; then Request is sent. Answer is compared as
    // a prefix: ">PB=" accepts any values after it, while an entry ending in "\r\n" pins the whole
    // line.
    struct Case {
        const char* Name;
        QList<QByteArray> Commands;
        QByteArray Request;
        QByteArray Answer;
    };
    const Case Cases[] = {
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
    for (const Case& C : Cases) {
        // A new model for each case keeps writes apart. The ignored SIM write expects the initial
        // ISS1 value, which the earlier "SIM1" case would have replaced in a shared model.
        TTrackerModel M;
        M.Boot();
        for (const QByteArray& Command : C.Commands)
            EXPECT_TRUE(M.Command(Command).isEmpty()) << C.Name;
        const QList<QByteArray> Answer = M.Command(C.Request);
        // A request may answer with several lines, and one match at any position is enough.
        EXPECT_TRUE(std::any_of(Answer.begin(), Answer.end(), [&](const QByteArray& L) {
            return L.startsWith(C.Answer);
        })) << C.Name;
    }
    TTrackerModel M;
    M.Boot();
    EXPECT_TRUE(M.Command(">X 1").isEmpty());
    EXPECT_TRUE(M.Command("junk").isEmpty());
}

TEST(TrackerModel, StreamSwitches) {
    TTrackerModel M;
    M.Boot();
    M.Command(">D 10;0");
    EXPECT_TRUE(M.NextSecond().isEmpty());
    M.Command(">D 10;1");
    M.Command(">D 9;0");
    // Other families may go on here; only ">MS=" must stay away for the twelve seconds.
    for (int S = 0; S < 12; ++S)
        for (const QByteArray& L : M.NextSecond())
            EXPECT_FALSE(L.startsWith(">MS=")) << L.constData();
    M.Command(">D 9;1");
    EXPECT_TRUE(Keys(M.NextSecond()).contains(">MS="));
    // A restart starts the GSM stages again.
    EXPECT_EQ(M.Command(">D 1;0").first(), ">SERV=0\r\n");
    EXPECT_EQ(M.GsmStage(), 0);
}

TEST(TrackerModel, CommandSplitter) {
    TCommandSplitter S;
    // The splitter keeps state between calls: the first command ends at its line feed, and ">I" is
    // held until the next call completes it as ">I 4". Carriage returns and empty lines yield no
    // command.
    EXPECT_EQ(S.Feed("\r>D 10;1\n\r>I"), QList<QByteArray>{">D 10;1"});
    EXPECT_EQ(S.Feed(" 4\n\r\n"), QList<QByteArray>{">I 4"});
    // Had these bytes stayed buffered, the next call would return them glued to the front of ">I
    // 1".
    EXPECT_TRUE(S.Feed(QByteArray(5000, 'x')).isEmpty());
    EXPECT_EQ(S.Feed(">I 1\n"), QList<QByteArray>{">I 1"}); // the runaway junk was dropped
}

TEST(ReplayLog, StampsAndPauses) {
    const QList<TReplayLine> L = ParseReplayLog("07:03:09.042  >GS=1;2\r\n"
                                                "07:03:10.000  >DN=5\r\n"
                                                "no stamp here\r\n"
                                                "07:03:10.000  \r\n"
                                                "23:59:59.900  a\rb\r\n"
                                                "00:00:00.100  >DN=6\r\n"
                                                "\r\n");
    // Seven lines go in and five come out: the one without a stamp and the last, blank one are
    // dropped. The line with a stamp but no text stays, as a bare line ending.
    ASSERT_EQ(L.size(), 5);
    EXPECT_EQ(L[0].DelayMs, 0);
    EXPECT_EQ(L[0].Bytes, ">GS=1;2\r\n");
    // From 09.042 to 10.000 seconds is 958 ms; the pause belongs to the later line.
    EXPECT_EQ(L[1].DelayMs, 958);
    EXPECT_EQ(L[2].Bytes, "\r\n");
    // A carriage return inside a line does not split it.
    EXPECT_EQ(L[3].Bytes, "a\rb\r\n");
    // 100 ms are left before midnight and 100 ms follow it, so the clock's jump back does not give
    // a negative pause.
    EXPECT_EQ(L[4].DelayMs, 200); // over midnight
}

// korvel-sim on a pseudo-terminal, read through the serial component.
class SimProgram : public testing::Test {
  protected:
    // Declared first and so destroyed last: the directory outlives the process whose link lies in
    // it.
    QTemporaryDir Dir;
    QProcess Sim;
    QString Link;
    TCommPortDriver Q;
    QList<QByteArray> Lines;

    void SetUp() override {
        EnsureCoreApp();
        Link = Dir.filePath("tracker");
        Sim.start(KORVEL_SIM_PATH, {"--link", Link, "--seed", "3"});
        ASSERT_TRUE(Sim.waitForStarted());
        ASSERT_TRUE(Sim.waitForReadyRead(5000));
        // The program's first output line names its terminal.
        const QString Pty = QString::fromLocal8Bit(Sim.readLine()).trimmed();
        ASSERT_TRUE(Pty.startsWith("/dev/pts/")) << qPrintable(Pty);
        // The port number is ignored, so every connection goes through the link.
        Q.SetPortPathResolver([this](int) { return Link; });
        Q.SetPortSpeed(br115200);
        // 10 is the line feed, so each packet handed to the callback below ends a line.
        Q.SetEndByte(10);
        Q.OnReceiveData = [this](TCommPortDriver*, const char* Data, int Size) {
            Lines.append(QByteArray(Data, Size));
        };
    }
    void TearDown() override {
        Q.Disconnect();
        Sim.terminate();
        EXPECT_TRUE(Sim.waitForFinished(5000));
        // terminate() sends SIGTERM, which would count as a crash exit if the program did not
        // handle it.
        EXPECT_EQ(Sim.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Sim.exitCode(), 0) << Sim.readAllStandardError().constData();
        EXPECT_FALSE(QFileInfo::exists(Link)); // the link is removed on exit
    }
    // Runs the event loop while waiting, so packets can arrive. It searches all of Lines,
    // including what came before the call, so clear Lines first when only new lines should count.
    bool WaitFor(const QByteArray& Start, int Ms = 3000) {
        return QTest::qWaitFor(
            [&] {
                return std::any_of(Lines.begin(), Lines.end(),
                                   [&](const QByteArray& L) { return L.startsWith(Start); });
            },
            Ms);
    }
};

TEST_F(SimProgram, StreamsAndAnswers) {
    ASSERT_TRUE(Q.Connect()) << qPrintable(Q.LastOpenError().ToolTip());
    QTest::qWait(2000);
    const QSet<QByteArray> Seen = Keys(Lines);
    for (const char* K : {">GS=", ">GK=", ">TW=", ">LLS=", ">MS=", ">IO", ">CH="})
        EXPECT_TRUE(Seen.contains(K)) << K;
    for (const QByteArray& L : Lines)
        EXPECT_TRUE(L.startsWith('>') && L.endsWith("\r\n")) << L.constData();

    // A setting written, then read back.
    Q.SendString("\r>S 6;4321\n");
    Q.SendString("\r>I 4\n");
    EXPECT_TRUE(WaitFor(">PIN1=4321\r\n"));

    // The diagnostic stream stops and resumes.
    Q.SendString("\r>D 10;0\n");
    // Lets lines already under way arrive before the list is cleared; otherwise they would look
    // like a stream that had not stopped.
    QTest::qWait(300);
    Lines.clear();
    QTest::qWait(1300);
    EXPECT_TRUE(Lines.isEmpty()) << Lines.value(0).constData();
    Q.SendString("\r>D 10;1\n");
    EXPECT_TRUE(WaitFor(">GS="));

    // The reader goes away and comes back: the stream is still there.
    Q.Disconnect();
    QTest::qWait(500);
    // Without this, a ">GS=" line from before the disconnect would satisfy the wait below.
    Lines.clear();
    ASSERT_TRUE(Q.Connect());
    EXPECT_TRUE(WaitFor(">GS="));
    EXPECT_TRUE(Lines.first().startsWith('>')) << Lines.first().constData();
}

} // namespace
