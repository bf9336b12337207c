// The receive log without a window: stamps from the source's time, trimmed and split
// lines, the journal's signal, clear, the storage notice, and saving and opening files
// on worker threads.

#include "core/Limits.h"
#include "log/ReceiveLog.h"
#include "tests/common/QtPrinters.h"
#include "tests/common/TestFiles.h"
#include "trend/RecordedTimeline.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace korvel;
using korvel::test::readAll;

namespace {

class CoreApp : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "receive_log_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv); // worker threads report through it
    }
};

const auto* const kCoreApp = ::testing::AddGlobalTestEnvironment(new CoreApp);

// The process's local time zone for the life of the object (a POSIX TZ rule, so no
// zone database is needed).
class LocalZone {
  public:
    explicit LocalZone(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), saved_(qgetenv("TZ")) {
        qputenv("TZ", zone);
    }
    ~LocalZone() {
        if (had_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
    }

  private:
    bool had_;
    QByteArray saved_;
};

qint64 utcMs(int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc()).toMSecsSinceEpoch();
}

// 07:03:09.042 local time, whatever the zone.
qint64 sevenOThree() {
    return QDateTime(QDate(2024, 12, 14), QTime(7, 3, 9, 42)).toMSecsSinceEpoch();
}

QByteArray savedForm(const ReceiveLog& log) {
    QByteArray bytes;
    for (qsizetype i = 0; i < log.lineCount(); ++i)
        bytes += log.line(i) + "\r\n";
    return bytes + "\r\n";
}

class ReceiveLogTest : public ::testing::Test {
  protected:
    void SetUp() override { log.setSpillFolder(spill.path()); }
    void write(int count, const QByteArray& prefix) {
        for (int i = 0; i < count; ++i)
            log.appendReceived(prefix + QByteArray::number(i), sevenOThree());
    }

    QTemporaryDir spill;
    ReceiveLog log;
};

} // namespace

struct StampCase {
    QTime time;
    const char* expected;
};

void PrintTo(const StampCase& c, std::ostream* os) {
    *os << c.expected;
}

class LogStampTable : public ::testing::TestWithParam<StampCase> {};

TEST_P(LogStampTable, TwelveCharactersZeroPadded) {
    const QByteArray stamp = logStamp(GetParam().time);
    EXPECT_EQ(stamp, GetParam().expected);
    EXPECT_EQ(stamp.size(), 12);
}

INSTANTIATE_TEST_SUITE_P(times, LogStampTable,
                         ::testing::Values(StampCase{QTime(7, 3, 9, 42), "07:03:09.042"},
                                           StampCase{QTime(0, 0, 0, 0), "00:00:00.000"},
                                           StampCase{QTime(23, 59, 59, 999), "23:59:59.999"},
                                           StampCase{QTime(12, 10, 5, 7), "12:10:05.007"},
                                           StampCase{QTime(1, 45, 30, 120), "01:45:30.120"}));

// One log takes the blocks in order, so its once-a-minute offset serves the lines after
// the first of each minute: across midnight, across a change to and from summer time,
// in zones whose offset is not whole hours, and before 1970.
struct ZoneCase {
    const char* zone;
    std::vector<std::pair<qint64, const char*>> stamps; // the source's time, the stamp shown
};

void PrintTo(const ZoneCase& c, std::ostream* os) {
    *os << c.zone;
}

class ReceiveLogStamps : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ReceiveLogStamps, LocalTimeOfTheSourcesMoment) {
    const LocalZone zone(GetParam().zone);
    QTemporaryDir spill;
    ReceiveLog log;
    log.setSpillFolder(spill.path());
    QList<QByteArray> expected;
    for (const auto& [ms, stamp] : GetParam().stamps) {
        log.appendReceived(">A=1\r\n", ms);
        expected << QByteArray(stamp) + "  >A=1";
    }
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < log.lineCount(); ++i)
        lines << log.line(i);
    EXPECT_EQ(lines, expected);
}

INSTANTIATE_TEST_SUITE_P(
    zones, ReceiveLogStamps,
    ::testing::Values(ZoneCase{"UTC0",
                               {{utcMs(2024, 12, 14, 7, 3, 9, 42), "07:03:09.042"},
                                {utcMs(2024, 12, 14, 23, 59, 59, 999), "23:59:59.999"},
                                {utcMs(2024, 12, 15, 0, 0, 0, 1), "00:00:00.001"},
                                {utcMs(1969, 12, 31, 23, 59, 59, 999), "23:59:59.999"},
                                {utcMs(1970, 1, 1, 0, 0, 0, 0), "00:00:00.000"}}},
                      // UTC+5:45: midnight falls at 18:15 UTC, inside a UTC hour.
                      ZoneCase{"XYZ-5:45",
                               {{utcMs(2024, 12, 14, 18, 14, 59, 999), "23:59:59.999"},
                                {utcMs(2024, 12, 14, 18, 15, 0, 1), "00:00:00.001"},
                                {utcMs(2024, 12, 14, 18, 15, 30, 500), "00:00:30.500"}}},
                      ZoneCase{"ABC+9:30",
                               {{utcMs(2024, 12, 15, 9, 29, 59, 999), "23:59:59.999"},
                                {utcMs(2024, 12, 15, 9, 30, 0, 5), "00:00:00.005"}}},
                      // Central Europe: 02:00 becomes 03:00 on 31 March, 03:00 becomes 02:00 on 27 October.
                      ZoneCase{"CET-1CEST,M3.5.0,M10.5.0/3",
                               {{utcMs(2024, 3, 31, 0, 59, 59, 999), "01:59:59.999"},
                                {utcMs(2024, 3, 31, 1, 0, 0, 0), "03:00:00.000"},
                                {utcMs(2024, 10, 27, 0, 59, 59, 999), "02:59:59.999"},
                                {utcMs(2024, 10, 27, 1, 0, 0, 0), "02:00:00.000"},
                                {utcMs(2024, 10, 26, 22, 0, 0, 0), "00:00:00.000"}}}));

// What a replay hands over for a recorded stamp shows as that stamp, also on the day the
// clock skips it, and past midnight on the next day.
TEST(ReceiveLogReplayedStamps, ShowAsRecorded) {
    const LocalZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    QTemporaryDir spill;
    ReceiveLog log;
    log.setSpillFolder(spill.path());
    const QDate skipped(2024, 3, 31); // 02:00 to 02:59 do not exist
    const QDate repeated(2024, 10, 27);
    const struct {
        QDate day;
        QTime recorded;
    } cases[] = {{skipped, QTime(1, 59, 59, 999)},   {skipped, QTime(2, 30, 0, 0)},
                 {skipped, QTime(3, 0, 0, 0)},       {repeated, QTime(2, 30, 0, 0)},
                 {repeated, QTime(23, 59, 59, 950)}, {repeated.addDays(1), QTime(0, 0, 0, 20)}};
    for (const auto& c : cases) {
        const qint64 ms = localMomentMs(c.day, c.recorded.msecsSinceStartOfDay());
        log.appendReceived("x", ms);
        EXPECT_EQ(log.line(log.lineCount() - 1), logStamp(c.recorded) + "  x")
            << c.day.toString().toStdString();
        EXPECT_LE(std::abs(QDateTime::fromMSecsSinceEpoch(ms).date().daysTo(c.day)), 1);
    }
    EXPECT_LT(localMomentMs(repeated, QTime(23, 59, 59, 950).msecsSinceStartOfDay()),
              localMomentMs(repeated.addDays(1), 20));
}

struct TrimCase {
    QByteArray packet;
    QByteArray line;
};

void PrintTo(const TrimCase& c, std::ostream* os) {
    *os << c.packet.toPercentEncoding().toStdString();
}

class ReceiveLogTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(ReceiveLogTrim, LineEndsGoFromBothEndsOnly) {
    QTemporaryDir spill;
    ReceiveLog log;
    log.setSpillFolder(spill.path());
    log.appendReceived(GetParam().packet, sevenOThree());
    ASSERT_EQ(log.lineCount(), 1);
    EXPECT_EQ(log.line(0), "07:03:09.042  " + GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    packets, ReceiveLogTrim,
    ::testing::Values(TrimCase{">GS=1;2\r\n", ">GS=1;2"}, TrimCase{"\r\n\n\r>A=1\n\r\r\n", ">A=1"},
                      TrimCase{">A=1\r2\r\n", ">A=1\r2"}, TrimCase{">A\r\n>B\r\n", ">A\r\n>B"},
                      TrimCase{"\r\n\r\n", ""}, TrimCase{"", ""}, TrimCase{" x \r\n", " x "},
                      TrimCase{"\xCF\xF0\xE8\xE2\xE5\xF2\r\n", "\xCF\xF0\xE8\xE2\xE5\xF2"}));

// Text longer than a packet can be (only fed by hand: the port never hands one over)
// is logged as lines of at most that length, so no saved log holds a longer one. The
// signal the journal takes comes with every line once, as stored.
TEST_F(ReceiveLogTest, LongTextIsSplitAndEveryLineSignalledOnce) {
    QSignalSpy appended(&log, &ReceiveLog::lineAppended);
    const QByteArray text = QByteArray(kMaxPacketBytes, 'a') + QByteArray(kMaxPacketBytes, 'b') + "c";
    log.appendReceived(text + "\r\n", sevenOThree());
    log.appendReceived(">DN=1\r\n", sevenOThree());
    const QList<QByteArray> expected{"07:03:09.042  " + QByteArray(kMaxPacketBytes, 'a'),
                                     "07:03:09.042  " + QByteArray(kMaxPacketBytes, 'b'), "07:03:09.042  c",
                                     "07:03:09.042  >DN=1"};
    ASSERT_EQ(log.lineCount(), 4);
    QList<QByteArray> stored;
    QList<QByteArray> signalled;
    for (qsizetype i = 0; i < log.lineCount(); ++i)
        stored << log.line(i);
    for (const QList<QVariant>& args : std::as_const(appended))
        signalled << args.at(0).toByteArray();
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(signalled, expected);
}

// A Clear empties the log, tells its views, and abandons an opening under way.
TEST_F(ReceiveLogTest, ClearEmptiesAndAbandonsAnOpening) {
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.log");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 20'000; ++i)
        f.write("07:03:09.042  >GS=1;2;55.751244;37.618423;" + QByteArray::number(i) + "\r\n");
    f.close();
    write(10, "line");
    QSignalSpy reset(&log, &ReceiveLog::linesReset);
    QSignalSpy opened(&log, &ReceiveLog::fileOpened);
    log.openFile(path);
    EXPECT_TRUE(log.isOpening());
    log.clear();
    EXPECT_EQ(log.lineCount(), 0);
    EXPECT_EQ(reset.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.isOpening(); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.size(), 0);
    EXPECT_EQ(log.lineCount(), 0);
    EXPECT_EQ(reset.size(), 1);

    log.appendReceived("again", sevenOThree());
    ASSERT_EQ(log.lineCount(), 1);
    EXPECT_EQ(log.line(0), "07:03:09.042  again");
}

// The file holds the log as it was when the save began, even if lines arrive or the
// log is cleared while the writer runs; the file opens as the same lines.
TEST_F(ReceiveLogTest, SavedFileOpensAsTheLinesOfItsStart) {
    write(20'000, "before save, spread over several chunks ");
    const QByteArray expected = savedForm(log);
    const QList<QByteArray> first{log.line(0), log.line(19'999)};
    QTemporaryDir dir;
    const QString path = dir.filePath("log.log");
    QSignalSpy finished(&log, &ReceiveLog::saveFinished);
    log.saveTo(path);
    EXPECT_TRUE(log.isSaving());
    write(100, "after start ");
    log.clear();
    write(100, "after clear ");
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.at(0).at(0).toString(), path);
    EXPECT_EQ(finished.at(0).at(1).toString(), QString());
    EXPECT_EQ(readAll(path), expected);
    EXPECT_FALSE(log.isSaving());

    QSignalSpy reset(&log, &ReceiveLog::linesReset);
    QSignalSpy opened(&log, &ReceiveLog::fileOpened);
    log.openFile(path);
    ASSERT_TRUE(opened.wait(10000));
    EXPECT_EQ(opened.at(0).at(0).toString(), path);
    EXPECT_EQ(opened.at(0).at(1).toString(), QString());
    EXPECT_EQ(reset.size(), 1);
    EXPECT_FALSE(log.isOpening());
    ASSERT_EQ(log.lineCount(), 20'000);
    EXPECT_EQ((QList<QByteArray>{log.line(0), log.line(19'999)}), first);
    EXPECT_EQ(log.store().openedPath(), path);
    log.appendReceived("after the file", sevenOThree()); // a live line follows the file's
    EXPECT_EQ(log.line(20'000), "07:03:09.042  after the file");

    // A file that cannot be read leaves the log as it was and says why.
    log.openFile(dir.filePath("missing.log"));
    ASSERT_TRUE(opened.wait(10000));
    EXPECT_TRUE(opened.at(1).at(1).toString().contains("missing.log"));
    EXPECT_EQ(log.lineCount(), 20'001);
    EXPECT_EQ(reset.size(), 1);

    // A save that fails says why.
    log.saveTo(dir.filePath("missing/dir/log.log"));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.at(1).at(1).toString().isEmpty());
}

// Destroying the log while a save runs neither crashes nor cuts the file short.
TEST(ReceiveLogSave, DestroyedWhileSavingFinishesTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("closing.log");
    QByteArray expected;
    {
        ReceiveLog log;
        log.setSpillFolder(dir.path());
        for (int i = 0; i < 200'000; ++i)
            log.appendReceived(">GS=1;2;55.751244;37.618423;" + QByteArray::number(i), sevenOThree());
        expected = savedForm(log);
        log.saveTo(path);
    }
    EXPECT_EQ(readAll(path), expected);
}

// A disk that stops taking the log's text loses no line; the notice says so from the
// first failure until a Clear, and its signal comes when it changes.
TEST_F(ReceiveLogTest, FullDiskKeepsLinesAndNotesItOnce) {
    log.setSpillWriter([](int, const char*, qint64) -> qint64 {
        errno = ENOSPC;
        return -1;
    });
    QSignalSpy changed(&log, &ReceiveLog::storageNoticeChanged);
    EXPECT_EQ(log.storageNotice(), QString());
    write(3000, "kept in memory ");
    ASSERT_EQ(log.lineCount(), 3000);
    EXPECT_EQ(log.line(0), "07:03:09.042  kept in memory 0");
    EXPECT_EQ(log.line(2999), "07:03:09.042  kept in memory 2999");
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(log.storageNotice().startsWith(QStringLiteral("Лог хранится в памяти: ")));
    EXPECT_TRUE(log.storageNotice().contains(qt_error_string(ENOSPC))) << log.storageNotice().toStdString();

    log.clear();
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(log.storageNotice(), QString());
    log.clear();
    EXPECT_EQ(changed.size(), 2);
}
