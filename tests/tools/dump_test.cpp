// korvel-dump: escaping, and the program run on a file.

#include "tests/common/TestSupport.h"
#include "tools/dump/DumpFormat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace korvel::dump;

TEST(Dump, EscapesControlCharactersAndBackslashes) {
    EXPECT_EQ(escape(QString::fromUtf8("a\\b\r\n\tй\x01")), QString::fromUtf8("a\\\\b\\r\\n\\tй\\x01"));
}

class DumpProgram : public ::testing::Test {
  protected:
    QByteArray run(const QStringList& args, int* exitCode = nullptr, QByteArray* err = nullptr) {
        QProcess p;
        p.start(KORVEL_DUMP, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (exitCode) *exitCode = p.exitCode();
        if (err) *err = p.readAllStandardError();
        return p.readAllStandardOutput();
    }
};

TEST_F(DumpProgram, PrintsThePageAfterACapture) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("09:15:00.001  >XX=1\r\n>YY=2\r\n");
    file.close();
    int code = -1;
    const QString out = QString::fromUtf8(run({file.fileName(), "--locale", "ru_RU"}, &code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(out.contains("LL_PIN\t14 B\t#808080\t1\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("LL_DI0\t-\t#808080\t1\n"));
    EXPECT_TRUE(out.contains("LL_CV0\t-\t#808080\t0\n")); // closed sensor row
    EXPECT_TRUE(out.contains("L_PSTAT\tНет подключения\t#ff0000\t1\n"));
    EXPECT_TRUE(out.contains("LLS6\t6:\t#808080\t0\n"));
    EXPECT_TRUE(out.endsWith("SB_ML\t0\nSB_PB\t0\n"));

    const QByteArray json = run({file.fileName(), "--json"});
    EXPECT_TRUE(json.contains("\"name\": \"LL_PIN\"")) << json.left(300).toStdString();
}

TEST_F(DumpProgram, ReadsFromASerialDevice) {
    int code = -1;
    QString out;
    {
        korvel::test::SimulatedTracker sim(KORVEL_SIM);
        ASSERT_TRUE(sim.started());
        out = QString::fromUtf8(run({"--device", sim.link(), "--seconds", "2"}, &code));
    }
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(out.contains("L_PSTAT\tOk\t")) << out.left(400).toStdString();
    EXPECT_FALSE(out.contains("LL_GK0\t-\t"));

    QTemporaryDir dir;
    QByteArray err;
    run({"--device", dir.filePath("missing"), "--seconds", "1"}, &code, &err);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(err.contains("cannot open")) << err.toStdString();
}

// The simulator dies while korvel-dump reads it: the page is printed as it stood,
// the loss goes to standard error, and the exit status is 3. Both ways of running
// (plain, and with steps on the whole window) end the same.
TEST_F(DumpProgram, ReportsALinkLostAtTheEnd) {
    for (const QStringList& steps : {QStringList{}, QStringList{"--wait", "0.2"}}) {
        auto sim = std::make_unique<korvel::test::SimulatedTracker>(KORVEL_SIM);
        ASSERT_TRUE(sim->started());
        QProcess dump;
        dump.start(KORVEL_DUMP, QStringList{"--device", sim->link(), "--seconds", "3"} + steps);
        ASSERT_TRUE(dump.waitForStarted());
        // The simulator goes once korvel-dump holds its terminal open.
        const QString terminal = QFileInfo(sim->link()).symLinkTarget();
        const QString fds = QStringLiteral("/proc/%1/fd").arg(dump.processId());
        ASSERT_TRUE(korvel::test::waitFor(
            [&] {
                const QStringList entries =
                    QDir(fds).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
                return std::any_of(entries.begin(), entries.end(), [&](const QString& fd) {
                    return QFileInfo(fds + u'/' + fd).symLinkTarget() == terminal;
                });
            },
            30000));
        sim.reset();
        ASSERT_TRUE(dump.waitForFinished(30000));
        const QString out = QString::fromUtf8(dump.readAllStandardOutput());
        const QString err = QString::fromUtf8(dump.readAllStandardError());
        EXPECT_EQ(dump.exitCode(), 3) << err.toStdString();
        EXPECT_TRUE(err.contains(QRegularExpression("link to '.*' lost at \\d\\d:\\d\\d:\\d\\d: ")))
            << err.toStdString();
        EXPECT_TRUE(out.contains("L_PSTAT\tНет связи\t#ff0000\t")) << out.left(600).toStdString();
        EXPECT_TRUE(out.contains("L_PNUM\tCOM1\t")) << out.left(600).toStdString();
        // Values print in the decoder's colours, not greyed as the window shows them after a loss.
        const QRegularExpression clock("^LL_TW0\t(.*)\t(#[0-9a-f]{6})\t",
                                       QRegularExpression::MultilineOption);
        const QRegularExpressionMatch shown = clock.match(out);
        ASSERT_TRUE(shown.hasMatch()) << out.left(600).toStdString();
        if (shown.captured(1) != "-") {
            EXPECT_EQ(shown.captured(2), "#000000");
        }
    }
}

// Without steps the SIM editors' rules run on every value as in the window: what they refuse
// prints red, and a PIN prints position for position.
TEST_F(DumpProgram, SimEditorValuesPrintInTheColoursOfTheirRules) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(">PIN1=1 3 \r\n>PIN2=4321\r\n>ISS1=internet.mts.ru;mts;****\r\n");
    file.close();
    int code = -1;
    const QString out = QString::fromUtf8(run({file.fileName()}, &code));
    EXPECT_EQ(code, 0);
    for (const char* line : {"LL_SP\t1*3*\t#ff0000\t", "LL_SP2\t4321\t#000000\t",
                             "LL_SS01\tinternet.mts.ru\t#000000\t", "LL_SS21\t****\t#ff0000\t"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(line))) << line << "\n" << out.toStdString();
}

// An endless input: korvel-dump prints values and keeps no log of what it reads, so no
// file it holds grows while it runs (the log view's store grew by gigabytes in seconds).
// Files it opens at a size of their own (caches, a store's first block) do not count.
// Watched until it has read 64 MB, however long that takes on a slow machine.
TEST_F(DumpProgram, AnEndlessInputGrowsNoFile) {
    QProcess dump;
    dump.start(KORVEL_DUMP, {"/dev/zero"});
    ASSERT_TRUE(dump.waitForStarted());
    const QString fds = QStringLiteral("/proc/%1/fd").arg(dump.processId());
    // Bytes the program has read so far (its "rchar").
    const auto bytesRead = [&dump] {
        QFile io(QStringLiteral("/proc/%1/io").arg(dump.processId()));
        if (!io.open(QIODevice::ReadOnly)) return qint64(-1);
        const QByteArray text = io.readAll();
        const qsizetype at = text.indexOf("rchar: ");
        return at < 0 ? qint64(-1) : text.mid(at + 7, text.indexOf('\n', at) - at - 7).toLongLong();
    };
    constexpr qint64 kEnough = 64 << 20;
    QHash<QString, qint64> first; // size when first seen, by descriptor and file
    qint64 grown = 0;
    QElapsedTimer running;
    running.start();
    for (bool more = true; more;) {
        more = bytesRead() < kEnough && running.elapsed() < 60000; // one more look after enough
        for (const QFileInfo& fd :
             QDir(fds).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
            const QString target = fd.symLinkTarget();
            if (target.startsWith("/dev/") || target.startsWith("/proc/")) continue;
            const qint64 size = QFileInfo(fd.filePath()).size();
            const QString key = fd.fileName() + u' ' + target;
            if (!first.contains(key)) first.insert(key, size);
            grown = std::max(grown, size - first.value(key));
        }
        if (more) QThread::msleep(100);
    }
    ASSERT_GE(bytesRead(), kEnough) << "korvel-dump read too little to tell";
    dump.kill();
    dump.waitForFinished();
    EXPECT_LT(grown, 1 << 20);
}

TEST_F(DumpProgram, UnreadableFileIsAClearError) {
    int code = 0;
    QByteArray err;
    run({"/nonexistent/capture.log"}, &code, &err);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(err.contains("cannot read '/nonexistent/capture.log'")) << err.toStdString();
}

// ---- Steps that command the tracker: --send, --send-line, --set.

namespace {

// A pseudo-terminal whose slave korvel-dump opens as --device; the test reads the master.
struct DumpPty {
    int master = -1, slave = -1;
    QString path;
    DumpPty() {
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = QString::fromLatin1(name);
            ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~DumpPty() {
        ::close(master);
        ::close(slave);
    }
    QByteArray read() const {
        QByteArray out;
        char buf[512];
        ssize_t n;
        while ((n = ::read(master, buf, sizeof buf)) > 0)
            out.append(buf, n);
        return out;
    }
};

} // namespace

TEST_F(DumpProgram, SendWritesExactlyTheBytesOfTheAction) {
    DumpPty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    int code = -1;
    QByteArray err;
    run({"--device", pty.path, "--seconds", "0", "--send", "LogOn"}, &code, &err);
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_EQ(pty.read(), QByteArray::fromHex("0D3E442031303B310A"));

    // Steps run in the order given; the command line as typed; an editor typed into.
    run({"--device", pty.path, "--seconds", "0", "--send-line", ">D 4;1", "--set", "LL_SP=1234", "--send",
         "SettingsPinWrite", "--send=UpdateState"},
        &code, &err);
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_EQ(pty.read(), QByteArray("\r>D 4;1\n\r>S 6;1234\n\r>I 1\n"));
}

TEST_F(DumpProgram, DisabledActionIsNotSentAndSaysWhy) {
    DumpPty pty;
    int code = 0;
    QByteArray err;
    run({"--device", pty.path, "--seconds", "0", "--set", "LL_SS11=ab", "--send", "SettingsStrWrite"}, &code,
        &err);
    EXPECT_NE(code, 0);
    const QString message = QString::fromUtf8(err);
    EXPECT_TRUE(message.contains("SettingsStrWrite")) << err.toStdString();
    EXPECT_TRUE(message.contains("Слишком короткая строка")) << err.toStdString();
    EXPECT_TRUE(pty.read().isEmpty());

    // Steps before the refused one have run; none after it.
    run({"--device", pty.path, "--seconds", "0", "--send", "UpdateParam", "--set", "LL_SP=12", "--send",
         "SettingsPinWrite", "--send", "LogOff"},
        &code, &err);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(err.contains("SettingsPinWrite")) << err.toStdString();
    EXPECT_EQ(pty.read(), QByteArray("\r>I 0\n"));
}

// A log keeps the password as its mask; fed back, the mask must not become the password.
TEST_F(DumpProgram, MaskedPasswordFromALogIsNeverWritten) {
    DumpPty pty;
    int code = 0;
    QByteArray err;
    run({"--device", pty.path, "--seconds", "0", "--feed", ">ISS1=internet.mts.ru;mts;****", "--send",
         "SettingsStrWrite"},
        &code, &err);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(QString::fromUtf8(err).contains("Пароль1: Пароль скрыт в журнале — введите заново"))
        << err.toStdString();
    EXPECT_TRUE(pty.read().isEmpty());
    // Typed anew, it goes.
    run({"--device", pty.path, "--seconds", "0", "--feed", ">ISS1=internet.mts.ru;mts;****", "--set",
         "LL_SS21=gdata", "--send", "SettingsStrWrite"},
        &code, &err);
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_EQ(pty.read(), QByteArray("\r>S ISS1 internet.mts.ru;mts;gdata\n"));
}

// Pasted lines would go as several commands; the text is refused whole.
TEST_F(DumpProgram, CommandLineWithALineBreakSendsNothing) {
    DumpPty pty;
    for (const QStringList& steps :
         {QStringList{"--send-line", ">I 1\n>S 6;4321"},
          QStringList{"--set", "SendBox=>I 1\r>S 6;4321", "--send", "DoCommand"}}) {
        int code = 0;
        QByteArray err;
        run(QStringList{"--device", pty.path, "--seconds", "0"} + steps, &code, &err);
        EXPECT_EQ(code, 1) << steps.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(err).contains("Команда не отправлена: Текст содержит перевод строки"))
            << err.toStdString();
        EXPECT_TRUE(pty.read().isEmpty());
    }
}

// A command goes whole or not at all, and the exit status says which: 1 when a command could
// not begin in time (nothing of it written, also when the tracker reads again but the terminal
// cannot be sure to take all of it), 4 when only part of one had gone when the run ended and
// the tracker did not take the rest within a while, 0 when the tracker took it all.
TEST_F(DumpProgram, ExitStatusSaysWhetherACommandWentWhole) {
    const QString line = ">" + QString(4000, u'x');
    const QString huge = ">" + QString(120000, u'y'); // more than a terminal holds, less than an argument may
    struct Case {
        bool fill;        // the terminal is full before the run
        QString sendLine; // what the command line sends
        int readAfterMs;  // when the tracker starts reading; -1 never, during the run
        int status;
        const char* error; // part of standard error
    };
    const QString shortLine = ">" + QString(1000, u'x');
    const Case cases[] = {
        {true, line, -1, 1, "Команда не отправлена: порт не принял данные за отведённое время"},
        {true, line, 500, 1, "Команда не отправлена: порт не принял данные за отведённое время"},
        {false, huge, -1, 4, "part of it reached the tracker"},
        {false, huge, 1500, 0, ""}, // begun in the run, finished after it
        {true, shortLine, 500, 0, ""},
    };
    for (const Case& c : cases) {
        DumpPty pty;
        QByteArray filler;
        if (c.fill) { // until it takes no more, also once the kernel moved what it could
            ::fcntl(pty.slave, F_SETFL, ::fcntl(pty.slave, F_GETFL) | O_NONBLOCK);
            const QByteArray block(512, 'f');
            for (qsizetype before = -1; before != filler.size(); QThread::msleep(20)) {
                before = filler.size();
                for (ssize_t n; (n = ::write(pty.slave, block.constData(), size_t(block.size()))) > 0;)
                    filler += block.left(n);
            }
        }
        QProcess dump;
        dump.start(KORVEL_DUMP, {"--device", pty.path, "--seconds", "0.3", "--send-line", c.sendLine});
        ASSERT_TRUE(dump.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        QByteArray got;
        while (!dump.waitForFinished(10)) {
            ASSERT_LT(clock.elapsed(), 60000);
            if (c.readAfterMs >= 0 && clock.elapsed() >= c.readAfterMs) got += pty.read();
        }
        const QByteArray err = dump.readAllStandardError();
        EXPECT_EQ(dump.exitCode(), c.status) << err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(err).contains(QString::fromUtf8(c.error))) << err.toStdString();
        got += pty.read();
        if (c.status == 0) {
            EXPECT_EQ(got, filler + "\r" + c.sendLine.toLatin1() + "\n");
        } else if (c.status == 1) {
            EXPECT_EQ(got, filler); // nothing of the command
        }
    }
}

// Scripts name the command themselves: nothing asks, the bytes go.
TEST_F(DumpProgram, DestructiveCommandsAreSentWithoutAQuestion) {
    DumpPty pty;
    int code = -1;
    QByteArray err;
    run({"--device", pty.path, "--seconds", "0", "--send", "ClearMemory", "--send", "DeviceRestart"}, &code,
        &err);
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_EQ(pty.read(), QByteArray("\r>D 8;0\n\r>D 1;0\n"));
}

TEST_F(DumpProgram, CommandStepsNeedADeviceAndKnownNames) {
    int code = 0;
    QByteArray err;
    run({"--send", "LogOn"}, &code, &err);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(err.contains("needs --device")) << err.toStdString();
    run({"--send", "NoSuchCommand"}, &code, &err);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(err.contains("not a command")) << err.toStdString();
    run({"--set", "LL_GK0=1"}, &code, &err);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(err.contains("FIELD=TEXT")) << err.toStdString();
}

TEST_F(DumpProgram, FieldsSetByTheDecoderAreChecked) {
    // Without a device: a tracker line fed in fills the editors, whose checks colour them.
    int code = -1;
    const QString out = QString::fromUtf8(
        run({"--feed", ">ISS1=internet;ab;secret", "--set", "LL_SS02=apn;x", "--locale", "C"}, &code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(out.contains("LL_SS01\tinternet\t#000000\t1\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("LL_SS11\tab\t#ff0000\t1\n"));
    EXPECT_TRUE(out.contains("LL_SS02\tapn;x\t#ff0000\t1\n"));
}

TEST_F(DumpProgram, ReadsIdentityAndSelfTestFromTheSimulatedTracker) {
    korvel::test::SimulatedTracker sim(KORVEL_SIM);
    ASSERT_TRUE(sim.started());
    int code = -1;
    QByteArray err;
    // The README's example: stream off, then identity and self-test on request.
    const QString out =
        QString::fromUtf8(run({"--device", sim.link(), "--send", "LogOff", "--wait", "0.5", "--send",
                               "UpdateParam", "--send", "UpdateState", "--seconds", "1"},
                              &code, &err));
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_TRUE(out.contains("LL_DN\t100234\t")) << out.left(600).toStdString();
    EXPECT_TRUE(out.contains("LL_MN\t861234050123457\t"));
    EXPECT_FALSE(out.contains("LL_DS0\t-\t")); // self-test shown
}
