// The report document: HTML with its pictures inlined, A4 PDF pages whose text can be
// read back, and files written whole or not at all.

#include "decoder/Decoder.h"
#include "model/PageModel.h"
#include "report/ReportDocument.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

// The application is created on the first call and shared by later ones, since Qt allows one per
// process. QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so
// both are static rather than locals.
QGuiApplication& app() {
    static int argc = 1;
    static char name[] = "report-document-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* a = new QGuiApplication(argc, argv);
    return *a;
}

// Every test starts from the same report: tracker lines go through the decoder into the page
// model, a calibration table is filled by hand, and the snapshot is taken from both.
class ReportDocumentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app();
        // The Russian locale supplies the decimal comma that the HTML test expects in "6,90 В".
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        for (const char* line : {">DI=201;3;14", ">DN=12345", ">MN=352099001761481", ">DS=69623",
                                 ">SA=<img src=x>OK & <b>12</b>", ">GK=55.75123;37.61456", ">PB=6900;3100",
                                 ">LLS=0;12;512;700;25"}) {
            // The named array keeps the bytes alive while receiveData works on the bare pointer.
            const QByteArray block = QByteArray(line) + "\r\n";
            decoder.receiveData(block.constData(), int(block.size()));
        }
        model.takeReading(QStringLiteral("0"), QStringLiteral("Y"), QStringLiteral("512"));
        EXPECT_TRUE(model.choose(1, QStringLiteral("LLS0 (уровень)")));
        // Reading and level are set before addRow, which makes them a row. The second pass gives
        // row 2 with 1024 and 10, the row both the HTML and PDF tests look for.
        for (auto [reading, level] : {std::pair{"512", "0"}, {"1024", "10"}, {"1534", "20"}}) {
            model.showReading(QStringLiteral("LLS0 (уровень)"), QString::fromLatin1(reading));
            model.setLevel(1, QString::fromLatin1(level));
            model.addRow(1);
        }
        model.setComment(1, QStringLiteral("бак 60 л"));
        ReportInfo info;
        info.createdAt = QDateTime(QDate(2024, 12, 14), QTime(13, 45, 7));
        info.programVersion = QStringLiteral("Korvel Diagnost 0.91");
        info.port = QStringLiteral("COM1 (/dev/ttyUSB0)");
        info.comment = QStringLiteral("КАМАЗ А123ВС\nзамена АКБ");
        // Taken last, so that the values, the calibration rows and the comment above are all in
        // it.
        report = buildReportSnapshot(values, &model, info);
    }
    // The default locale is shared by the whole process, so it is put back for tests that run
    // afterwards.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    PageModel values;
    // The decoder is built on a reference to values, so values has to be declared before it.
    Decoder decoder{values};
    CalibrationModel model;
    ReportSnapshot report;
};

TEST_F(ReportDocumentTest, HtmlFileHoldsIdentityTablesEscapedTrackerTextAndItsPicture) {
    const QString html = QString::fromUtf8(reportHtmlFile(report));
    EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    for (const char* text :
         {"Korvel 3", "12345", "352099001761481", "3.14", "COM1 (/dev/ttyUSB0)", "14.12.2024 13:45:07",
          "Korvel Diagnost 0.91", "бак 60 л", "КАМАЗ А123ВС<br>замена АКБ"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(text))) << text;
    // A calibration row, and the value colours named beside the values.
    EXPECT_TRUE(html.contains(QStringLiteral("<td align=\"right\">2</td><td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td align=\"right\">1024</td><td align=\"right\">10</td>")));
    // 6900 from the >PB line is shown in thousandths with two decimals: 6,90.
    EXPECT_TRUE(html.contains(
        QStringLiteral("6,90 В</span> <span style=\"color:#555555; font-size:small\">(красный)")));
    // Tracker text is never markup.
    EXPECT_FALSE(html.contains(QStringLiteral("<img src=x>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>12</b>")));
    // Shows that the text was kept and escaped once; the two checks above would also pass if it
    // had been dropped.
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;img src=x&gt;OK &amp; &lt;b&gt;12&lt;/b&gt;")));
    // One file: the plot inlined, the map link whole.
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"data:image/png;base64,iVBOR")));
    // The coordinates keep their decimal points here despite the Russian locale, and the ampersand
    // is escaped for the attribute.
    EXPECT_TRUE(html.contains(QStringLiteral(
        "https://www.openstreetmap.org/?mlat=55.75123&amp;mlon=37.61456#map=17/55.75123/37.61456")));
}

TEST_F(ReportDocumentTest, PdfIsA4PagesWhoseTextReadsBack) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    ASSERT_FALSE(pdftotext.isEmpty()) << "poppler-utils (scripts/install-deps.sh) is needed";
    QTemporaryDir dir;
    const QString path = dir.filePath("report.pdf");
    // An empty string means success; otherwise the result is not empty.
    ASSERT_EQ(writeReport(path, report), QString());
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString meta = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(meta.contains(QStringLiteral("(A4)"))) << meta.toStdString();
    QProcess text;
    // -layout keeps the cells of a table row side by side, which the row pattern below relies on;
    // the final dash sends the text to standard output.
    text.start(pdftotext, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString body = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* expected : {"Отчёт о проверке трекера", "12345", "352099001761481", "Самотестирование",
                                 "Ok (В работе)", "1024", "бак 60 л", "(красный)", "замена АКБ"})
        EXPECT_TRUE(body.contains(QString::fromUtf8(expected))) << expected << "\n" << body.toStdString();
    // The \S+ stands for the cell between the row number and the reading, whose content is not
    // checked here.
    EXPECT_TRUE(body.contains(QRegularExpression(QStringLiteral("2\\s+\\S+\\s+1024\\s+10"))))
        << "a calibration row, its cells in order";
}

TEST_F(ReportDocumentTest, AFileIsWrittenWholeOrNotAtAll) {
    QTemporaryDir dir;
    // A directory under the target name makes the write fail, and it must still be there
    // afterwards.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.pdf"));
    EXPECT_FALSE(writeReport(dir.filePath("taken.pdf"), report).isEmpty());
    EXPECT_TRUE(QFileInfo(dir.filePath("taken.pdf")).isDir());
    // Missing parent folders are an error; they are not created.
    EXPECT_FALSE(writeReport(dir.filePath("no/such/folder/r.html"), report).isEmpty());
    // The suffix is matched without regard to case, and htm counts as HTML.
    EXPECT_EQ(reportFormatFor(QStringLiteral("a.HTM")), ReportFormat::Html);
    EXPECT_EQ(reportFormatFor(QStringLiteral("a.pdf")), ReportFormat::Pdf);
    const QString html = dir.filePath("r.html");
    ASSERT_EQ(writeReport(html, report), QString());
    QFile f(html);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The closing tag as the very last bytes shows that the end of the document reached the disk.
    EXPECT_TRUE(f.readAll().endsWith("</html>\n"));
}

} // namespace
