// The session journal: lines reach the file in the saved-log format, a reset starts a
// new segment without losing the old one, a killed process loses at most the lines of
// the last flush interval, and old segments are pruned oldest first.

#include "log/Journal.h"
#include "tests/common/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace korvel;

namespace {

// An unopenable file yields a marker, not an empty array, so a comparison tells a missing segment
// from an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

const QDateTime kStart(QDate(2026, 12, 15), QTime(21, 30, 5));

TEST(Journal, LinesGoToTheSegmentInTheSavedLogFormat) {
    QTemporaryDir dir;
    Journal journal(dir.path());
    // No segment is open yet, so this line has no file to go to: the expected text below starts
    // with the next one.
    journal.append("12:00:00.000  >lost before any segment");
    journal.startSegment(QStringLiteral("/dev/ttyUSB0"), kStart);
    journal.append("21:30:05.100  >DN=12345");
    journal.append("21:30:05.200  >GS=9;1;2;12;271");
    // Appended lines may still be waiting for the next periodic flush, so the test flushes before
    // it reads the file.
    journal.flush();
    EXPECT_EQ(readAll(journal.currentPath()),
              "21:30:05.100  >DN=12345\r\n21:30:05.200  >GS=9;1;2;12;271\r\n");

    const QList<JournalSegment> segments = journal.segments();
    ASSERT_EQ(segments.size(), 1);
    EXPECT_EQ(segments[0].started, kStart);
    // Only the last part of the device path is kept as the port.
    EXPECT_EQ(segments[0].port, "ttyUSB0");
    EXPECT_EQ(segments[0].lines, 2);
}

TEST(Journal, AResetStartsANewSegmentAndKeepsTheOld) {
    QTemporaryDir dir;
    Journal journal(dir.path());
    journal.startSegment(QStringLiteral("/dev/ttyUSB0"), kStart);
    journal.append("21:30:05.100  >before the reboot");
    // The unit becomes known in mid-segment. The next line must still land in the same file, right
    // after the earlier one.
    journal.setUnitId(QStringLiteral("12345"));
    journal.append("21:30:05.150  >still before");
    journal.startSegment(QStringLiteral("/dev/ttyUSB0"), kStart); // same second: a distinct name
    journal.append("21:30:05.200  >SERV=0");
    journal.flush();

    const QList<JournalSegment> segments = journal.segments();
    ASSERT_EQ(segments.size(), 2);
    // Both segments start in the same second, so the test joins their texts and relies on no order
    // between them.
    QByteArray all;
    for (const JournalSegment& s : segments)
        all += readAll(s.path);
    EXPECT_TRUE(all.contains(">before the reboot\r\n21:30:05.150  >still before\r\n")) << all.toStdString();
    EXPECT_TRUE(all.contains(">SERV=0"));
    const auto named = std::find_if(segments.begin(), segments.end(),
                                    [](const JournalSegment& s) { return s.unitId == "12345"; });
    ASSERT_NE(named, segments.end()) << "the first segment is named after the unit once it is known";
    EXPECT_EQ(named->lines, 2);
}

TEST(Journal, NamesFromTheTrackerCannotLeaveTheFolder) {
    const QString name =
        Journal::segmentFileName(kStart, QStringLiteral("/dev/pts/3"), QStringLiteral("../x y\n"));
    // The port shrinks to "3". In the unit id the leading dot, the slash, the space and the
    // newline each become "_", so "../x y\n" turns into "_._x_y_" after the separating "_".
    EXPECT_EQ(name, "2026-12-15_21-30-05_3__._x_y_.log");
    EXPECT_FALSE(name.contains(u'/'));
}

TEST(Journal, OldSegmentsArePrunedOldestFirst) {
    QTemporaryDir dir;
    // Each 1000-byte line takes 1002 bytes with its CRLF, so four segments hold 4008, over the
    // limit of 3000.
    Journal journal(dir.path(), 3000);
    const QByteArray line(1000, 'x');
    for (int i = 0; i < 4; ++i) {
        journal.startSegment(QStringLiteral("ttyUSB0"), kStart.addSecs(i));
        journal.append(line);
        journal.flush();
    }
    journal.startSegment(QStringLiteral("ttyUSB0"), kStart.addSecs(10));
    journal.flush();
    QStringList names;
    for (const JournalSegment& s : journal.segments())
        names << QFileInfo(s.path).fileName();
    // Only the ends are checked: the segment from second 05 must go, and the newest one with text,
    // from 05 + 3 = 08, must stay.
    EXPECT_FALSE(names.contains("2026-12-15_21-30-05_ttyUSB0.log")) << names.join(' ').toStdString();
    EXPECT_TRUE(names.contains("2026-12-15_21-30-08_ttyUSB0.log")) << names.join(' ').toStdString();
}

TEST(Journal, AKilledProcessKeepsEverythingButTheLastFlushInterval) {
    QTemporaryDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Journal journal(dir.path());
        journal.startSegment(QStringLiteral("ttyUSB0"), kStart);
        for (int i = 0; i < 500; ++i)
            journal.append(QByteArray("21:30:05.000  >line ") + QByteArray::number(i));
        // No explicit flush here: three intervals give the journal time to write by itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * Journal::kFlushIntervalMs));
        // SIGKILL cannot be caught, so no destructor runs in the child: the journal gets no
        // closing flush, and the child's copy of the temporary folder object does not delete the
        // files the parent reads.
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QStringList files = QDir(dir.path()).entryList({"*.log"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QByteArray text = readAll(QDir(dir.path()).filePath(files[0]));
    EXPECT_EQ(text.count('\n'), 500);
    EXPECT_TRUE(text.endsWith(">line 499\r\n"));
}

} // namespace
