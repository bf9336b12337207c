#pragma once
// One value over time, in bounded memory: the most recent samples as received, and a
// history of the whole run thinned to the minimum and maximum of each span of samples.
//
// The recent ring holds up to recentCapacity samples (16 bytes each); older ones are
// dropped from it. Every sample, also those still in the ring, is counted into the
// history's spans: each closed span covers spanSamples() samples and keeps the first and
// last time and the minimum and maximum with their times. When maxSpans spans are
// closed, neighbours are merged in pairs and the span length doubles, so the history
// stays within maxSpans spans however long the run.

#include <QtGlobal>

#include <vector>

namespace korvel {

struct TrendSample {
    qint64 time = 0; // milliseconds since the epoch
    double value = 0;

    friend bool operator==(const TrendSample&, const TrendSample&) = default;
};

struct TrendSpan {
    qint64 first = 0; // time of the first and the last sample
    qint64 last = 0;
    TrendSample min; // the smallest value and when it came (the first of equals)
    TrendSample max; // the largest
    qint64 count = 0;
};

class ValueHistory {
  public:
    static constexpr qsizetype kRecentCapacity = 16384;
    static constexpr qsizetype kMaxSpans = 2048;
    static constexpr qint64 kFirstSpanSamples = 16;

    explicit ValueHistory(qsizetype recentCapacity = kRecentCapacity, qsizetype maxSpans = kMaxSpans,
                          qint64 firstSpanSamples = kFirstSpanSamples);

    void append(qint64 time, double value);

    // Samples received since the history began (or was cleared).
    qint64 count() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    TrendSample last() const;
    TrendSample first() const { return first_; }

    // The ring, oldest first.
    qsizetype recentSize() const { return qsizetype(ring_.size()); }
    TrendSample recent(qsizetype i) const;
    std::vector<TrendSample> recentSamples() const;
    // True when the ring no longer holds every sample since the start.
    bool recentIsPartial() const { return count_ > qint64(ring_.size()); }

    // The closed spans in time order, then the one still filling (if it holds a sample).
    std::vector<TrendSpan> spans() const;

    // What to draw between from and to (inclusive) on `columns` pixel columns: for each
    // column the minimum and maximum sample in time order, from the ring where it reaches
    // and from the spans before it. Also the nearest sample on either side of the range,
    // so that a line runs to the edges. Never more than 2 * columns + 2 samples.
    std::vector<TrendSample> plotPoints(qint64 from, qint64 to, int columns) const;

    // Every sample still held, in time order: the minimum and maximum of each span older
    // than the ring, then the ring. thinned is set when the spans stand in for samples.
    std::vector<TrendSample> heldSamples(bool* thinned = nullptr) const;

    // The sample nearest to time (by time), from the ring or the spans; false when empty.
    bool nearest(qint64 time, TrendSample* out) const;

    // Bytes held at most, whatever the run's length.
    static constexpr qsizetype maxBytes(qsizetype recentCapacity = kRecentCapacity,
                                        qsizetype maxSpans = kMaxSpans) {
        return recentCapacity * qsizetype(sizeof(TrendSample)) +
               (maxSpans + 1) * qsizetype(sizeof(TrendSpan));
    }
    qsizetype bytes() const;

  private:
    void closeSpan();
    // Samples standing in for the spans that end before the ring begins, in time order.
    void appendSpanExtremes(std::vector<TrendSample>& out, qint64 before) const;

    qsizetype capacity_;
    qsizetype maxSpans_;
    std::vector<TrendSample> ring_;
    qsizetype head_ = 0; // index of the oldest sample once the ring is full
    std::vector<TrendSpan> spans_;
    TrendSpan open_;
    qint64 spanSamples_;
    qint64 count_ = 0;
    TrendSample first_;
};

} // namespace korvel
