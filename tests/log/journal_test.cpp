// The session journal: lines reach the file in the saved-log format, a reset starts a
// new segment without losing the old one, a killed process loses at most the lines of
// the last flush interval, and old segments are pruned oldest first.

#include "log/Journal.h"
#include "tests/common/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringDecoder>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <numeric>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace korvel;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

const QDateTime kStart(QDate(2026, 12, 15), QTime(21, 30, 5));

// Waits (without an event loop: the journal has its own thread) until pred() holds.
template <class Pred> bool eventually(Pred pred, int ms) {
    for (int waited = 0; !pred() && waited < ms; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pred();
}

// "HH:MM:SS.mmm  — журнал прерван HH:MM:SS–HH:MM:SS: <reason>, строк пропущено: N —"
QRegularExpression gapLine(const QString& reason, qint64 skipped) {
    return QRegularExpression(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  — журнал прерван "
                       "\\d\\d:\\d\\d:\\d\\d–\\d\\d:\\d\\d:\\d\\d: %1, строк пропущено: %2 —$")
            .arg(QRegularExpression::escape(reason))
            .arg(skipped));
}

QStringList decodedLines(const QByteArray& bytes) {
    QString text = QStringDecoder("windows-1251").decode(bytes);
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

TEST(Journal, LinesGoToTheSegmentInTheSavedLogFormat) {
    QTemporaryDir dir;
    Journal journal(dir.path());
    journal.append("12:00:00.000  >lost before any segment");
    journal.startSegment(QStringLiteral("/dev/ttyUSB0"), kStart);
    journal.append("21:30:05.100  >DN=12345");
    journal.append("21:30:05.200  >GS=9;1;2;12;271");
    journal.flush();
    // The first line marks the file as the journal's, stamped like the line after it.
    const QStringList lines = decodedLines(readAll(journal.currentPath()));
    EXPECT_EQ(lines, QStringList({"21:30:05.100  " + Journal::segmentMark(), "21:30:05.100  >DN=12345",
                                  "21:30:05.200  >GS=9;1;2;12;271"}));

    const QList<JournalSegment> segments = journal.segments();
    ASSERT_EQ(segments.size(), 1);
    EXPECT_EQ(segments[0].started, kStart);
    EXPECT_EQ(segments[0].port, "ttyUSB0");
    EXPECT_EQ(segments[0].lines, 2);
}

TEST(Journal, AResetStartsANewSegmentAndKeepsTheOld) {
    QTemporaryDir dir;
    Journal journal(dir.path());
    journal.startSegment(QStringLiteral("/dev/ttyUSB0"), kStart);
    journal.append("21:30:05.100  >before the reboot");
    journal.setUnitId(QStringLiteral("12345"));
    journal.append("21:30:05.150  >still before");
    journal.startSegment(QStringLiteral("/dev/ttyUSB0"), kStart); // same second: a distinct name
    journal.append("21:30:05.200  >SERV=0");
    journal.flush();

    const QList<JournalSegment> segments = journal.segments();
    ASSERT_EQ(segments.size(), 2);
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
    EXPECT_EQ(name, "2026-12-15_21-30-05_3__._x_y_.log");
    EXPECT_FALSE(name.contains(u'/'));
}

// A unit ID longer than a name keeps: two segments of one second still get two names
// (the number that tells them apart is never cut off with the ID).
TEST(Journal, ALongUnitIdInTwoSegmentsOfOneSecond) {
    QTemporaryDir dir;
    Journal journal(dir.path());
    const QString id = QString(70, u'7');
    for (int i = 0; i < 2; ++i) {
        journal.startSegment(QStringLiteral("ttyUSB0"), kStart);
        journal.setUnitId(id);
        journal.setUnitId(id + u'8'); // differs past the cut: the same name, no rename
        journal.append("21:30:05.000  >N=" + QByteArray::number(i));
        journal.flush();
    }
    const QList<JournalSegment> segments = journal.segments();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_NE(segments[0].path, segments[1].path);
    const QString numbered = QString(60, u'7') + QStringLiteral("-2.log");
    EXPECT_TRUE(segments[0].path.endsWith(numbered) || segments[1].path.endsWith(numbered))
        << segments[0].path.toStdString();
}

TEST(Journal, OldSegmentsArePrunedOldestFirst) {
    QTemporaryDir dir;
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
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * Journal::kFlushIntervalMs));
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QStringList files = QDir(dir.path()).entryList({"*.log"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QByteArray text = readAll(QDir(dir.path()).filePath(files[0]));
    EXPECT_EQ(text.count('\n'), 501); // the mark and the lines
    EXPECT_TRUE(text.endsWith(">line 499\r\n"));
}

// A disk that fills up: the file keeps whole lines only (a write that stops short is
// cut back to the last whole line), the lines meanwhile are counted, the window hears
// of it, and once there is room again one marker line tells of the gap.
TEST(Journal, AFullDiskLeavesWholeLinesAndOneMarkerForTheGap) {
    QTemporaryDir dir;
    std::atomic<qint64> room{std::numeric_limits<qint64>::max()};
    const auto writer = [&room](int fd, const char* data, qint64 size) -> qint64 {
        const qint64 n = std::min(size, room.load());
        if (n <= 0) {
            errno = ENOSPC;
            return -1;
        }
        room -= n;
        return ::write(fd, data, size_t(n));
    };
    std::atomic<int> calls{0};
    Journal journal(dir.path(), Journal::kDefaultMaxTotalBytes, writer);
    journal.setStatusCallback([&calls] { ++calls; });
    journal.startSegment(QStringLiteral("ttyUSB0"), kStart);
    const auto line = [](int i) {
        return QByteArray("21:30:05.000  >A=") + QByteArray::number(i);
    }; // 18 bytes
    journal.append(line(1));
    journal.flush();
    room = 20 + 20 + 7; // two lines and a piece of the third
    for (int i = 2; i <= 5; ++i)
        journal.append(line(i));
    journal.flush();
    const QByteArray before = readAll(journal.currentPath());
    EXPECT_EQ(decodedLines(before),
              QStringList({"21:30:05.000  " + Journal::segmentMark(), line(1), line(2), line(3)}));
    EXPECT_TRUE(before.endsWith("\r\n"));
    Journal::Status status = journal.status();
    EXPECT_TRUE(status.failing);
    EXPECT_EQ(status.reason, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(status.skippedLines, 2);
    EXPECT_GE(calls.load(), 1);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_TRUE(status.note().contains(QStringLiteral("Строк пропущено: 2"))) << status.note().toStdString();
    QLocale::setDefault(QLocale::c());

    // Still full: lines are counted, the file does not change.
    journal.append(line(6));
    journal.flush();
    EXPECT_EQ(readAll(journal.currentPath()), before);
    EXPECT_EQ(journal.status().skippedLines, 3);

    // Room again: the next try (at most kRetryMs later) writes the marker.
    room = std::numeric_limits<qint64>::max();
    ASSERT_TRUE(eventually([&] { return !journal.status().failing; }, 4 * Journal::kRetryMs));
    EXPECT_TRUE(journal.status().note().isEmpty());
    journal.append(line(7));
    journal.flush();
    const QStringList lines = decodedLines(readAll(journal.currentPath()));
    ASSERT_EQ(lines.size(), 6) << lines.join(u'|').toStdString(); // the mark first
    EXPECT_EQ(lines[3], QString::fromLatin1(line(3)));
    EXPECT_TRUE(gapLine(QString::fromLocal8Bit(std::strerror(ENOSPC)), 3).match(lines[4]).hasMatch())
        << lines[4].toStdString();
    EXPECT_EQ(lines[5], QString::fromLatin1(line(7)));
}

// The same with the system's own limit on file size (what a full disk does to a write:
// it stops short, then fails), through the real writes of the journal.
TEST(Journal, AFileSizeLimitCutsBackToWholeLines) {
    QTemporaryDir dir;
    const QByteArray line = "21:30:05.000  >B=12"; // 21 bytes with CR LF
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of ending the process
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        Journal journal(dir.path());
        journal.startSegment(QStringLiteral("ttyUSB0"), kStart);
        journal.flush();
        rlimit small = old;
        small.rlim_cur =
            rlim_t(12 + 2 + Journal::segmentMark().size() + 2 + 5 * 21 + 10); // the mark, 5 lines
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(10);
        for (int i = 0; i < 8; ++i)
            journal.append(line);
        journal.flush();
        if (!journal.status().failing) _exit(11);
        if (setrlimit(RLIMIT_FSIZE, &old) != 0) _exit(12);
        if (!eventually([&] { return !journal.status().failing; }, 4 * Journal::kRetryMs)) _exit(13);
        journal.append("21:30:09.000  >after");
        journal.flush();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const QStringList files = QDir(dir.path()).entryList({"*.log"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QStringList lines = decodedLines(readAll(QDir(dir.path()).filePath(files[0])));
    ASSERT_EQ(lines.size(), 8) << lines.join(u'|').toStdString(); // the mark first
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(lines[i], QString::fromLatin1(line));
    EXPECT_TRUE(gapLine(QString::fromLocal8Bit(std::strerror(EFBIG)), 3).match(lines[6]).hasMatch())
        << lines[6].toStdString();
    EXPECT_EQ(lines[7], "21:30:09.000  >after");
}

// What a power cut may take is bounded: while lines arrive the open segment is synced
// at least every kSyncIntervalMs after they are written; a silent journal does not sync.
TEST(Journal, WrittenLinesAreSyncedWithinASecond) {
    QTemporaryDir dir;
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> syncs;
    const auto syncer = [&](int fd) {
        std::lock_guard lock(mutex);
        syncs.push_back(std::chrono::steady_clock::now());
        return ::fdatasync(fd);
    };
    const auto syncCount = [&] {
        std::lock_guard lock(mutex);
        return syncs.size();
    };
    Journal journal(dir.path(), Journal::kDefaultMaxTotalBytes, {}, syncer);
    journal.startSegment(QStringLiteral("ttyUSB0"), kStart);
    journal.append("21:30:05.000  >idle before");
    journal.flush();
    ASSERT_TRUE(eventually([&] { return syncCount() == 1; }, 3 * Journal::kSyncIntervalMs));
    // A stream of lines for three seconds: a sync at least every interval, not one per write.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(3); ++i) {
        journal.append("21:30:06.000  >A=" + QByteArray::number(i));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    journal.flush();
    // The first sync was the idle one; one more at least, and far fewer than the ~12 writes.
    const size_t during = syncCount();
    EXPECT_GE(during, 2u);
    EXPECT_LE(during, 6u);
    // Silence: the last lines are synced once more, then nothing.
    ASSERT_TRUE(eventually([&] { return syncCount() == during + 1; }, 3 * Journal::kSyncIntervalMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * Journal::kSyncIntervalMs));
    EXPECT_EQ(syncCount(), during + 1);
}

// Sizes of the journal's own segments in a folder (by name and mark), oldest first.
QList<qint64> ownSegmentSizes(const Journal& journal) {
    QList<qint64> sizes;
    const QList<JournalSegment> segments = journal.segments();
    for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        if (decodedLines(readAll(it->path)).value(0).endsWith(Journal::segmentMark())) sizes << it->bytes;
    return sizes;
}

// A stream into one segment: the segment rolls over at a quarter of the cap and the old
// ones are pruned as it goes, so the journal stays within the cap and one segment, and
// what it keeps is the newest lines without a gap.
TEST(Journal, ALongStreamRollsOverAndStaysWithinTheCap) {
    QTemporaryDir dir;
    const qint64 cap = 64 * 1024;
    const qint64 segment = Journal::segmentLimitFor(cap);
    ASSERT_EQ(segment, cap / 4);
    Journal journal(dir.path(), cap);
    journal.startSegment(QStringLiteral("ttyUSB0"), kStart);
    const auto line = [](int i) {
        return "21:30:05.000  >N=" + QByteArray::number(i).rightJustified(6, '0');
    };
    int written = 0;
    for (int batch = 0; batch < 60; ++batch) {
        for (int i = 0; i < 200; ++i)
            journal.append(line(written++) + QByteArray(80, '.'));
        journal.flush();
        const QList<qint64> sizes = ownSegmentSizes(journal);
        const qint64 total = std::accumulate(sizes.begin(), sizes.end(), qint64(0));
        ASSERT_LE(total, cap + segment) << "batch " << batch;
        for (qint64 size : sizes)
            ASSERT_LE(size, segment) << "batch " << batch;
    }
    QStringList kept;
    const QList<JournalSegment> segments = journal.segments();
    ASSERT_GE(segments.size(), 4); // the cap holds four
    for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        for (const QString& l : decodedLines(readAll(it->path)))
            if (!l.endsWith(Journal::segmentMark())) kept << l.mid(17, 6);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(kept.last().toInt(), written - 1);
    for (qsizetype i = 1; i < kept.size(); ++i)
        ASSERT_EQ(kept[i].toInt(), kept[i - 1].toInt() + 1) << "a gap at " << kept[i].toStdString();
}

// The folder may be a link to one that holds the technician's own logs: pruning removes
// the journal's segments only, never a saved log, a link, or a file named like a segment
// without the journal's mark (a copy, or a segment of a version that wrote no mark).
TEST(Journal, PruningRemovesOnlyItsOwnSegmentsWhereverTheFolderPoints) {
    QTemporaryDir dir;
    const QString logs = dir.filePath("logs");
    ASSERT_TRUE(QDir().mkpath(logs));
    ASSERT_TRUE(QFile::link(logs, dir.filePath("journal")));
    const QByteArray stamped = "10:00:00.000  >DN=1\r\n";
    const struct {
        QString path;
        QByteArray text;
    } theirs[] = {
        {logs + "/12345_15.12.2026.log", stamped.repeated(200)},
        {logs + "/2020-01-01_00-00-00_ttyUSB0.log", stamped.repeated(100)},
        {logs + "/2020-01-01_00-00-01_ttyUSB0_12345.log", QByteArray()},
        {dir.filePath("outside.log"), stamped.repeated(100)},
    };
    for (const auto& f : theirs) {
        QFile file(f.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.text);
    }
    ASSERT_TRUE(QFile::link(dir.filePath("outside.log"), logs + "/2020-01-01_00-00-02_ttyS0.log"));

    Journal journal(dir.filePath("journal"), 3000);
    for (int i = 0; i < 8; ++i) {
        journal.startSegment(QStringLiteral("ttyUSB0"), kStart.addSecs(i));
        journal.append("21:30:05.000  >" + QByteArray(900, 'x'));
        journal.flush();
    }
    for (const auto& f : theirs)
        EXPECT_EQ(readAll(f.path), f.text) << f.path.toStdString();
    EXPECT_TRUE(QFileInfo(logs + "/2020-01-01_00-00-02_ttyS0.log").isSymLink());
    const QList<qint64> own = ownSegmentSizes(journal);
    EXPECT_LE(std::accumulate(own.begin(), own.end(), qint64(0)), 3000);
    EXPECT_FALSE(QFileInfo::exists(logs + "/2026-12-15_21-30-05_ttyUSB0.log"))
        << "the oldest own segment goes";
    EXPECT_TRUE(QFileInfo::exists(journal.currentPath()));
}

// A segment deleted by another program (noticed at the next sync, while the port is
// silent) or replaced by another file (noticed before the next write): lines go on in a
// new segment, never into the deleted file or the other one, and the window hears of it.
TEST(Journal, ASegmentDeletedByAnotherProgramGoesOnInANewOne) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "deleted");
        QTemporaryDir dir;
        std::atomic<int> calls{0};
        Journal journal(dir.path());
        journal.setStatusCallback([&calls] { ++calls; });
        journal.startSegment(QStringLiteral("ttyUSB0"), kStart);
        journal.append("21:30:05.000  >before");
        journal.flush();
        const QString first = journal.currentPath();
        QStringList notices;
        if (replaced) {
            ASSERT_TRUE(QFile::rename(first, dir.filePath("moved.txt")));
            QFile other(first);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("theirs\n");
        } else {
            ASSERT_TRUE(QFile::remove(first));
            ASSERT_TRUE(eventually(
                [&] {
                    notices << journal.takeNotices();
                    return !notices.isEmpty();
                },
                3 * Journal::kSyncIntervalMs));
        }
        journal.append("21:30:07.000  >after");
        journal.flush();
        notices << journal.takeNotices();
        ASSERT_EQ(notices.size(), 1) << notices.join('|').toStdString();
        EXPECT_TRUE(notices[0].contains(QFileInfo(first).fileName())) << notices[0].toStdString();
        EXPECT_TRUE(notices[0].contains(QFileInfo(journal.currentPath()).fileName()))
            << notices[0].toStdString();
        EXPECT_GE(calls.load(), 1);
        ASSERT_NE(journal.currentPath(), first);
        const QStringList lines = decodedLines(readAll(journal.currentPath()));
        ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
        EXPECT_TRUE(lines[0].endsWith(Journal::segmentMark()));
        EXPECT_EQ(lines[1], "21:30:07.000  >after");
        if (replaced) {
            EXPECT_EQ(readAll(first), "theirs\n");
        }
    }
}

// Journal/MaxTotalMB: only a whole number of megabytes in a sane range is taken;
// anything else keeps the default (never a tiny cap that deletes journals) and says so.
// A writer that holds its first write until released, so that the window can go on meanwhile.
struct HeldWriter {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, released = false;
    Journal::Writer writer() {
        return [this](int fd, const char* data, qint64 size) -> qint64 {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            return ::write(fd, data, size_t(size));
        };
    }
    void waitEntered() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// The unit's name cannot be given to the open segment (another file took it meanwhile): the
// lines go on in the file under its old name, the path says so, and a notice tells why.
TEST(Journal, ASegmentThatCannotBeRenamedKeepsItsNameAndSaysSo) {
    QTemporaryDir dir;
    HeldWriter held;
    Journal journal(dir.path(), Journal::kDefaultMaxTotalBytes, held.writer());
    journal.startSegment(QStringLiteral("ttyUSB0"), kStart);
    const QString first = journal.currentPath();
    journal.append("21:30:05.100  >first");
    held.waitEntered();
    journal.setUnitId(QStringLiteral("12345"));
    const QString wanted = journal.currentPath();
    ASSERT_NE(wanted, first);
    {
        QFile squatter(wanted);
        ASSERT_TRUE(squatter.open(QIODevice::WriteOnly));
        squatter.write("another program's file");
    }
    held.release();
    journal.append("21:30:05.200  >second");
    journal.flush();
    EXPECT_EQ(journal.currentPath(), first);
    EXPECT_TRUE(readAll(first).endsWith(">first\r\n21:30:05.200  >second\r\n"))
        << readAll(first).toStdString();
    EXPECT_EQ(readAll(wanted), "another program's file");
    const QStringList notices = journal.takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(QFileInfo(wanted).fileName())) << notices[0].toStdString();
}

// A roll-over between the unit's arrival and its renaming: the segment then open keeps the
// name of its own start, and the first segment's start names no later lines.
TEST(Journal, ARollOverBeforeTheRenameKeepsEachSegmentsOwnStart) {
    QTemporaryDir dir;
    HeldWriter held;
    const qint64 cap = 8 * 1024; // segments of 2 KB, nothing pruned
    Journal journal(dir.path(), cap, held.writer());
    journal.startSegment(QStringLiteral("ttyUSB0"), kStart);
    journal.append("21:30:05.000  >N=000");
    held.waitEntered();
    for (int i = 1; i <= 50; ++i)
        journal.append("21:30:05.000  >N=" + QByteArray::number(i).rightJustified(3, '0') +
                       QByteArray(80, '.'));
    journal.setUnitId(QStringLiteral("12345"));
    held.release();
    journal.flush();
    const QString startStamp = kStart.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QList<JournalSegment> segments = journal.segments();
    ASSERT_GE(segments.size(), 3);
    for (const JournalSegment& segment : segments) {
        if (!QFileInfo(segment.path).fileName().startsWith(startStamp)) continue;
        EXPECT_TRUE(readAll(segment.path).contains(">N=000\r\n")) << segment.path.toStdString();
    }
    const QString current = journal.currentPath();
    EXPECT_FALSE(QFileInfo(current).fileName().startsWith(startStamp)) << current.toStdString();
    EXPECT_TRUE(QFileInfo(current).fileName().contains(QStringLiteral("12345"))) << current.toStdString();
    EXPECT_TRUE(readAll(current).contains(">N=050")) << current.toStdString();
}

TEST(Journal, TheSizeSettingTakesOnlySaneNumbers) {
    const struct {
        QVariant value;
        qint64 bytes;
        bool problem;
    } cases[] = {
        {QVariant(), Journal::kDefaultMaxTotalBytes, false},
        {QVariant(QStringLiteral("512")), qint64(512) << 20, false},
        {QVariant(QStringLiteral(" 2048 ")), qint64(2048) << 20, false},
        {QVariant(qint64(3)), qint64(3) << 20, false},
        {QVariant(QStringLiteral("16777216")), qint64(16777216) << 20, false},
        {QVariant(QStringLiteral("2GB")), Journal::kDefaultMaxTotalBytes, true},
        {QVariant(QStringLiteral("0")), Journal::kDefaultMaxTotalBytes, true},
        {QVariant(QStringLiteral("-5")), Journal::kDefaultMaxTotalBytes, true},
        {QVariant(QStringLiteral("1.5")), Journal::kDefaultMaxTotalBytes, true},
        {QVariant(QStringLiteral("")), Journal::kDefaultMaxTotalBytes, true},
        {QVariant(QStringLiteral("16777217")), Journal::kDefaultMaxTotalBytes, true},
        {QVariant(QStringLiteral("8796093022208")), Journal::kDefaultMaxTotalBytes,
         true}, // 2^43: wrapped to 0
        {QVariant(QStringLiteral("99999999999999999999")), Journal::kDefaultMaxTotalBytes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        QString problem;
        EXPECT_EQ(Journal::maxTotalBytesFromSetting(c.value, &problem), c.bytes);
        EXPECT_EQ(!problem.isEmpty(), c.problem) << problem.toStdString();
        if (c.problem) {
            EXPECT_TRUE(problem.contains(c.value.toString())) << problem.toStdString();
        }
    }
}

} // namespace
