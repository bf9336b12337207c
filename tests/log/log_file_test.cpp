#include "core/SafeSave.h"
#include "log/LogFile.h"
#include "tests/common/Permissions.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvel;
using korvel::test::FileSizeLimit;
using korvel::test::readAll;
using korvel::test::writeFile;

namespace {

LogStore storeOf(const QList<QByteArray>& lines) {
    static QTemporaryDir spill;
    LogStore store;
    store.setSpillFolder(spill.path());
    for (const QByteArray& l : lines)
        store.append({l});
    return store;
}

} // namespace

struct SavedBytesCase {
    const char* name;
    QList<QByteArray> lines;
    QByteArray expected;
};

void PrintTo(const SavedBytesCase& c, std::ostream* os) {
    *os << c.name;
}

class LogFileBytes : public ::testing::TestWithParam<SavedBytesCase> {};

TEST_P(LogFileBytes, EveryLineEndsWithCrLfThenOneMore) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.log");
    EXPECT_EQ(writeLogFile(storeOf(GetParam().lines).snapshot(), path), QString());
    EXPECT_EQ(readAll(path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    cases, LogFileBytes,
    ::testing::Values(SavedBytesCase{"TwoLines",
                                     {"07:03:09.042  >GS=1;2", "07:03:09.100  >ID=5"},
                                     "07:03:09.042  >GS=1;2\r\n07:03:09.100  >ID=5\r\n\r\n"},
                      SavedBytesCase{"Empty", {}, "\r\n"},
                      // Windows-1251 Cyrillic ("Привет") and an inner CR leave as they came in.
                      SavedBytesCase{"CyrillicUnchanged",
                                     {"00:00:00.000  \xCF\xF0\xE8\xE2\xE5\xF2\ra"},
                                     "00:00:00.000  \xCF\xF0\xE8\xE2\xE5\xF2\ra\r\n\r\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A large log crosses the writer's buffer and the store's chunks; every byte must arrive.
TEST(LogFileSave, LargeLogIsComplete) {
    QList<QByteArray> lines;
    QByteArray expected;
    for (int i = 0; i < 20'000; ++i) {
        lines.append("12:00:00.000  >LINE=" + QByteArray::number(i) + QByteArray(i % 50, 'z'));
        expected += lines.back() + "\r\n";
    }
    expected += "\r\n";
    QTemporaryDir dir;
    EXPECT_EQ(writeLogFile(storeOf(lines).snapshot(), dir.filePath("big.log")), QString());
    EXPECT_EQ(readAll(dir.filePath("big.log")), expected);
}

// A write that fails part-way reports why and leaves the existing file as it was,
// with no temporary file behind. The file size limit makes the write fail even as root.
TEST(LogFileSave, FailedWriteKeepsExistingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.log");
    writeFile(path, "old contents");
    QList<QByteArray> lines(2000, QByteArray(100, 'q'));
    const LogStore store = storeOf(lines);

    QString error;
    {
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.armed());
        error = writeLogFile(store.snapshot(), path);
    }

    // The system's reason, not "Unknown error", and the way that failed.
    EXPECT_TRUE(error.contains("too large", Qt::CaseInsensitive)) << error.toStdString();
    EXPECT_TRUE(error.startsWith("атомарная запись")) << error.toStdString();
    EXPECT_EQ(readAll(path), "old contents");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.log"});
}

TEST(LogFileSave, TargetThatIsNoRegularFileIsRefused) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& target : {fifo, dir.path(), QStringLiteral("/dev/null")}) {
        // The log's save, and every other save of a file the user named (one check, in SafeSave).
        for (const QString& error :
             {writeLogFile(storeOf({"line"}).snapshot(), target), saveFileSafely(target, "bytes\r\n")})
            EXPECT_TRUE(error.contains("не обычный файл"))
                << target.toStdString() << ": " << error.toStdString();
    }
    EXPECT_FALSE(QFileInfo(fifo).isFile()); // still the pipe
    EXPECT_FALSE(QFileInfo("/dev/null").isFile());
}

// Every name offered for a file (log, report, trend CSV and picture) stays within 255 bytes
// of UTF-8 whatever the tracker reported, with the date, time and extension whole.
TEST(ProposedNames, StayWithinTheFileSystemLimit) {
    const QDateTime now(QDate(2026, 12, 15), QTime(21, 30, 5));
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    struct Case {
        QString unitId, imei, suffix, what;
    };
    const QString imei = QStringLiteral("352099001761481");
    const Case cases[] = {
        {QString(300, u'7'), imei, "log", {}},
        {QString(300, u'Ж'), imei, "log", {}}, // two bytes a character
        {QString(2000, u'Ж'), QString(2000, u'Я'), "log", {}},
        {QString(300, u'7'), imei, "html", {}}, // the report's longer extension
        {QString(300, u'Ж'), imei, "pdf", {}},
        {QString(300, u'7'), imei, "csv", QStringLiteral("Напряжение питания")},
        {QString::fromUcs4(U"\U0001F600").repeated(300), imei, "png", QStringLiteral("график")}, // pairs
        {QStringLiteral("12\n/34"), imei, "log", {}},
    };
    for (const Case& c : cases) {
        const QString name = proposedTrackerFileName(c.unitId, c.imei, now, russian, c.suffix, c.what);
        EXPECT_LE(name.toUtf8().size(), kMaxFileNameBytes) << name.toStdString();
        EXPECT_TRUE(name.endsWith("-15-12-2026-21-30-05." + c.suffix)) << name.toStdString();
        EXPECT_TRUE(name.startsWith(c.what.isEmpty() ? c.unitId.first(2) : c.what + u'-'))
            << name.toStdString();
        EXPECT_FALSE(name.contains(u'/'));
        EXPECT_EQ(name.toUtf8().size() > 250, c.unitId.size() > 200)
            << name.toStdString(); // cut, not emptied
        EXPECT_TRUE(QString::fromUtf8(name.toUtf8()) == name) << "a character cut in half";
    }
    // The log's own name for the same tracker is the report's with ".log".
    EXPECT_EQ(proposedLogFileName(QString(300, u'Ж'), imei, now, russian),
              proposedTrackerFileName(QString(300, u'Ж'), imei, now, russian, "log"));
}

// The parts from the tracker are cut, longest first; the program's own parts stay whole.
TEST(ProposedNames, LongestTrackerPartIsCutFirst) {
    struct Case {
        const char* name;
        QList<FileNamePart> parts;
        QString expected;
    };
    const Case cases[] = {
        {"Fits", {{"abc", true}, {"_x_"}, {"01-02-03.txt"}}, "abc_x_01-02-03.txt"},
        {"OneLongId",
         {{QString(300, u'a'), true}, {"-"}, {"12345", true}, {"-01.log"}},
         QString(255 - 13, u'a') + "-12345-01.log"},
        {"BothLongEvenly",
         {{QString(300, u'a'), true}, {"-"}, {QString(300, u'b'), true}, {"-01.log"}},
         QString(123, u'a') + "-" + QString(124, u'b') + "-01.log"},
        {"CyrillicCountsBytes",
         {{QString(200, u'Ж'), true}, {"_"}, {"01.txt"}},
         QString(124, u'Ж') + "_01.txt"},
        {"LeadingDashesAndDotsDropped", {{"--..-x", true}, {"-1.log"}}, "x-1.log"},
        {"NothingReported", {{"---", true}, {"-"}, {"---", true}, {"-14-12.log"}}, "14-12.log"},
        {"PathAndControlCharacters", {{QString("a/b\\c") + QChar(0) + "\t", true}, {".txt"}}, "a-b-c--.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(proposedFileName(c.parts), c.expected) << c.name;
}

// A read-only folder refuses the temporary file of an atomic save; a file in it that may be
// written is then written directly. A direct write that fails puts the old text back, and
// every error says which of the two ways failed.
TEST(LogFileSave, ReadOnlyFolderWritesTheFileDirectly) {
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.log");
    writeFile(path, "old contents, longer than the new ones");
    test::PermissionChecksApply checks;
    ASSERT_TRUE(checks.active());
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);

    EXPECT_EQ(writeLogFile(storeOf({"new"}).snapshot(), path), QString());
    EXPECT_EQ(readAll(path), "new\r\n\r\n"); // nothing of the old text is left behind it

    // No new file can be made there.
    QString error = writeLogFile(storeOf({"new"}).snapshot(), dir.filePath("other.log"));
    EXPECT_TRUE(error.startsWith("атомарная запись")) << error.toStdString();
    EXPECT_TRUE(error.contains("Permission denied")) << error.toStdString();

    // Written directly, a write stopped half-way by the file size limit.
    writeFile(path, "old contents");
    {
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.armed());
        error = writeLogFile(storeOf(QList<QByteArray>(2000, QByteArray(100, 'q'))).snapshot(), path);
    }
    EXPECT_TRUE(error.startsWith("запись прямо в файл")) << error.toStdString();
    EXPECT_TRUE(error.contains("too large", Qt::CaseInsensitive)) << error.toStdString();
    EXPECT_TRUE(error.contains("прежнее содержимое файла восстановлено")) << error.toStdString();
    EXPECT_EQ(readAll(path), "old contents");

    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.log"});
}

TEST(LogFileSave, MissingDirectoryIsReported) {
    QTemporaryDir dir;
    EXPECT_FALSE(writeLogFile(storeOf({"x"}).snapshot(), dir.filePath("no/such/dir/x.log")).isEmpty());
}

struct NameCase {
    const char* name;
    QLocale locale;
    QString unitId;
    QString imei;
    QTime time;
    QString expected;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class ProposedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProposedName, DigitsOfDateAndTimeJoinedByDashes) {
    const NameCase& c = GetParam();
    EXPECT_EQ(proposedLogFileName(c.unitId, c.imei, QDateTime(QDate(2024, 12, 14), c.time), c.locale),
              c.expected);
}

const QLocale kRu(QLocale::Russian, QLocale::Russia);
const QLocale kUs(QLocale::English, QLocale::UnitedStates);

INSTANTIATE_TEST_SUITE_P(
    cases, ProposedName,
    ::testing::Values(
        // dd.MM.yyyy and a 24-hour time; the time zone of the long format is dropped.
        NameCase{"Russian", kRu, "12345", "861234567890123", QTime(9, 5, 3),
                 "12345-861234567890123-14-12-2024-09-05-03.log"},
        // M/d/yy and h:mm:ss with AM/PM: the marker's letters become dashes too.
        NameCase{"UsMorning", kUs, "12345", "861234567890123", QTime(9, 5, 3),
                 "12345-861234567890123-12-14-24-9-05-03---.log"},
        NameCase{"UsEvening", kUs, "7", "8", QTime(21, 5, 3, 999), "7-8-12-14-24-9-05-03---.log"},
        // A time zone in front of the time goes with its separator.
        NameCase{"ZoneFirst", QLocale(QLocale::Chinese, QLocale::China), "1", "2", QTime(9, 5, 3),
                 "1-2-2024-12-14-09-05-03.log"},
        // A short date with anything but digits and separators (a year marker, other
        // digits, direction marks) is written as day-month-year digits: the name keeps the
        // month instead of a row of dashes. The time keeps the rule above.
        NameCase{"BulgarianYearMarker", QLocale(QLocale::Bulgarian, QLocale::Bulgaria), "1", "2",
                 QTime(9, 5, 3), "1-2-14-12-2024-9-05-03--.log"},
        NameCase{"ArabicIndicDigits", QLocale(QLocale::Arabic, QLocale::Egypt), "1", "2", QTime(9, 5, 3),
                 "1-2-14-12-2024----------.log"},
        NameCase{"ArabicDirectionMarks", QLocale(QLocale::Arabic, QLocale::Algeria), "1", "2", QTime(9, 5, 3),
                 "1-2-14-12-2024-9-05-03--.log"},
        NameCase{"PersianDigits", QLocale(QLocale::Persian, QLocale::Iran), "1", "2", QTime(9, 5, 3),
                 "1-2-14-12-2024--------.log"},
        NameCase{"GermanDigitsOnly", QLocale(QLocale::German, QLocale::Germany), "1", "2", QTime(9, 5, 3),
                 "1-2-14-12-24-09-05-03.log"},
        // A name never begins with "-" (it would read as an option) or "." (hidden).
        NameCase{"NotReported", kRu, "---", "---", QTime(23, 59, 59), "14-12-2024-23-59-59.log"},
        NameCase{"SlashAndNul", kRu, QString("a/b") + QChar(0) + "c", "/9", QTime(0, 0),
                 "a-b-c--9-14-12-2024-00-00-00.log"},
        NameCase{"LeadingDot", kRu, "..x", "1", QTime(0, 0), "x-1-14-12-2024-00-00-00.log"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });
