#include "log/LogFile.h"
#include "log/LogStore.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QLocale>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <thread>
#include <unistd.h>

using namespace korvel;

namespace {

QList<QByteArray> snapshotLines(const LogSnapshot& snap) {
    QList<QByteArray> lines;
    const QString error = snap.forEachLine([&](QByteArrayView line) {
        lines.append(line.toByteArray());
        return true;
    });
    EXPECT_EQ(error, QString());
    return lines;
}

QList<QByteArray> storeLines(const LogStore& store) {
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < store.lineCount(); ++i)
        lines.append(store.line(i));
    return lines;
}

QList<QByteArray> walkedLines(const LogStore& store, qint64 first, qint64 last) {
    QList<QByteArray> lines;
    EXPECT_TRUE(store.forEachLine(first, last, [&](QByteArrayView line) {
        lines.append(line.toByteArray());
        return true;
    }));
    return lines;
}

// Lines of many lengths, the empty one, ones longer than any small chunk, line ends
// at both ends and inside, and enough of them to fill several index blocks.
QList<QByteArray> sampleLines() {
    QList<QByteArray> lines;
    for (int i = 0; i < 9000; ++i)
        lines.append(QByteArray(i % 37, char('a' + i % 26)) + QByteArray::number(i));
    lines.append(QByteArray());
    lines.append(QByteArray(200'000, 'x'));
    lines.append(QByteArray("\xC0\xFF\r\n\0 tail", 10));
    lines.append("ends with CR\r");
    lines.append("ends with LF\n");
    lines.append("\r\n");
    return lines;
}

// Distinct lines of varying length, enough to seal several index blocks.
QList<QByteArray> floodLines(int count, int from = 0) {
    QList<QByteArray> lines;
    for (int i = from; i < from + count; ++i)
        lines.append("07:03:09.042  >GS=" + QByteArray::number(i) + QByteArray(i % 29, char('a' + i % 26)));
    return lines;
}

// Some lines in a random (fixed) order, so sealed blocks are read back out of turn.
void expectRandomLines(const LogStore& store, const QList<QByteArray>& lines, int reads) {
    std::mt19937 random(7);
    std::uniform_int_distribution<qsizetype> pick(0, lines.size() - 1);
    for (int n = 0; n < reads; ++n) {
        const qsizetype i = pick(random);
        ASSERT_EQ(store.line(i), lines[i]) << i;
    }
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A store whose spill file lives in a folder of the test's own.
class SpillStore {
  public:
    explicit SpillStore(qsizetype chunkSize = LogStore::kDefaultChunkSize) : store(chunkSize) {
        store.setSpillFolder(dir.path());
    }
    QTemporaryDir dir;
    LogStore store;
};

} // namespace

class LogStoreChunks : public ::testing::TestWithParam<qsizetype> {};

// Lines come back byte for byte whatever the tail size, through single reads, walks
// over any range and snapshots, lines longer than the tail included.
TEST_P(LogStoreChunks, LinesRoundTrip) {
    SpillStore s(GetParam());
    const QList<QByteArray> lines = sampleLines();
    for (const QByteArray& l : lines)
        s.store.append({l});
    EXPECT_EQ(s.store.lineCount(), lines.size());
    EXPECT_EQ(s.store.spillError(), QString());
    EXPECT_EQ(storeLines(s.store), lines);
    EXPECT_EQ(snapshotLines(s.store.snapshot()), lines);
    // Ranges that start and end inside index blocks and inside the long line's neighbourhood.
    for (const auto& [first, last] : {std::pair<qint64, qint64>{4000, 8200}, {8999, 9003}, {0, 0}})
        EXPECT_EQ(walkedLines(s.store, first, last), lines.mid(first, last - first + 1)) << first;
}

// A snapshot keeps the log as it was: later lines and a Clear (which lets go of the
// spill file) do not reach it.
TEST_P(LogStoreChunks, SnapshotIsUnaffectedByLaterChanges) {
    SpillStore s(GetParam());
    const QList<QByteArray> lines = sampleLines();
    for (const QByteArray& l : lines)
        s.store.append({l});
    const LogSnapshot snap = s.store.snapshot();
    for (int i = 0; i < 100; ++i)
        s.store.append({"later ", QByteArray::number(i)});
    s.store.clear();
    for (int i = 0; i < 100; ++i)
        s.store.append({"after clear"});
    EXPECT_EQ(snap.lineCount(), lines.size());
    EXPECT_EQ(snapshotLines(snap), lines);
    EXPECT_EQ(s.store.lineCount(), 100);
    EXPECT_EQ(s.store.line(99), "after clear");
}

INSTANTIATE_TEST_SUITE_P(chunkSizes, LogStoreChunks,
                         ::testing::Values(1, 7, 64, LogStore::kDefaultChunkSize));

TEST(LogStore, PartsFormOneLine) {
    LogStore store;
    store.append({"12:00:00.000", "  ", "", ">GS=1;2"});
    store.append({});
    ASSERT_EQ(store.lineCount(), 2);
    EXPECT_EQ(store.line(0), "12:00:00.000  >GS=1;2");
    EXPECT_EQ(store.line(1), "");
    EXPECT_EQ(store.textBytes(), 21 + 2 + 2); // each line kept with CR LF
    EXPECT_EQ(store.textBytes(0, 1), 22);     // as copied: the lines and one line break
}

// The text goes to the spill file: memory holds only the unwritten tail, however
// much text there is.
TEST(LogStore, TextLeavesMemory) {
    SpillStore s(4096);
    for (int i = 0; i < 50'000; ++i)
        s.store.append({"07:03:09.042  >GS=1;12;55.751244;37.618423;", QByteArray::number(i)});
    EXPECT_GT(s.store.textBytes(), 2'000'000);
    EXPECT_LE(s.store.memoryTextBytes(), 4096);
    EXPECT_EQ(s.store.line(31'337), "07:03:09.042  >GS=1;12;55.751244;37.618423;31337");
    EXPECT_TRUE(QDir(s.dir.path()).isEmpty()); // the spill file has no name
}

// Sealed index blocks leave memory and come back byte for byte, read in any order,
// walked across block edges, and read on another thread while lines are added and
// the log is cleared.
TEST(LogStoreIndex, SealedBlocksComeBackFromTheIndexFile) {
    SpillStore s;
    constexpr int kBlocks = 60;
    const QList<QByteArray> lines = floodLines(kBlocks * LogStore::kLinesPerBlock + 100);
    for (const QByteArray& l : lines)
        s.store.append({l});
    // Sixty blocks of index in memory alone would be 960 KiB.
    EXPECT_LT(s.store.allocatedBytes(), 600 * 1024);
    EXPECT_TRUE(QDir(s.dir.path()).isEmpty()); // the index file has no name either
    expectRandomLines(s.store, lines, 3000);
    const qint64 edge = 5 * LogStore::kLinesPerBlock;
    EXPECT_EQ(walkedLines(s.store, edge - 3, edge + 2), lines.mid(edge - 3, 6));
    EXPECT_EQ(s.store.textBytes(edge - 1, edge), lines[edge - 1].size() + 1 + lines[edge].size());

    const LogSnapshot snap = s.store.snapshot();
    QList<QByteArray> read;
    std::thread saver([&] { read = snapshotLines(snap); });
    const QList<QByteArray> later = floodLines(4 * LogStore::kLinesPerBlock, lines.size());
    for (const QByteArray& l : later)
        s.store.append({l});
    expectRandomLines(s.store, lines + later, 500);
    saver.join();
    EXPECT_EQ(read, lines);
    s.store.clear();
    s.store.append({"after clear"});
    EXPECT_EQ(snapshotLines(snap), lines);
    EXPECT_EQ(s.store.line(0), "after clear");
}

struct IndexFault {
    const char* name;
    int failOnIndexWrite; // 1-based; 0: the index file cannot be created
    qint64 partBytes;     // bytes the failing write still takes before the error
};

void PrintTo(const IndexFault& f, std::ostream* os) {
    *os << f.name;
}

class LogStoreIndexFault : public ::testing::TestWithParam<IndexFault> {};

// An index file that cannot be created or written: the blocks stay in memory and
// no line is lost; the text still goes to its own spill file.
TEST_P(LogStoreIndexFault, BlocksStayInMemory) {
    const IndexFault fault = GetParam();
    SpillStore s(1024);
    int textFd = -1;
    int indexWrites = 0;
    s.store.setSpillWriter([&](int fd, const char* data, qint64 size) -> qint64 {
        if (textFd < 0) textFd = fd; // the text file is written long before a block fills
        if (fd == textFd || ++indexWrites < fault.failOnIndexWrite) return ::write(fd, data, size_t(size));
        if (indexWrites == fault.failOnIndexWrite && fault.partBytes > 0)
            return ::write(fd, data, size_t(std::min(size, fault.partBytes)));
        errno = ENOSPC;
        return -1;
    });
    const QList<QByteArray> lines = floodLines(5 * LogStore::kLinesPerBlock + 10);
    bool folderGone = false;
    for (const QByteArray& l : lines) {
        s.store.append({l});
        // The text file is made at the first flush, the index file only when a block fills.
        if (fault.failOnIndexWrite == 0 && textFd >= 0 && !folderGone) {
            ASSERT_LT(s.store.lineCount(), LogStore::kLinesPerBlock);
            ASSERT_TRUE(QDir(s.dir.path()).removeRecursively());
            folderGone = true;
        }
    }
    const LogSnapshot snap = s.store.snapshot();
    EXPECT_EQ(s.store.spillError(), QString());
    EXPECT_LT(s.store.memoryTextBytes(), s.store.textBytes());
    expectRandomLines(s.store, lines, 2000);
    EXPECT_EQ(walkedLines(s.store, 0, lines.size() - 1), lines);
    EXPECT_EQ(snapshotLines(snap), lines);
}

INSTANTIATE_TEST_SUITE_P(faults, LogStoreIndexFault,
                         ::testing::Values(IndexFault{"FolderGone", 0, 0}, IndexFault{"FullAtOnce", 1, 0},
                                           IndexFault{"FullMidWrite", 2, 100}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct SpillFault {
    const char* name;
    int failOnWrite;  // 1-based; 0: the spill file cannot be created at all
    qint64 partBytes; // bytes the failing write still takes before the error
    int error;
};

void PrintTo(const SpillFault& f, std::ostream* os) {
    *os << f.name;
}

class LogStoreSpillFault : public ::testing::TestWithParam<SpillFault> {};

// A disk that fills up or a folder that cannot take the file: no line is lost, the
// store keeps them in memory and says why.
TEST_P(LogStoreSpillFault, LinesStayInMemoryAndTheReasonIsKept) {
    const SpillFault fault = GetParam();
    SpillStore s(1024);
    if (fault.failOnWrite == 0) s.store.setSpillFolder(s.dir.filePath("missing/folder"));
    int writes = 0;
    s.store.setSpillWriter([&](int fd, const char* data, qint64 size) -> qint64 {
        if (++writes < fault.failOnWrite) return ::write(fd, data, size_t(size));
        if (writes == fault.failOnWrite && fault.partBytes > 0)
            return ::write(fd, data, size_t(std::min(size, fault.partBytes)));
        errno = fault.error;
        return -1;
    });
    QList<QByteArray> lines;
    for (int i = 0; i < 2000; ++i) {
        lines.append("07:03:09.042  >LINE=" + QByteArray::number(i) + QByteArray(i % 13, 'q'));
        s.store.append({lines.back()});
    }
    const LogSnapshot snap = s.store.snapshot();
    s.store.append({"after the snapshot"});
    EXPECT_FALSE(s.store.spillError().isEmpty());
    EXPECT_TRUE(s.store.spillError().contains(qt_error_string(fault.error)))
        << s.store.spillError().toStdString();
    EXPECT_EQ(storeLines(s.store).mid(0, 2000), lines);
    EXPECT_EQ(s.store.line(2000), "after the snapshot");
    EXPECT_EQ(snapshotLines(snap), lines);
    if (fault.failOnWrite > 1) {
        EXPECT_LT(s.store.memoryTextBytes(), s.store.textBytes()); // the start is on disk
    }

    s.store.setSpillWriter({});
    s.store.setSpillFolder(s.dir.path());
    s.store.clear(); // a fresh start tries the disk again
    for (const QByteArray& l : lines)
        s.store.append({l});
    EXPECT_EQ(s.store.spillError(), QString());
    EXPECT_EQ(storeLines(s.store), lines);
}

INSTANTIATE_TEST_SUITE_P(faults, LogStoreSpillFault,
                         ::testing::Values(SpillFault{"NoFolder", 0, 0, ENOENT},
                                           SpillFault{"FullAtOnce", 1, 0, ENOSPC},
                                           SpillFault{"FullMidWrite", 5, 100, ENOSPC},
                                           SpillFault{"IoError", 3, 0, EIO}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct OpenCase {
    const char* name;
    QByteArray file;
    QList<QByteArray> lines;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class LogStoreOpen : public ::testing::TestWithParam<OpenCase> {};

// Saved logs and journal segments read back as the lines that went in; the CR LF
// closing a saved log is no line.
TEST_P(LogStoreOpen, FileLinesAreTheLog) {
    QTemporaryDir dir;
    const QString path = dir.filePath("in.log");
    writeFile(path, GetParam().file);
    QString error;
    std::optional<LogStore> store = LogStore::fromFile(path, &error);
    ASSERT_TRUE(store) << error.toStdString();
    EXPECT_EQ(storeLines(*store), GetParam().lines);
    EXPECT_EQ(snapshotLines(store->snapshot()), GetParam().lines);
    EXPECT_EQ(store->openedPath(), path);
}

INSTANTIATE_TEST_SUITE_P(
    files, LogStoreOpen,
    ::testing::Values(OpenCase{"SavedLog",
                               "00:00:00.001  >A=1\r\n00:00:00.002  >B=2\r\n\r\n",
                               {"00:00:00.001  >A=1", "00:00:00.002  >B=2"}},
                      OpenCase{"JournalSegment",
                               "00:00:00.001  >A=1\r\n00:00:00.002  \r\n",
                               {"00:00:00.001  >A=1", "00:00:00.002  "}},
                      OpenCase{"EmptySavedLog", "\r\n", {}}, OpenCase{"EmptyFile", "", {}},
                      OpenCase{"LfOnlyAndUnfinishedLastLine", "a\n\nb\r\nc", {"a", "", "b", "c"}},
                      OpenCase{"InnerCarriageReturn", "a\rb\r\n\r\n", {"a\rb"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A file larger than the scan block, with lines across the block edges; lines written
// after opening follow the file's, and a save writes them all in the saved-log format.
TEST(LogStoreOpenLarge, LinesAcrossScanBlocksAndLaterLines) {
    QTemporaryDir dir;
    QByteArray text;
    QList<QByteArray> lines;
    for (int i = 0; text.size() < 9'000'000; ++i) {
        lines.append("12:00:00.000  >LINE=" + QByteArray::number(i) + QByteArray(i % 61, 'z'));
        text += lines.back() + "\r\n";
    }
    writeFile(dir.filePath("big.log"), text);
    QString error;
    std::optional<LogStore> store = LogStore::fromFile(dir.filePath("big.log"), &error);
    ASSERT_TRUE(store) << error.toStdString();
    ASSERT_EQ(store->lineCount(), lines.size());
    ASSERT_GT(lines.size(), 3 * LogStore::kLinesPerBlock);
    for (qsizetype i : {qsizetype(0), lines.size() / 3, lines.size() / 2 + 7, lines.size() - 1})
        EXPECT_EQ(store->line(i), lines[i]) << i;
    expectRandomLines(*store, lines, 2000);
    store->append({"written later"});
    EXPECT_EQ(store->line(lines.size()), "written later");
    ASSERT_EQ(writeLogFile(store->snapshot(), dir.filePath("saved.log")), QString());
    QFile saved(dir.filePath("saved.log"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), text + "written later\r\n\r\n");
}

TEST(LogStoreOpenLarge, UnreadableTargetsGiveAReason) {
    QTemporaryDir dir;
    for (const QString& path : {dir.filePath("missing.log"), dir.path()}) {
        QString error;
        EXPECT_FALSE(LogStore::fromFile(path, &error)) << path.toStdString();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
    }
}

namespace {

// A received line as the log stores it: stamp, two spaces, text; numbered to check order.
QByteArray stampedLine(int i) {
    const int s = i / 1000;
    return QByteArray::number(10 + s / 3600 % 10) + ':' +
           QByteArray::number(s / 60 % 60).rightJustified(2, '0') + ':' +
           QByteArray::number(s % 60).rightJustified(2, '0') + '.' +
           QByteArray::number(i % 1000).rightJustified(3, '0') +
           "  >N=" + QByteArray::number(i).rightJustified(7, '0') + ";" + QByteArray(80, 'v');
}

int numberOf(const QByteArray& line) {
    return line.mid(17, 7).toInt();
}

// The lines after the note run on without a gap up to the last one appended.
void expectNewestRun(const QList<QByteArray>& lines, int last) {
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(numberOf(lines.last()), last);
    for (qsizetype i = 2; i < lines.size(); ++i)
        ASSERT_EQ(numberOf(lines[i]), numberOf(lines[i - 1]) + 1) << "at " << i;
}

} // namespace

// Past its size the store drops its oldest lines a block at a time and gives their disk
// space back, so the spill files stay near the limit; the first line says how many went,
// with the stamp of the line after it, and a saved log starts with it. A save under way
// keeps reading what it began with: the space goes back once it is done.
TEST(LogStoreBounds, TheOldestLinesLeaveAtTheLimitAndTheirSpaceIsFreed) {
    QTemporaryDir dir;
    LogStore store;
    store.setSpillFolder(dir.path());
    const qint64 limit = 2 << 20;
    store.setBounds({limit, false, true, {}});
    const qint64 block = LogStore::kLinesPerBlock * (stampedLine(0).size() + 2);
    int n = 0;
    std::optional<LogSnapshot> saving;
    QList<QByteArray> savingLines;
    for (; n < 70'000; ++n) {
        store.append({stampedLine(n)});
        if (n == 3000) {
            saving = store.snapshot();
            savingLines = snapshotLines(*saving);
        }
        if (n % 4096 == 0) {
            ASSERT_LE(store.storedBytes(), limit + block) << n;
            if (!saving) {
                ASSERT_LE(store.diskBytes(), limit + 2 * block) << n;
            }
        }
        if (n == 30'000) {
            ASSERT_GT(store.droppedLines(), 0);
            EXPECT_EQ(snapshotLines(*saving), savingLines) << "a snapshot reads its lines after a drop";
            saving.reset();
        }
    }
    EXPECT_LE(store.diskBytes(), limit + 2 * block);
    // Every drop frees all it can: no block is left behind at the edge of each hole.
    EXPECT_LE(store.diskBytes(), store.storedBytes() - store.memoryTextBytes() + 16 * 1024);

    const QList<QByteArray> lines = storeLines(store);
    ASSERT_EQ(lines.size(), store.lineCount());
    expectNewestRun(lines, n - 1);
    EXPECT_EQ(numberOf(lines[1]), store.droppedLines());
    const QString note =
        QStringLiteral("Начало лога удалено из окна: %1 строк (лимит 2 МБ); журнал сеансов хранит их")
            .arg(QLocale().toString(store.droppedLines()));
    EXPECT_EQ(store.dropNote(), note);
    EXPECT_EQ(QStringDecoder("windows-1251").decode(lines[0].mid(12)), "  " + note);
    EXPECT_EQ(lines[0].left(12), lines[1].left(12));
    EXPECT_EQ(walkedLines(store, 0, store.lineCount() - 1), lines);
    EXPECT_EQ(snapshotLines(store.snapshot()), lines);
    EXPECT_EQ(store.textBytes(0, 1), lines[0].size() + 1 + lines[1].size());

    // Many drops, one at every block: each frees all it can, leaving no block behind at
    // the edge of its hole.
    store.clear();
    store.setBounds({64 * 1024, false, true, {}});
    for (int i = 0; i < 200 * LogStore::kLinesPerBlock; ++i)
        store.append({"10:00:00.000  >A=1"});
    EXPECT_GT(store.droppedLines(), 190 * LogStore::kLinesPerBlock);
    EXPECT_LE(store.diskBytes(), 512 * 1024);

    // A clear starts afresh: no note, nothing dropped.
    store.clear();
    store.append({stampedLine(1)});
    EXPECT_EQ(storeLines(store), QList<QByteArray>{stampedLine(1)});
    EXPECT_EQ(store.droppedLines(), 0);
}

// The file system of the spill files keeps a floor of free space: 1 GB, or 5 % of a
// smaller one. Below it the oldest lines go, above it none.
TEST(LogStoreBounds, ADiskShortOfSpaceDropsTheOldestLines) {
    constexpr qint64 MB = 1 << 20;
    const struct {
        qint64 total, available;
        bool drops;
        qint64 floorMB; // as the note gives it: whole megabytes, rounded up
    } cases[] = {
        {100'000 * MB, 2000 * MB, false, 0}, {100'000 * MB, 1000 * MB, true, 1024},
        {4000 * MB, 300 * MB, false, 0},     {4000 * MB, 150 * MB, true, 200},
        {8192 * MB, 300 * MB, true, 410}, // a floor of 409.6 MB
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.available);
        QTemporaryDir dir;
        LogStore store;
        store.setSpillFolder(dir.path());
        LogStore::Bounds bounds{0, true, false, [&c](int, qint64* available, qint64* total) {
                                    *available = c.available;
                                    *total = c.total;
                                    return true;
                                }};
        store.setBounds(bounds);
        const int count = 5 * LogStore::kLinesPerBlock;
        for (int n = 0; n < count; ++n)
            store.append({stampedLine(n)});
        EXPECT_EQ(store.droppedLines() > 0, c.drops);
        if (!c.drops) continue;
        const QList<QByteArray> lines = storeLines(store);
        expectNewestRun(lines, count - 1);
        EXPECT_EQ(QStringDecoder("windows-1251").decode(lines[0].mid(14)),
                  QStringLiteral("Начало лога удалено из окна: %1 строк (на диске свободно меньше %2 МБ)")
                      .arg(QLocale().toString(store.droppedLines()), QLocale().toString(c.floorMB)));
    }
}

// Log/MaxViewMB: a whole number of megabytes in a sane range, else the default and a note.
TEST(LogStoreBounds, TheSizeSettingTakesOnlySaneNumbers) {
    const qint64 fallback = LogStore::kDefaultMaxMB << 20;
    const struct {
        QVariant value;
        qint64 bytes;
        bool problem;
    } cases[] = {
        {QVariant(), fallback, false},
        {QVariant(QStringLiteral("16")), qint64(16) << 20, false},
        {QVariant(QStringLiteral(" 4096 ")), qint64(4096) << 20, false},
        {QVariant(QStringLiteral("0")), fallback, true},
        {QVariant(QStringLiteral("2 ГБ")), fallback, true},
        {QVariant(QStringLiteral("-1")), fallback, true},
        {QVariant(QStringLiteral("16777217")), fallback, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        QString problem;
        EXPECT_EQ(LogStore::maxBytesFromSetting(c.value, &problem), c.bytes);
        EXPECT_EQ(!problem.isEmpty(), c.problem);
    }
}
