// The calibration file: cells, lines, bytes, the proposed name, and writing that never
// leaves a damaged file.

#include "calibration/CalibrationExport.h"
#include "tests/common/Permissions.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace korvel;
using korvel::test::FileSizeLimit;
using korvel::test::readAll;
using korvel::test::writeFile;

namespace {

// Passed explicitly to the calls under test, so the expected date order and decimal separator do
// not depend on the machine that runs them.
const QLocale russian(QLocale::Russian, QLocale::Russia);
// Later than the three readings of the example, so the save time in the header cannot be confused
// with a row's time. The single-digit second shows the zero padding: 7 becomes "07".
const QDateTime savedAt(QDate(2025, 12, 14), QTime(13, 45, 7));

// The literals here are UTF-8 while the text form of the file is Windows-1251, so expected text
// goes through this before bytes are compared. A character the code page lacks fails the test here
// and not as a puzzling byte difference.
QByteArray windows1251(const QString& text) {
    QStringEncoder encoder("windows-1251");
    // The type must be named: encode() returns a lazy object that does the work on conversion to
    // QByteArray. With auto, hasError() would be asked before anything was encoded.
    QByteArray bytes = encoder.encode(text);
    EXPECT_FALSE(encoder.hasError());
    return bytes;
}

// Column 1 follows the level of level-sensor row 0 and records the three rows of the
// example file, the clock giving each reading its time.
struct ExampleColumn {
    CalibrationModel model;
    QDateTime now = savedAt;

    explicit ExampleColumn(const QString& deviceId = "123456") {
        model.setLocale(russian);
        // The lambda holds this object's address and reads now at each call, so changing now moves
        // the model's clock. The struct therefore has to stay where it was constructed.
        model.setClock([this] { return now; });
        model.setDeviceId(deviceId);
        // This 0 never becomes a row: rows come from addRow(), and the expected file begins with
        // 512.
        model.takeReading("0", "Y", "0");
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(model.choose(1, "LLS0 (уровень)"));
        reading(QTime(13, 40, 2), "512", "0");
        reading(QTime(13, 42, 10), "1024", "10");
        reading(QTime(13, 44, 55), "1534", "20");
        model.setComment(1, "бак 60 л");
    }
    // The clock is moved before the model takes the reading, otherwise the row would carry the
    // previous time. setTime() changes only the time of day, so the date stays that of savedAt.
    // addRow() gives the new row's number, 1 for the first, hence the check for a positive result.
    void reading(QTime at, const QString& value, const QString& level) {
        now.setTime(at);
        model.takeReading("0", "Y", value);
        EXPECT_TRUE(model.setLevel(1, level));
        EXPECT_GT(model.addRow(1), 0);
    }
};

// The four columns are 6, 11, 11 and 11 characters wide with their bars, 39 together, which is
// also the width of the sensor cell. In that cell 22 characters of text leave 16 of the 38 before
// the bar, 8 on each side. Lines end in CR LF, the last one included.
const char* const exampleFile = "ID устройства: 123456\r\n"
                                "Дата и время: 14.12.2025 13:45:07\r\n"
                                "\r\n"
                                "---------------------------------------\r\n"
                                "        Датчик: LLS0 (уровень)        |\r\n"
                                "---------------------------------------\r\n"
                                "  №  |   Время  | Значение |  Уровень |\r\n"
                                "---------------------------------------\r\n"
                                "  1  | 13:40:02 |    512   |     0    |\r\n"
                                "  2  | 13:42:10 |   1024   |    10    |\r\n"
                                "  3  | 13:44:55 |   1534   |    20    |\r\n"
                                "---------------------------------------\r\n"
                                "\r\n"
                                "Комментарии: бак 60 л\r\n";

} // namespace

// The width includes the closing bar, so a cell of 11 holds 10 characters. Longer text loses its
// end, shorter text is centred: "512" leaves 7 spaces, 4 to the left and 3 to the right, while "№"
// in a cell of 6 leaves 4, 2 on each side.
TEST(CalibrationCells, DatToStr) {
    struct Case {
        QString text;
        int width;
        QString cell;
    };
    const Case cases[] = {
        {"1234567890", 11, "1234567890|"},  // 10 characters: written in full
        {"12345678901", 11, "1234567890|"}, // 11: the last one is dropped
        {"123456789012", 11, "1234567890|"},
        {"512", 11, "    512   |"}, // odd spare room: one space more on the left
        {"1024", 11, "   1024   |"},
        {"№", 6, "  №  |"},
        {"123456", 6, "12345|"},
        {"", 6, "     |"},
        {"Датчик: LLS0 (уровень)", 39, "        Датчик: LLS0 (уровень)        |"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(padCell(c.text, c.width), c.cell) << c.text.toStdString();
        // Holds for cut, padded and empty text alike; one cell of another size would shift every
        // bar after it in the line.
        EXPECT_EQ(padCell(c.text, c.width).size(), c.width);
    }
}

TEST(CalibrationFile, TheExampleByteForByte) {
    ExampleColumn column;
    const CalibrationTable table = calibrationTableOf(column.model, 1);
    QStringList refused;
    EXPECT_EQ(encodeCalibrationFile(table, savedAt, russian, &refused),
              windows1251(QString::fromUtf8(exampleFile)));
    EXPECT_TRUE(refused.isEmpty());

    QTemporaryDir dir;
    // The name is built before the save, while the column still has its source; afterwards
    // selection(1) no longer names the sensor.
    const QString path =
        dir.filePath(proposedCalibrationFileName("123456", column.model.selection(1), savedAt.date()));
    EXPECT_EQ(QFileInfo(path).fileName(), "123456_LLS0(уровень)_14-12-25.txt");
    const ExportResult result = saveCalibrationTable(column.model, 1, path, savedAt, russian);
    ASSERT_TRUE(result.ok) << result.message().toStdString();
    EXPECT_EQ(readAll(path), windows1251(QString::fromUtf8(exampleFile)));
    // A successful export returns the column to "выбрать".
    EXPECT_EQ(column.model.selection(1), "выбрать");
    EXPECT_TRUE(column.model.rows(1).isEmpty());
}

TEST(CalibrationFile, DeletedRowsEmptyCommentAndNoIdYet) {
    ExampleColumn column("-");
    // The row index counts from 0, so this deletes the 1024 reading. The rows left are numbered
    // anew: the one of 13:44:55 was 3 and is written as 2.
    ASSERT_TRUE(column.model.deleteRow(1, 1));
    column.model.setComment(1, "");
    const QStringList lines = calibrationFileLines(calibrationTableOf(column.model, 1), savedAt, russian);
    // The example has 14 lines, one less without the deleted row. Fatal, because the checks below
    // index up to 12. The lines come without their CR LF.
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines[0], "ID устройства: -");
    EXPECT_EQ(lines[8], "  1  | 13:40:02 |    512   |     0    |");
    EXPECT_EQ(lines[9], "  2  | 13:44:55 |   1534   |    20    |");
    EXPECT_EQ(lines[12], "Комментарии: ");
}

TEST(CalibrationFile, LongTextsAreCut) {
    // The sensor text with its label is 41 characters and the cell holds 38, so "fgh" is lost. The
    // row number is cut in the same way, 1234567 to 12345, so a cut number still looks like a
    // valid one.
    CalibrationTable table{
        "1", "LLS0 (уровень) 0123456789abcdefgh", "", {{1234567, "12345678901", "x", "", true}}};
    const QStringList lines = calibrationFileLines(table, savedAt, russian);
    EXPECT_EQ(lines[4], "Датчик: LLS0 (уровень) 0123456789abcde|");
    EXPECT_EQ(lines[8], "12345|1234567890|     x    |          |");
}

TEST(CalibrationFile, DateLineFollowsTheLocaleAndLeavesOutMidnight) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(calibrationLongTimeFormat(russian), "HH:mm:ss");
    EXPECT_EQ(calibrationLongTimeFormat(us), "h:mm:ss AP");
    EXPECT_EQ(calibrationDateTimeText(savedAt, russian), "14.12.2025 13:45:07");
    EXPECT_EQ(calibrationDateTimeText(savedAt, us), "12/14/25 1:45:07 PM");
    // Only exactly 00:00:00 drops the time; one second later it is written in full, with its
    // leading zeros.
    EXPECT_EQ(calibrationDateTimeText(QDateTime(QDate(2025, 12, 14), QTime(0, 0)), russian), "14.12.2025");
    EXPECT_EQ(calibrationDateTimeText(QDateTime(QDate(2025, 12, 14), QTime(0, 0, 1)), russian),
              "14.12.2025 00:00:01");
}

TEST(CalibrationFile, ProposedNameStaysInTheChosenFolder) {
    const QDate date(2025, 12, 14);
    struct Case {
        QString id, sensor, name;
    };
    // Spaces are dropped, slashes, backslashes and control characters become "-", then leading
    // dots and dashes are stripped: "../../etc/x" turns into "..-..-etc-x" and then "etc-x". An ID
    // of "-" leaves nothing before the underscore. For the long IDs the limit is 255 bytes and the
    // tail from "_LLS0" to ".txt" takes 34, its seven Cyrillic letters counting double. That
    // leaves 221 bytes: 221 digits, or 110 letters of two bytes with one byte unused.
    const Case cases[] = {
        {"123456", "LLS0 (уровень)", "123456_LLS0(уровень)_14-12-25.txt"},
        {"-", "IN2 (аналоговый)", "_IN2(аналоговый)_14-12-25.txt"}, // no ID reported yet
        {"12 34", "IN2 (аналоговый)", "1234_IN2(аналоговый)_14-12-25.txt"},
        {"../../etc/x", "IN0 (частотный)", "etc-x_IN0(частотный)_14-12-25.txt"},
        {"a\\b\nc\td", "IN0 (частотный)", "a-b-c-d_IN0(частотный)_14-12-25.txt"},
        {".hidden", "IN0 (частотный)", "hidden_IN0(частотный)_14-12-25.txt"},
        {"-rf", "IN0 (частотный)", "rf_IN0(частотный)_14-12-25.txt"},
        // A long ID is cut (bytes of UTF-8 counted); the sensor and the date stay whole.
        {QString(300, u'7'), "LLS0 (уровень)", QString(255 - 34, u'7') + "_LLS0(уровень)_14-12-25.txt"},
        {QString(300, u'Ж'), "LLS0 (уровень)", QString((255 - 34) / 2, u'Ж') + "_LLS0(уровень)_14-12-25.txt"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString name = proposedCalibrationFileName(c.id, c.sensor, date);
        EXPECT_EQ(name, c.name) << c.id.toStdString();
        // A separator or ".." surviving in the name would make this path resolve to another
        // folder.
        EXPECT_EQ(QFileInfo(QDir(dir.path()).filePath(name)).absolutePath(), dir.path());
    }
    EXPECT_EQ(proposedCalibrationFileName("1", "IN0 (частотный)", QDate(2009, 1, 5)),
              "1_IN0(частотный)_05-01-09.txt");
}

TEST(CalibrationFile, TextTheFileCannotHoldIsRefusedAndNothingWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("table.txt");
    writeFile(path, "old table");

    struct Case {
        QString comment, value, named;
    };
    // The message gives the character, its code point and its place, a row by its number. The
    // emoji is two UTF-16 units but is reported as one code point. The tab is refused although
    // Windows-1251 has it, and is named by code alone.
    const Case cases[] = {
        {"бак ✓ 60 л", "512", "«✓» U+2713 (комментарий)"},
        {"бак", "5😀", "«😀» U+1F600 (строка 1)"},
        {"бак\tсклад", "512", "U+0009 (комментарий)"},
    };
    for (const Case& c : cases) {
        const CalibrationTable table{
            "1", "IN0 (аналоговый)", c.comment, {{1, "13:00:00", c.value, "0", true}}};
        const ExportResult result = writeCalibrationFile(path, table, savedAt, russian);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.fileName, path);
        EXPECT_EQ(result.refused, QStringList{c.named});
        EXPECT_TRUE(result.message().contains(c.named));
        EXPECT_EQ(readAll(path), "old table");
    }
    // Every character Windows-1251 holds passes: "€", "№", "«", Ё.
    const CalibrationTable ok{"1", "IN0 (аналоговый)", "€ № «Ё»", {{1, "", "", "1", true}}};
    // Goes to the same path, so this write also replaces the old table. Empty time and value cells
    // are no reason to refuse.
    EXPECT_TRUE(writeCalibrationFile(path, ok, savedAt, russian).ok);
    EXPECT_TRUE(readAll(path).endsWith(windows1251("Комментарии: € № «Ё»\r\n")));
}

TEST(CalibrationFile, AFailedWriteKeepsTheTableAndTheOldFile) {
    // One column serves all three attempts, so the exact bytes expected at the end also prove that
    // neither failure changed its rows or comment.
    ExampleColumn column;
    QTemporaryDir dir;

    // A folder that cannot be one: a path under a plain file.
    const QString notAFolder = dir.filePath("plain");
    writeFile(notAFolder, "x");
    ExportResult result = saveCalibrationTable(column.model, 1, notAFolder + "/t.txt", savedAt, russian);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.reason.contains("Not a directory")) << result.reason.toStdString();
    EXPECT_TRUE(result.reason.startsWith("атомарная запись")) << result.reason.toStdString();
    EXPECT_TRUE(result.message().startsWith(notAFolder + "/t.txt: "));
    EXPECT_EQ(column.model.visibleRowCount(1), 3);
    EXPECT_EQ(column.model.comment(1), "бак 60 л");
    EXPECT_EQ(column.model.selection(1), "LLS0 (уровень)");

    // A full disk: the file size limit stops the write half-way.
    const QString path = dir.filePath("table.txt");
    writeFile(path, "old table");
    {
        // The example takes about 450 bytes, so a limit of 100 stops it part-way. The limit has to
        // end with this block, or the last save of the test would fail as well.
        const FileSizeLimit limit(100);
        ASSERT_TRUE(limit.armed());
        result = saveCalibrationTable(column.model, 1, path, savedAt, russian);
    }

    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.reason.contains("File too large")) << result.reason.toStdString();
    EXPECT_EQ(readAll(path), "old table");
    // Hidden files are listed too, so a temporary file left behind under a dotted name would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"plain", "table.txt"}));
    EXPECT_EQ(column.model.visibleRowCount(1), 3);
    EXPECT_EQ(column.model.selection(1), "LLS0 (уровень)");

    // The same table can then be written.
    result = saveCalibrationTable(column.model, 1, path, savedAt, russian);
    EXPECT_TRUE(result.ok) << result.message().toStdString();
    EXPECT_EQ(readAll(path), windows1251(QString::fromUtf8(exampleFile)));
}

// A read-only folder refuses the temporary file of an atomic save; a table file in it that
// may be written is written directly, in both forms.
TEST(CalibrationFile, BothFormsReplaceAWritableFileInAReadOnlyFolder) {
    ExampleColumn column;
    const CalibrationTable table = calibrationTableOf(column.model, 1);
    QTemporaryDir dir;
    const QString text = dir.filePath("t.txt"), csv = dir.filePath("t.csv");
    // Far longer than the new contents, about 450 bytes for the text form. A direct write that did
    // not truncate the file would leave a tail of x and fail the comparison.
    writeFile(text, QByteArray(4000, 'x'));
    writeFile(csv, QByteArray(4000, 'x'));
    // Permission bits do not stop root, for whom the folder would accept new files and the direct
    // write would never be tried.
    test::PermissionChecksApply checks;
    ASSERT_TRUE(checks.active());
    // Without write permission on the folder no entry can be created, renamed or removed, but a
    // file already in it can still be opened for writing.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const ExportResult a = writeCalibrationTable(text, table, savedAt, russian, CalibrationFileKind::Text);
    const ExportResult b = writeCalibrationTable(csv, table, savedAt, russian, CalibrationFileKind::Csv);
    const ExportResult c =
        writeCalibrationTable(dir.filePath("new.txt"), table, savedAt, russian, CalibrationFileKind::Text);
    // Restored before the results are checked, because QTemporaryDir could not delete the files
    // otherwise. No ASSERT may stand between the two calls: it would return with the folder still
    // read-only.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(a.ok) << a.message().toStdString();
    EXPECT_TRUE(b.ok) << b.message().toStdString();
    EXPECT_EQ(readAll(text), windows1251(QString::fromUtf8(exampleFile)));
    EXPECT_EQ(readAll(csv), encodeCalibrationCsv(table, savedAt, russian));
    // A new file cannot be made there; the error names the way that failed.
    EXPECT_FALSE(c.ok);
    EXPECT_TRUE(c.reason.startsWith("атомарная запись")) << c.reason.toStdString();
}

// What was taken for writing is written, even when the page was reset and the column began
// another table while the save dialog was open; the new table stays.
TEST(CalibrationFile, WrittenAsTakenWhileTheColumnMovedOn) {
    ExampleColumn column;
    EXPECT_FALSE(takeCalibrationExport(column.model, 2, savedAt)); // no rows
    EXPECT_FALSE(takeCalibrationExport(column.model, 5, savedAt));
    // The job carries its own copy of the rows together with the save time, so the date line tells
    // when the table was taken and not when the file was written.
    const std::optional<CalibrationExportJob> job = takeCalibrationExport(column.model, 1, savedAt);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->proposedName, "123456_LLS0(уровень)_14-12-25.txt");

    // The new table has the same column and the same source as the one taken, so neither can tell
    // them apart when the write is completed. Row numbers start again at 1.
    column.model.resetAll();
    column.model.takeReading("0", "Y", "7");
    ASSERT_TRUE(column.model.choose(1, "LLS0 (уровень)"));
    column.model.takeReading("0", "Y", "8");
    ASSERT_TRUE(column.model.setLevel(1, "0"));
    ASSERT_EQ(column.model.addRow(1), 1);

    QList<std::pair<int, QString>> written;
    // Connected without a context object, the lambda runs inside the emit, so the list can be
    // checked as soon as the write returns.
    QObject::connect(&column.model, &CalibrationModel::fileWritten, [&](int n, const QString& path) {
        written.append({n, path});
    });
    QTemporaryDir dir;
    // A failed write announces nothing and leaves the job usable: the same one is written below.
    EXPECT_FALSE(writeCalibrationExport(column.model, *job, dir.filePath("none/t.txt"), russian,
                                        CalibrationFileKind::Text)
                     .ok);
    EXPECT_TRUE(written.isEmpty());
    const QString path = dir.filePath(job->proposedName);
    const ExportResult result =
        writeCalibrationExport(column.model, *job, path, russian, CalibrationFileKind::Text);
    ASSERT_TRUE(result.ok) << result.message().toStdString();
    EXPECT_EQ(readAll(path), windows1251(QString::fromUtf8(exampleFile)));
    EXPECT_EQ(written, (QList<std::pair<int, QString>>{{1, path}}));
    EXPECT_EQ(column.model.visibleRowCount(1), 1); // the new table was not the one written
}

TEST(CalibrationFile, AColumnWithoutVisibleRowsIsNotWritten) {
    ExampleColumn column;
    // Deleted rows keep their index and are only hidden. If they were removed from the list, index
    // 2 would no longer exist after two deletions.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(column.model.deleteRow(1, i));
    QTemporaryDir dir;
    const QString path = dir.filePath("t.txt");
    EXPECT_FALSE(saveCalibrationTable(column.model, 1, path, savedAt, russian).ok);
    EXPECT_FALSE(saveCalibrationTable(column.model, 7, path, savedAt, russian).ok);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(CalibrationCsv, SameRowsWithTheLocaleDecimalSeparatorThenIdDateAndComment) {
    // The second row is a deleted one, marked by false and number 0, and must not appear. The
    // values mix both decimal separators, and the last row has an empty time and text that needs
    // quoting.
    const CalibrationTable table{"1",
                                 "IN2 (аналоговый)",
                                 "бак 60 л",
                                 {{1, "13:40:02", "12.5", "0", true},
                                  {0, "13:41:00", "99", "5", false},
                                  {2, "13:42:10", "13,75", "10", true},
                                  {3, "", "a;\"b\"", "20", true}}};
    // Unlike the text form this is UTF-8, opened by a byte order mark. A field containing a
    // semicolon or quotes is quoted and its quotes are doubled: a;"b" becomes "a;""b""". An empty
    // time still keeps its place between two semicolons.
    const QByteArray russianCsv = "\xEF\xBB\xBF"
                                  "№;Время;Значение;Уровень\r\n"
                                  "1;13:40:02;12,5;0\r\n"
                                  "2;13:42:10;13,75;10\r\n"
                                  "3;;\"a;\"\"b\"\"\";20\r\n"
                                  "\r\n"
                                  "ID устройства;1\r\n"
                                  "Дата и время;14.12.2025 13:45:07\r\n"
                                  "Датчик;IN2 (аналоговый)\r\n"
                                  "Комментарий;бак 60 л\r\n";
    EXPECT_EQ(encodeCalibrationCsv(table, savedAt, russian), russianCsv);
    // The locale changes the numbers in both directions, 13,75 to 13.75 here and 12.5 to 12,5
    // above, but the fields stay separated by semicolons.
    const QByteArray usCsv =
        encodeCalibrationCsv(table, savedAt, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(usCsv.contains("1;13:40:02;12.5;0\r\n2;13:42:10;13.75;10\r\n"));
    EXPECT_TRUE(usCsv.contains("Дата и время;12/14/25 1:45:07 PM\r\n"));

    QTemporaryDir dir;
    const ExportResult result = writeCalibrationCsv(dir.filePath("t.csv"), table, savedAt, russian);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(readAll(dir.filePath("t.csv")), russianCsv);
}

TEST(CalibrationCsv, TextASpreadsheetWouldRunStartsWithAnApostrophe) {
    struct Case {
        QString text, cell;
    };
    // An apostrophe is put before a leading =, +, -, @, tab or carriage return unless the whole
    // text is a number, with either decimal separator. So "-12.5" passes, while "-2+3" and a lone
    // "-" do not.
    const Case cases[] = {
        {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
        {"+1+cmd", "'+1+cmd"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "'\r=1"},
        {"-", "'-"},
        {"-12", "-12"}, // numbers stay numbers
        {"-12.5", "-12.5"},
        {"+3,75", "+3,75"},
        {"512", "512"},
        {"бак = 60 л", "бак = 60 л"}, // only the first character counts
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(csvFormulaSafe(c.text), c.cell) << c.text.toStdString();

    // Every text cell of the file: the readings, the tracker's ID and the comment.
    const CalibrationTable table{
        "=1+1",
        "IN2 (аналоговый)",
        "-5 л",
        {{1, "13:40:02", "=HYPERLINK(\"http://x\";\"y\")", "0", true}, {2, "13:41:00", "-12.5", "10", true}}};
    // The apostrophe is added before the quoting, so it stands inside the quotes. "-12.5" is first
    // recognised as a number and still gets its decimal comma. "-5 л" is no number because of its
    // unit, so the comment is marked.
    const QString csv = QString::fromUtf8(encodeCalibrationCsv(table, savedAt, russian));
    EXPECT_TRUE(csv.contains("\r\n1;13:40:02;\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\";0\r\n"))
        << csv.toStdString();
    EXPECT_TRUE(csv.contains("\r\n2;13:41:00;-12,5;10\r\n")) << csv.toStdString();
    EXPECT_TRUE(csv.contains("\r\nID устройства;'=1+1\r\n")) << csv.toStdString();
    EXPECT_TRUE(csv.endsWith("\r\nКомментарий;'-5 л\r\n")) << csv.toStdString();
}
