#include "log/LogStore.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

using namespace korvel;

namespace {

QList<QByteArray> snapshotLines(const LogSnapshot& snap) {
    QList<QByteArray> lines;
    for (const auto& chunk : snap.chunks())
        for (qsizetype i = 0; i < chunk->lineCount(); ++i)
            lines.append(chunk->line(i).toByteArray());
    return lines;
}

QList<QByteArray> storeLines(const LogStore& store) {
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < store.lineCount(); ++i)
        lines.append(store.line(i).toByteArray());
    return lines;
}

// Lines of many lengths, the empty one and ones longer than any small chunk among them.
QList<QByteArray> sampleLines() {
    QList<QByteArray> lines;
    for (int i = 0; i < 300; ++i)
        lines.append(QByteArray(i % 37, char('a' + i % 26)) + QByteArray::number(i));
    lines.append(QByteArray());
    lines.append(QByteArray(200'000, 'x'));
    lines.append(QByteArray("\xC0\xFF\r\n\0 tail", 10));
    return lines;
}

} // namespace

class LogStoreChunks : public ::testing::TestWithParam<qsizetype> {};

// Lines come back byte for byte whatever the chunk size, lines longer than a chunk included.
TEST_P(LogStoreChunks, LinesRoundTrip) {
    LogStore store(GetParam());
    const QList<QByteArray> lines = sampleLines();
    for (const QByteArray& l : lines)
        store.append({l});
    EXPECT_EQ(store.lineCount(), lines.size());
    EXPECT_EQ(storeLines(store), lines);
    EXPECT_EQ(snapshotLines(store.snapshot()), lines);
}

// A snapshot keeps the log as it was: later lines and a Clear do not reach it.
TEST_P(LogStoreChunks, SnapshotIsUnaffectedByLaterChanges) {
    LogStore store(GetParam());
    const QList<QByteArray> lines = sampleLines();
    for (const QByteArray& l : lines)
        store.append({l});
    const LogSnapshot snap = store.snapshot();
    for (int i = 0; i < 100; ++i)
        store.append({"later ", QByteArray::number(i)});
    store.clear();
    for (int i = 0; i < 100; ++i)
        store.append({"after clear"});
    EXPECT_EQ(snap.lineCount(), lines.size());
    EXPECT_EQ(snapshotLines(snap), lines);
    EXPECT_EQ(store.lineCount(), 100);
    EXPECT_EQ(store.line(99), "after clear");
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
    EXPECT_EQ(store.textBytes(), 21);
}
