// korvel-dump: capture splitting, escaping, and the program run on a file.

#include "tools/dump/DumpFormat.h"
#include "tests/common/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <gtest/gtest.h>

using namespace korvel::dump;

TEST(Dump, SplitsRawLinesAndSavedLogs) {
    const QByteArray capture = "12:00:01.005  >GS=1;2\r\n>DN=7\r\n\n07:03:09.042  \r\n>tail";
    const QList<QByteArray> blocks = splitCapture(capture);
    EXPECT_EQ(blocks, (QList<QByteArray>{">GS=1;2\r\n", ">DN=7\r\n", "\n", "\r\n", ">tail\n"}));
    // Something that only looks a bit like a stamp is kept.
    EXPECT_EQ(splitCapture("12:00:01 >GS=1\n"), QList<QByteArray>{"12:00:01 >GS=1\n"});
}

TEST(Dump, EscapesControlCharactersAndBackslashes) {
    EXPECT_EQ(escape(QString::fromUtf8("a\\b\r\n\tй\x01")), QString::fromUtf8("a\\\\b\\r\\n\\tй\\x01"));
}

class DumpProgram : public ::testing::Test {
protected:
    QByteArray run(const QStringList& args, int* exitCode = nullptr, QByteArray* err = nullptr) {
        QProcess p;
        p.start(KORVEL_DUMP, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (exitCode)
            *exitCode = p.exitCode();
        if (err)
            *err = p.readAllStandardError();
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

TEST_F(DumpProgram, UnreadableFileIsAClearError) {
    int code = 0;
    QByteArray err;
    run({"/nonexistent/capture.log"}, &code, &err);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(err.contains("cannot read '/nonexistent/capture.log'")) << err.toStdString();
}
