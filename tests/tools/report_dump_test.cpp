// korvel-dump's --trend and --report: a saved log's values with their recorded stamps, in
// order; reports of a capture and of a device run, written without a display.

#include "tests/common/RunProgram.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

// A file that can't be opened reads as empty, so a missing output shows up as a failed check on
// its content.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Checks for the UTF-8 byte order mark, then cuts off its three bytes before decoding. The last
// line's CRLF would leave an empty string at the end, which SkipEmptyParts drops. For a missing
// file the check fails and the list is empty.
QStringList csvLines(const QString& path) {
    const QByteArray bytes = readAll(path);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << path.toStdString();
    return QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// GoogleTest makes a new fixture for each test, so each has an empty folder of its own, removed
// afterwards.
class ReportDump : public ::testing::Test {
  protected:
    // Returns the full path. The file is closed when f goes out of scope, so its content is on
    // disk before a program is started on it.
    QString write(const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // The locale is fixed so that the expected decimal commas and Russian texts don't depend on
    // the machine's settings.
    test::Outcome dump(QStringList args) {
        args << QStringLiteral("--locale") << QStringLiteral("ru_RU");
        return test::runWithoutDisplay(QStringLiteral(KORVEL_DUMP), args);
    }
    QTemporaryDir dir;
};

TEST_F(ReportDump, TrendOfASavedLogGivesEveryValueWithItsStampInOrder) {
    const QString log = write("supply.log",
                              "23:59:58.100  >PB=12695;3951\r\n"
                              "23:59:58.600  >GS=9;42.5;152;12;271\r\n"
                              "23:59:59.100  >PB=12695;3951\r\n" // the same value again is a row of its own
                              ">PB=11000;3950\r\n"               // no stamp: the line before's
                              "00:00:00.050  >PB=6900;3100\r\n"  // after midnight
                              "00:00:01.000  >PB=;\r\n"          // not a number: shown as 0,00 В
                              "00:00:02.000  >SERV=0\r\n"
                              "00:00:02.500  >PB=12000;4000\r\n");
    const QString pb0 = dir.filePath("pb0.csv"), gs0 = dir.filePath("gs0.csv"),
                  hdop = dir.filePath("hdop.csv");
    // One run writes three files, each --trend naming its own field and output.
    const test::Outcome run =
        dump({log, "--trend", "LL_PB0=" + pb0, "--trend", "LL_GS0=" + gs0, "--trend", "LL_GS3=" + hdop});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // Values are as shown on screen, not as received: 12695 becomes 12,7 and 11000 becomes 11
    // without a trailing zero. The row for 11000 repeats the stamp 23:59:59.100, and the GS and
    // SERV lines add no row here.
    EXPECT_EQ(csvLines(pb0),
              (QStringList{"время;значение", "23:59:58.100;12,7", "23:59:59.100;12,7", "23:59:59.100;11",
                           "00:00:00.050;6,9", "00:00:01.000;0", "00:00:02.500;12"}));
    EXPECT_EQ(csvLines(gs0), (QStringList{"время;значение", "23:59:58.600;9"}));
    // The fourth number of the GS line, 12, is in tenths and comes out as 1,2.
    EXPECT_EQ(csvLines(hdop), (QStringList{"время;значение", "23:59:58.600;1,2"}));
}

TEST_F(ReportDump, BadTrendFieldsAreRefusedAndNothingIsLeftHalfWritten) {
    const QString log = write("a.log", "10:00:00.000  >PB=12695;3951\r\n");
    // Three ways to be wrong: a field that exists but has no values over time, an unknown name,
    // and a field without a file.
    for (const QString& bad :
         {QStringLiteral("LL_DN=x.csv"), QStringLiteral("NOPE=x.csv"), QStringLiteral("LL_PB0")}) {
        const test::Outcome run = dump({log, "--trend", bad});
        EXPECT_EQ(run.code, 2) << bad.toStdString();
        EXPECT_TRUE(run.err.contains("--trend")) << run.err.toStdString();
    }
    // A file that cannot be made: an error exit, and no file.
    const test::Outcome run = dump({log, "--trend", "LL_PB0=" + dir.filePath("no/such/folder/x.csv")});
    // Only failure is asked for here, not the code 2 that a bad argument gives.
    EXPECT_NE(run.code, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("no/such/folder/x.csv")));
}

TEST_F(ReportDump, ReportsOfACaptureHoldIdentityAndTables) {
    // The same option is given twice with different file endings, and one run must write both an
    // HTML and a PDF report.
    const QString html = dir.filePath("r.html"), pdf = dir.filePath("r.pdf");
    const test::Outcome run = dump({QStringLiteral(SOURCE_DIR "/docs/captures/identity-gsm-navigation.log"),
                                    "--report", html, "--report", pdf, "--report-comment", "КАМАЗ А123ВС"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QString text = QString::fromUtf8(readAll(html));
    // The surrounding tags make a value match whole, so 12345 can't be found inside a longer
    // number. The link's ampersand is expected in its escaped HTML form.
    for (const char* expected :
         {">Korvel 3</span>", ">12345</span>", ">352099001761481</span>", "КАМАЗ А123ВС",
          "Спутники:</td><td><span style=\"color:#000000\">9</span></td>", "identity-gsm-navigation.log",
          "mlat=55.75123&amp;mlon=37.61456"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    ASSERT_TRUE(readAll(pdf).startsWith("%PDF-"));
    // An empty result means the tool is not on the PATH; the test then fails rather than passing
    // with the PDF's text unread.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    ASSERT_FALSE(pdftotext.isEmpty()) << "poppler-utils (scripts/install-deps.sh) is needed";
    QProcess p;
    // Text inside a PDF is usually compressed, so the raw bytes can't be searched; "-" sends the
    // extracted text to standard output.
    p.start(pdftotext, {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString body = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* expected : {"12345", "352099001761481", "Самотестирование", "КАМАЗ А123ВС"})
        EXPECT_TRUE(body.contains(QString::fromUtf8(expected))) << expected;
}

TEST_F(ReportDump, ReportAndTrendOfADeviceRun) {
    // The simulator stays in scope to the end of the test, so its link is there for the whole dump
    // run.
    test::SimulatedTracker sim(QStringLiteral(KORVEL_SIM));
    ASSERT_TRUE(sim.started());
    const QString html = dir.filePath("sim.html"), csv = dir.filePath("sim.csv");
    // A device has no end of file as a saved log has, so the run is given a length of 3 seconds.
    const test::Outcome run =
        dump({"--device", sim.link(), "--seconds", "3", "--report", html, "--trend", "LL_PB0=" + csv});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QString text = QString::fromUtf8(readAll(html));
    EXPECT_TRUE(text.contains(sim.link())) << "the report names the device";
    EXPECT_TRUE(text.contains(QStringLiteral("Внешнее питание:")));
    const QStringList rows = csvLines(csv);
    // The title line and at least one value; rows[1] is read next, so the test must stop here if
    // it is missing.
    ASSERT_GE(rows.size(), 2);
    // Stamps and values differ from run to run, so only the form is checked: "10:05:03.500;12,7"
    // and "10:05:03.500;12" both match, a decimal point does not.
    EXPECT_TRUE(rows[1].contains(
        QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d;\\d+(,\\d+)?$"))))
        << rows[1].toStdString();
}

} // namespace
