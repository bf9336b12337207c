// Values over time: the number behind a shown text, the bounded history with its thinned
// spans, the CSV form and the times of a saved log's stamps.

#include "trend/RecordedTimeline.h"
#include "trend/TrendCsv.h"
#include "trend/TrendStore.h"
#include "trend/ValueNumber.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace korvel;

namespace {

struct NumberCase {
    const char16_t* text;
    NumberKind kind;
    std::optional<double> number;
};

TEST(ValueNumber, ReadsTheNumberOfEveryKindOfShownText) {
    const NumberCase cases[] = {
        {u"12,70 В", NumberKind::Plain, 12.7},         // supply, Russian separator
        {u" 3.95 В", NumberKind::Plain, 3.95},         // battery, leading blank, point
        {u"[17]", NumberKind::Plain, 17},              // signal level
        {u"3[1024] B", NumberKind::Plain, 3},          // queue: its count
        {u"50 %", NumberKind::Plain, 50},              // memory used
        {u"350 мс", NumberKind::Plain, 350},           // answer wait
        {u"+25", NumberKind::Plain, 25},               // fuel sensor temperature
        {u"-56", NumberKind::Plain, -56},              //
        {u"55.75123", NumberKind::Plain, 55.75123},    // latitude as received
        {u"1234,56", NumberKind::Plain, 1234.56},      // engine hours
        {u"-", NumberKind::Plain, std::nullopt},       // the reset look
        {u"Err", NumberKind::Plain, std::nullopt},     // a temperature that is not a number
        {u"1:02:05", NumberKind::Plain, std::nullopt}, // a run time is not one number
        {u"12/3", NumberKind::Plain, std::nullopt},    // nor a pair
        {u"3.14.1", NumberKind::Plain, std::nullopt},
        {u"3,402823466E38", NumberKind::Plain, std::nullopt},
        {u"", NumberKind::Plain, std::nullopt},
        {u"10239 B", NumberKind::ByteCount, 10239},
        {u"10,0 KB", NumberKind::ByteCount, 10240},
        {u"1.5 MB", NumberKind::ByteCount, 1572864},
        {u"0", NumberKind::ByteCount, 0},
        {u"10 GB", NumberKind::ByteCount, std::nullopt},
        {u"замкнут", NumberKind::State, 1},
        {u"разомкнут", NumberKind::State, 0},
        {u"активирован", NumberKind::State, 1},
        {u"не активирован", NumberKind::State, 0},
        {u"1530", NumberKind::State, 1530}, // a frequency input
        {u"01", NumberKind::State, 1},
    };
    for (const NumberCase& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const std::optional<double> got = valueNumber(text, c.kind);
        ASSERT_EQ(got.has_value(), c.number.has_value()) << text.toStdString();
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.number) << text.toStdString();
        }
    }
}

TEST(TrendFields, IdentityTextsThatLookLikeNumbersAreNotKept) {
    for (const char* name : {"LL_DN", "LL_MN", "LL_DI1", "LL_CV0", "LL_ML5", "LL_PIN", "LL_SP", "LL_TW0"})
        EXPECT_EQ(trendField(name), nullptr) << name;
    for (const char* name : {"LL_PB0", "LL_PB1", "LL_ML", "LL_GS1", "LL_GS0", "LL_GS3", "LL_I3", "LL_CA",
                             "LL_LS9Y", "LL_OW5", "LL_GAS960"})
        EXPECT_NE(trendField(name), nullptr) << name;
    const TrendField& input = *trendField("LL_I2");
    EXPECT_EQ(trendFieldTitle(input, QStringLiteral("Частотный 2:")), QStringLiteral("Вход 2 (Частотный 2)"));
    EXPECT_EQ(trendFieldTitle(input, QStringLiteral("2:")), QStringLiteral("Вход 2"));
    EXPECT_EQ(trendFieldTitle(*trendField("LL_PB0")), QStringLiteral("Внешнее питание, В"));
}

// The samples a span covers, by their order of arrival.
struct Covered {
    double min = INFINITY, max = -INFINITY;
    qint64 minTime = 0, maxTime = 0;
};

TEST(ValueHistory, EverySpanKeepsTheMinimumAndMaximumOfItsSamplesThroughMerges) {
    // Small limits so the ring wraps and the spans are merged several times.
    ValueHistory h(/*recentCapacity=*/64, /*maxSpans=*/8, /*firstSpanSamples=*/4);
    QRandomGenerator random(7);
    std::vector<TrendSample> all;
    for (int i = 0; i < 5000; ++i) {
        // A noisy value with rare spikes both ways: an intermittent fault to be found.
        double v = 12.0 + random.bounded(100) / 100.0;
        if (random.bounded(500) == 0) v = random.bounded(2) ? 30.0 : -5.0;
        const TrendSample s{1'000'000 + i * 10, v};
        all.push_back(s);
        h.append(s.time, s.value);
    }
    ASSERT_EQ(h.count(), 5000);
    const std::vector<TrendSpan> spans = h.spans();
    ASSERT_LE(spans.size(), 8u);
    qint64 from = 0;
    for (const TrendSpan& span : spans) {
        ASSERT_GT(span.count, 0);
        Covered c;
        for (qint64 i = from; i < from + span.count; ++i) {
            const TrendSample& s = all[size_t(i)];
            if (s.value < c.min) c.min = s.value, c.minTime = s.time; // the first of equals
            if (s.value > c.max) c.max = s.value, c.maxTime = s.time;
        }
        EXPECT_EQ(span.first, all[size_t(from)].time);
        EXPECT_EQ(span.last, all[size_t(from + span.count - 1)].time);
        EXPECT_EQ(span.min, (TrendSample{c.minTime, c.min}));
        EXPECT_EQ(span.max, (TrendSample{c.maxTime, c.max}));
        from += span.count;
    }
    EXPECT_EQ(from, 5000) << "the spans cover every sample once";
    // The ring holds the newest samples as they came.
    ASSERT_EQ(h.recentSize(), 64);
    EXPECT_TRUE(h.recentIsPartial());
    for (qsizetype i = 0; i < 64; ++i)
        EXPECT_EQ(h.recent(i), all[size_t(5000 - 64 + i)]);
}

TEST(ValueHistory, MemoryStaysBoundedOverALongFlood) {
    ValueHistory h;
    for (qint64 i = 0; i < 3'000'000; ++i) // 8 hours at more than 100 values a second
        h.append(i * 10, double(i % 1000));
    EXPECT_LE(h.bytes(), ValueHistory::maxBytes() + qsizetype(sizeof(ValueHistory)));
    EXPECT_EQ(h.recentSize(), ValueHistory::kRecentCapacity);
    EXPECT_LT(qsizetype(h.spans().size()), ValueHistory::kMaxSpans + 1);
}

TEST(ValueHistory, PlotPointsKeepEachColumnsExtremesAndStayFew) {
    QRandomGenerator random(3);
    std::vector<TrendSample> all;
    for (int i = 0; i < 100'000; ++i)
        all.push_back({i * 100LL, random.bounded(1000) / 10.0});
    all[50'000].value = 500; // a spike long out of the ring
    ValueHistory spiked(1000, 64, 8);
    for (const TrendSample& s : all)
        spiked.append(s.time, s.value);

    const int columns = 200;
    const std::vector<TrendSample> points = spiked.plotPoints(0, all.back().time, columns);
    EXPECT_LE(points.size(), size_t(2 * columns + 2));
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                               [](const TrendSample& a, const TrendSample& b) { return a.time < b.time; }));
    EXPECT_NE(std::find(points.begin(), points.end(), all[50'000]), points.end())
        << "a spike thinned into the spans is still drawn";

    // Within the ring each column shows its own extremes.
    const qint64 from = all[99'500].time, to = all.back().time;
    const std::vector<TrendSample> recent = spiked.plotPoints(from, to, 10);
    const auto [lo, hi] = std::minmax_element(all.begin() + 99'500, all.end(),
                                              [](auto& a, auto& b) { return a.value < b.value; });
    EXPECT_NE(std::find(recent.begin(), recent.end(), *lo), recent.end());
    EXPECT_NE(std::find(recent.begin(), recent.end(), *hi), recent.end());
    EXPECT_EQ(recent.front(), all[99'499]) << "the sample before the range, so the line reaches the edge";
}

TEST(ValueHistory, HeldSamplesAreTheSpanExtremesThenTheRingInTimeOrder) {
    ValueHistory h(/*recentCapacity=*/10, /*maxSpans=*/16, /*firstSpanSamples=*/5);
    for (int i = 0; i < 10; ++i)
        h.append(i, i);
    bool thinned = true;
    std::vector<TrendSample> held = h.heldSamples(&thinned);
    EXPECT_FALSE(thinned);
    EXPECT_EQ(held.size(), 10u);
    for (int i = 10; i < 30; ++i)
        h.append(i, i % 3 == 0 ? -i : i);
    held = h.heldSamples(&thinned);
    EXPECT_TRUE(thinned);
    EXPECT_TRUE(std::is_sorted(held.begin(), held.end(),
                               [](const TrendSample& a, const TrendSample& b) { return a.time < b.time; }));
    EXPECT_EQ(held.back(), (TrendSample{29, 29}));
    EXPECT_EQ(held[held.size() - 10].time, 20) << "the whole ring";
    EXPECT_EQ(held.front(), (TrendSample{0, 0}));
}

TEST(TrendStore, KeepsNumbersOnlyAndTellsAViewOnceUntilAskedAgain) {
    TrendStore store;
    int told = 0;
    store.notifyOnce([&] { ++told; });
    EXPECT_TRUE(store.record("LL_PB0", u"12,70 В", 1000));
    EXPECT_FALSE(store.record("LL_PB0", u"-", 2000));
    EXPECT_FALSE(store.record("LL_DN", u"12345", 2000)) << "an identity is not a value over time";
    EXPECT_TRUE(store.record("LL_PB0", u"12,80 В", 3000));
    EXPECT_EQ(told, 1);
    ASSERT_NE(store.history("LL_PB0"), nullptr);
    EXPECT_EQ(store.history("LL_PB0")->recentSamples(),
              (std::vector<TrendSample>{{1000, 12.7}, {3000, 12.8}}));
    EXPECT_EQ(store.recordedFields(), std::vector<int>{trendFieldIndex("LL_PB0")});
    store.clear();
    EXPECT_EQ(store.history("LL_PB0"), nullptr);
}

// A time today at h:m:s.ms local time.
qint64 today(int h, int m, int s, int ms) {
    return QDateTime(QDate(2024, 12, 14), QTime(h, m, s, ms)).toMSecsSinceEpoch();
}

TEST(TrendCsv, TitleLineThenOneLinePerSampleWithTheLocalesSeparator) {
    const std::vector<TrendSample> samples{
        {today(10, 5, 3, 500), 12.7}, {today(10, 5, 4, 7), -0.25}, {today(23, 59, 59, 999), 1234567}};
    const QByteArray ru = encodeTrendCsv(samples, QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(ru, QByteArray("\xEF\xBB\xBF") + QStringLiteral("время;значение\r\n").toUtf8() +
                      "10:05:03.500;12,7\r\n10:05:04.007;-0,25\r\n23:59:59.999;1234567\r\n");
    const QByteArray en = encodeTrendCsv(samples, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(en.endsWith("10:05:04.007;-0.25\r\n23:59:59.999;1234567\r\n"));
}

TEST(TrendCsv, AFileIsWrittenWholeOrNotAtAll) {
    QTemporaryDir dir;
    const QString path = dir.filePath("pb0.csv");
    TrendCsvFile file(path, QLocale(QLocale::Russian));
    ASSERT_EQ(file.open(), QString());
    file.append(today(1, 2, 3, 4), 5.5);
    EXPECT_FALSE(QFile::exists(path)) << "nothing under the name before commit";
    ASSERT_EQ(file.commit(), QString());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().endsWith("01:02:03.004;5,5\r\n"));

    // A folder in the file's place is refused, and left as it is.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.csv"));
    EXPECT_FALSE(writeTrendCsv(dir.filePath("taken.csv"), {}, QLocale()).isEmpty());
    EXPECT_TRUE(QFileInfo(dir.filePath("taken.csv")).isDir());
}

TEST(RecordedTimeline, StampsGoOnOverMidnightAndRepeatAsked) {
    RecordedTimeline t(QDate(2024, 12, 14));
    const qint64 a = t.at(QTime(23, 59, 59, 900).msecsSinceStartOfDay());
    EXPECT_EQ(a, today(23, 59, 59, 900));
    EXPECT_EQ(t.at(QTime(23, 59, 59, 900).msecsSinceStartOfDay()), a) << "the same line asked twice";
    EXPECT_EQ(t.at(QTime(0, 0, 0, 100).msecsSinceStartOfDay()), a + 200);
    EXPECT_EQ(trendTimeText(a + 200), QStringLiteral("00:00:00.100"));
    EXPECT_EQ(t.at(-1), a + 200) << "a line without a stamp takes the last stamp's time";
    // After a jump back the lines play again: an unstamped first line takes the wall clock's
    // time, never the stamp from before the jump, which would move the next stamp a day on.
    t.reset();
    EXPECT_LE(std::abs(t.at(-1) - QDateTime::currentMSecsSinceEpoch()), 60'000);
    EXPECT_EQ(t.at(QTime(8, 0).msecsSinceStartOfDay()), today(8, 0, 0, 0));
}

} // namespace
