#include "LogStore.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

namespace {

QList<QByteArray> SnapshotLines(const TLogSnapshot& snap) {
    QList<QByteArray> lines;
    for (const auto& chunk : snap.Chunks())
        for (qsizetype i = 0; i < chunk->LineCount(); ++i)
            lines.append(chunk->Line(i).toByteArray());
    return lines;
}

QList<QByteArray> StoreLines(const TLogStore& store) {
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < store.LineCount(); ++i)
        lines.append(store.Line(i).toByteArray());
    return lines;
}

// Lines of many lengths, the empty one and ones longer than any small chunk among them.
QList<QByteArray> SampleLines() {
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
    TLogStore store(GetParam());
    const QList<QByteArray> lines = SampleLines();
    for (const QByteArray& l : lines)
        store.Append({l});
    EXPECT_EQ(store.LineCount(), lines.size());
    EXPECT_EQ(StoreLines(store), lines);
    EXPECT_EQ(SnapshotLines(store.Snapshot()), lines);
}

// A snapshot keeps the log as it was: later lines and a Clear do not reach it.
TEST_P(LogStoreChunks, SnapshotIsUnaffectedByLaterChanges) {
    TLogStore store(GetParam());
    const QList<QByteArray> lines = SampleLines();
    for (const QByteArray& l : lines)
        store.Append({l});
    const TLogSnapshot snap = store.Snapshot();
    for (int i = 0; i < 100; ++i)
        store.Append({"later ", QByteArray::number(i)});
    store.Clear();
    for (int i = 0; i < 100; ++i)
        store.Append({"after clear"});
    EXPECT_EQ(snap.LineCount(), lines.size());
    EXPECT_EQ(SnapshotLines(snap), lines);
    EXPECT_EQ(store.LineCount(), 100);
    EXPECT_EQ(store.Line(99), "after clear");
}

INSTANTIATE_TEST_SUITE_P(ChunkSizes, LogStoreChunks,
                         ::testing::Values(1, 7, 64, TLogStore::kDefaultChunkSize));

TEST(LogStore, PartsFormOneLine) {
    TLogStore store;
    store.Append({"12:00:00.000", "  ", "", ">GS=1;2"});
    store.Append({});
    ASSERT_EQ(store.LineCount(), 2);
    EXPECT_EQ(store.Line(0), "12:00:00.000  >GS=1;2");
    EXPECT_EQ(store.Line(1), "");
    EXPECT_EQ(store.TextBytes(), 21);
}
