// korvel-dump's calibration steps as a calibration stand runs them: separate runs of the
// program sharing one user data folder, a reset by the tracker in the middle, the table
// brought back from the journal by a later run, with the tracker it was captured from,
// and written to a file (text or CSV).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class CalibrationDump : public ::testing::Test {
  protected:
    QByteArray run(const QStringList& args, int* exitCode, QByteArray* err = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(KORVEL_DUMP, QStringList{"--locale", "ru_RU"} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        *exitCode = p.exitCode();
        if (err) *err = p.readAllStandardError();
        return p.readAllStandardOutput();
    }
    // The calibration field lines of the output (they follow the page's own lines).
    static QStringList calibrationLines(const QByteArray& out) {
        const QStringList all = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
        const qsizetype start = all.indexOf(QRegularExpression("TarSources\t.*"));
        return start < 0 ? QStringList() : all.mid(start);
    }

    QTemporaryDir home;
};

TEST_F(CalibrationDump, ATableSurvivesAResetAndTheNextRunWithItsTracker) {
    int code = -1;
    QByteArray err;
    const QByteArray first = run({"--feed",    ">DN=12 34/56",
                                  "--feed",    ">LLS=0;1;512;700;20",
                                  "--choose",  "1=LLS0 (уровень)",
                                  "--level",   "1=0",
                                  "--add",     "1",
                                  "--feed",    ">LLS=0;1;1024;720;20",
                                  "--level",   "1=1x0",
                                  "--add",     "1",
                                  "--feed",    ">LLS=0;1;1534;740;20",
                                  "--level",   "1=20",
                                  "--add",     "1",
                                  "--delete",  "1=1",
                                  "--comment", "1=бак 60 л",
                                  "--level",   "1=3"},
                                 &code, &err);
    ASSERT_EQ(code, 0) << err.toStdString();
    QStringList lines = calibrationLines(first);
    ASSERT_GE(lines.size(), 8) << first.right(400).toStdString();
    EXPECT_EQ(lines[0], "TarSources\tLLS0 (уровень)|LLS0 (частота)");
    EXPECT_EQ(lines[1], "cmbDat1\tLLS0 (уровень)");
    EXPECT_EQ(lines[3], "pd13\t"); // emptied by the last row, no reading since
    EXPECT_EQ(lines[4], "pd14\t3");
    EXPECT_TRUE(
        QRegularExpression("^TarRow1\\.1\t1\\|\\d\\d:\\d\\d:\\d\\d\\|1024\\|10$").match(lines[5]).hasMatch())
        << lines[5].toStdString();
    EXPECT_TRUE(lines[6].endsWith("|1534|20"));
    EXPECT_EQ(lines[7], "TarId1\t12 34/56");

    // The tracker reports service state 0: the page is reset without a question. This
    // table was begun before any tracker reported its identifier.
    const QByteArray reset = run({"--feed", ">LLS=0;1;512;700;20", "--choose", "1=LLS0 (уровень)", "--level",
                                  "1=5", "--add", "1", "--feed", ">SERV=0"},
                                 &code, &err);
    ASSERT_EQ(code, 0) << err.toStdString();
    lines = calibrationLines(reset);
    EXPECT_EQ(lines.value(0), "TarSources\t");
    EXPECT_EQ(lines.value(1), "cmbDat1\tвыбрать");
    EXPECT_FALSE(lines.join('\n').contains("TarRow"));

    // The next run, with another tracker connected, brings the newest kept table of the
    // sensor back (the one-row table of the second run) and writes it: its tracker is
    // unknown, so the file says "-", not the tracker connected now.
    const QString file = home.filePath("lls0.txt");
    const QByteArray restored =
        run({"--feed", ">DN=777", "--restore", "1=LLS0 (уровень)", "--export", "1=" + file}, &code, &err);
    ASSERT_EQ(code, 0) << err.toStdString();
    lines = calibrationLines(restored);
    EXPECT_EQ(lines.value(1), "cmbDat1\tвыбрать"); // written: the column starts over
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    QStringDecoder decoder("windows-1251");
    const QStringList text = QString(decoder.decode(bytes)).split("\r\n");
    EXPECT_EQ(text.value(0), "ID устройства: -");
    EXPECT_TRUE(QRegularExpression("^Дата и время: \\d\\d\\.\\d\\d\\.\\d{4}( \\d\\d:\\d\\d:\\d\\d)?$")
                    .match(text.value(1))
                    .hasMatch())
        << text.value(1).toStdString();
    EXPECT_EQ(text.value(4), "        Датчик: LLS0 (уровень)        |");
    EXPECT_TRUE(text.value(8).endsWith("|    512   |     5    |")) << text.value(8).toStdString();
    EXPECT_EQ(text.value(9), QString(39, '-'));
    EXPECT_EQ(text.value(11), "Комментарии: ");

    // The older table is still kept, with the tracker it was captured from.
    const QByteArray older = run({"--feed", ">DN=777", "--restore", "2=LLS0 (уровень)"}, &code, &err);
    ASSERT_EQ(code, 0) << err.toStdString();
    EXPECT_TRUE(calibrationLines(older).contains("TarId2\t12 34/56")) << older.right(400).toStdString();
    // Written as CSV: the rows, then its tracker, the date and the comment.
    const QString csv = home.filePath("first.csv");
    run({"--feed", ">DN=777", "--restore", "2=LLS0 (уровень)", "--export", "2=" + csv}, &code, &err);
    ASSERT_EQ(code, 0) << err.toStdString();
    QFile c(csv);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    const QByteArray csvBytes = c.readAll();
    EXPECT_TRUE(csvBytes.startsWith("\xEF\xBB\xBF"));
    const QStringList rows = QString::fromUtf8(csvBytes.mid(3)).split("\r\n");
    ASSERT_EQ(rows.size(), 9) << rows.join('|').toStdString();
    EXPECT_EQ(rows[0], "№;Время;Значение;Уровень");
    EXPECT_TRUE(QRegularExpression("^1;\\d\\d:\\d\\d:\\d\\d;1024;10$").match(rows[1]).hasMatch())
        << rows[1].toStdString();
    EXPECT_TRUE(rows[2].endsWith(";1534;20"));
    EXPECT_EQ(rows[3], "");
    EXPECT_EQ(rows[4], "ID устройства;12 34/56");
    EXPECT_TRUE(rows[5].startsWith("Дата и время;")) << rows[5].toStdString();
    EXPECT_EQ(rows[6], "Датчик;LLS0 (уровень)");
    EXPECT_EQ(rows[7], "Комментарий;бак 60 л");
    EXPECT_EQ(rows[8], "");

    // Both written, no kept table is left.
    run({"--restore", "1=LLS0 (уровень)"}, &code, &err);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.contains("no kept table")) << err.toStdString();
}

// korvel-dump keeps its drafts where the window does, and finds those an earlier version
// kept in its own folder, named with its version.
TEST_F(CalibrationDump, DraftsAreTheWindowsAndSurviveAnUpgrade) {
    int code = -1;
    QByteArray err;
    run({"--feed", ">LLS=0;1;512;700;20", "--choose", "1=LLS0 (уровень)", "--level", "1=5", "--add", "1"},
        &code, &err);
    ASSERT_EQ(code, 0) << err.toStdString();
    const QString current = home.filePath("data/Korvel/Korvel Diagnost");
    EXPECT_FALSE(QDir(current + "/calibration-drafts").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home.filePath("data/Unknown Organization")));

    ASSERT_TRUE(QDir().rename(current, home.filePath("data/Korvel/Korvel Diagnost 0.91")));
    const QString file = home.filePath("restored.txt");
    run({"--restore", "1=LLS0 (уровень)", "--export", "1=" + file}, &code, &err);
    ASSERT_EQ(code, 0) << err.toStdString();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(QFileInfo::exists(home.filePath("data/Korvel/Korvel Diagnost 0.91")));
}

TEST_F(CalibrationDump, StepErrorsNameTheReason) {
    struct Case {
        QStringList args;
        const char* reason;
    };
    const Case cases[] = {
        {{"--choose", "1=IN9 (аналоговый)"}, "does not offer"},
        {{"--choose", "5=LLS0 (уровень)"}, "column must be 1 to 4"},
        {{"--level", "2=10"}, "has no source chosen"},
        {{"--feed", ">LLS=0;1;512;700;20", "--choose", "1=LLS0 (уровень)", "--add", "1"}, "no level typed"},
        {{"--feed", ">LLS=0;1;512;700;20", "--choose", "1=LLS0 (уровень)", "--level", "1=1", "--add", "1",
          "--export", "1=/nonexistent-folder/t.txt"},
         "/nonexistent-folder/t.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        int code = -1;
        QByteArray err;
        run(c.args, &code, &err);
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(err.contains(c.reason)) << err.toStdString();
    }
}

} // namespace
