/*
 * Keeps a series of any length in bounded memory. append() feeds each sample both to a ring of the
 * newest ones, kept exactly, and to spans that cover the whole series with just their first, last,
 * lowest and highest sample. Readers take the ring and, for times before its oldest sample, the
 * extremes of the spans. Samples are expected in time order: the spans and the search through them
 * rely on it.
 */
#include "trend/ValueHistory.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace korvel {

namespace {

// a must be the earlier span. On equal values its sample is kept, so an extreme stays at the time
// it was first reached.
TrendSpan merged(const TrendSpan& a, const TrendSpan& b) {
    TrendSpan out;
    out.first = a.first;
    out.last = b.last;
    out.min = b.min.value < a.min.value ? b.min : a.min;
    out.max = b.max.value > a.max.value ? b.max : a.max;
    out.count = a.count + b.count;
    return out;
}

// Collects the minimum and maximum sample of each pixel column, in time order.
class ColumnBins {
  public:
    // A reversed range shrinks to the single moment from, and there is at least one column, so
    // add() never divides by zero or finds no bin.
    ColumnBins(qint64 from, qint64 to, int columns)
        : from_(from), to_(std::max(to, from)), columns_(std::max(columns, 1)), bins_(size_t(columns_)) {}

    // Outside the range only the nearest sample on each side is kept, so that a drawn line can run
    // on to the edges of the plot.
    void add(const TrendSample& s) {
        if (s.time < from_) {
            if (!before_ || s.time >= before_->time) before_ = s;
            return;
        }
        if (s.time > to_) {
            if (!after_ || s.time < after_->time) after_ = s;
            return;
        }
        // Both ends belong to the range: from 0 to 999 with 100 columns the span is 1000, so time
        // 10 falls in column 1 and time 999 in column 99.
        const qint64 span = to_ - from_ + 1;
        const auto column = size_t((s.time - from_) * columns_ / span);
        Bin& b = bins_[std::min(column, bins_.size() - 1)];
        if (!b.used) {
            b = {true, s, s};
            return;
        }
        if (s.value < b.min.value) b.min = s;
        if (s.value > b.max.value) b.max = s;
    }

    std::vector<TrendSample> points() const {
        std::vector<TrendSample> out;
        if (before_) out.push_back(*before_);
        for (const Bin& b : bins_) {
            if (!b.used) continue;
            const bool minFirst = b.min.time <= b.max.time;
            out.push_back(minFirst ? b.min : b.max);
            // A column whose lowest and highest sample are the same one gives a single point.
            if (!(b.min == b.max)) out.push_back(minFirst ? b.max : b.min);
        }
        if (after_) out.push_back(*after_);
        return out;
    }

  private:
    struct Bin {
        bool used = false;
        TrendSample min, max;
    };
    qint64 from_, to_;
    int columns_;
    std::vector<Bin> bins_;
    std::optional<TrendSample> before_, after_;
};

} // namespace

// maxSpans is rounded down to an even number, at least 2 (7 becomes 6), so that closeSpan() can
// merge all spans in pairs with none left over.
ValueHistory::ValueHistory(qsizetype recentCapacity, qsizetype maxSpans, qint64 firstSpanSamples)
    : capacity_(std::max<qsizetype>(recentCapacity, 1)),
      maxSpans_(std::max<qsizetype>(maxSpans & ~qsizetype(1), 2)),
      spanSamples_(std::max<qint64>(firstSpanSamples, 1)) {}

void ValueHistory::append(qint64 time, double value) {
    const TrendSample s{time, value};
    if (count_ == 0) first_ = s;
    ++count_;
    // The ring grows only as samples come; once full, head_ marks the oldest, which is overwritten
    // next.
    if (qsizetype(ring_.size()) < capacity_) {
        ring_.push_back(s);
    } else {
        ring_[size_t(head_)] = s;
        if (++head_ == capacity_) head_ = 0;
    }
    if (open_.count == 0) {
        open_ = {time, time, s, s, 0};
    } else {
        open_.last = time;
        if (value < open_.min.value) open_.min = s;
        if (value > open_.max.value) open_.max = s;
    }
    if (++open_.count >= spanSamples_) closeSpan();
}

void ValueHistory::closeSpan() {
    spans_.push_back(open_);
    open_ = {};
    if (qsizetype(spans_.size()) < maxSpans_) return;
    // Full: neighbours merge in pairs, and later spans cover twice as many samples.
    for (size_t i = 0; i < spans_.size() / 2; ++i)
        spans_[i] = merged(spans_[2 * i], spans_[2 * i + 1]);
    spans_.resize(spans_.size() / 2);
    spanSamples_ *= 2;
}

TrendSample ValueHistory::last() const {
    if (ring_.empty()) return {};
    return recent(recentSize() - 1);
}

// i counts from the oldest sample and must be below recentSize(). With capacity 4 and five samples
// the ring holds 5, 2, 3, 4 and head_ is 1, so recent(0) is sample 2.
TrendSample ValueHistory::recent(qsizetype i) const {
    if (qsizetype(ring_.size()) < capacity_) return ring_[size_t(i)];
    return ring_[size_t((head_ + i) % capacity_)];
}

std::vector<TrendSample> ValueHistory::recentSamples() const {
    std::vector<TrendSample> out;
    out.reserve(ring_.size());
    for (qsizetype i = 0; i < recentSize(); ++i)
        out.push_back(recent(i));
    return out;
}

std::vector<TrendSpan> ValueHistory::spans() const {
    std::vector<TrendSpan> out = spans_;
    if (open_.count > 0) out.push_back(open_);
    return out;
}

// Adds each span's extremes in time order. Callers pass the time of the ring's oldest sample as
// before, and the strict comparison keeps samples that the ring also holds from appearing twice.
void ValueHistory::appendSpanExtremes(std::vector<TrendSample>& out, qint64 before) const {
    const auto add = [&](const TrendSpan& span) {
        const TrendSample& a = span.min.time <= span.max.time ? span.min : span.max;
        const TrendSample& b = span.min.time <= span.max.time ? span.max : span.min;
        if (a.time < before) out.push_back(a);
        if (!(a == b) && b.time < before) out.push_back(b);
    };
    for (const TrendSpan& span : spans_) {
        // Later spans, the open one included, start later still.
        if (span.first >= before) return;
        add(span);
    }
    if (open_.count > 0 && open_.first < before) add(open_);
}

std::vector<TrendSample> ValueHistory::heldSamples(bool* thinned) const {
    std::vector<TrendSample> out;
    const bool partial = recentIsPartial();
    if (thinned) *thinned = partial;
    if (partial) appendSpanExtremes(out, recent(0).time);
    out.reserve(out.size() + ring_.size());
    for (qsizetype i = 0; i < recentSize(); ++i)
        out.push_back(recent(i));
    return out;
}

std::vector<TrendSample> ValueHistory::plotPoints(qint64 from, qint64 to, int columns) const {
    ColumnBins bins(from, to, columns);
    // A range that starts within the ring needs no spans: its left neighbour, if any, is in the
    // ring or just outside what is drawn.
    if (recentIsPartial() && from < recent(0).time) {
        std::vector<TrendSample> older;
        appendSpanExtremes(older, recent(0).time);
        for (const TrendSample& s : older)
            bins.add(s);
    }
    for (qsizetype i = 0; i < recentSize(); ++i)
        bins.add(recent(i));
    return bins.points();
}

// Of two samples equally far away the older wins: for time 150 between 100 and 200 it is the one
// at 100. With no samples, out is left untouched.
bool ValueHistory::nearest(qint64 time, TrendSample* out) const {
    if (count_ == 0) return false;
    qint64 best = std::numeric_limits<qint64>::max();
    const auto consider = [&](const TrendSample& s) {
        const qint64 d = s.time > time ? s.time - time : time - s.time;
        if (d < best) {
            best = d;
            *out = s;
        }
    };
    if (recentIsPartial() && time < recent(0).time) {
        std::vector<TrendSample> older;
        appendSpanExtremes(older, recent(0).time);
        for (const TrendSample& s : older)
            consider(s);
    }
    for (qsizetype i = 0; i < recentSize(); ++i)
        consider(recent(i));
    return true;
}

// Counts capacity rather than size, as that is the memory the vectors really hold.
qsizetype ValueHistory::bytes() const {
    return qsizetype(sizeof(*this)) + qsizetype(ring_.capacity() * sizeof(TrendSample)) +
           qsizetype(spans_.capacity() * sizeof(TrendSpan));
}

} // namespace korvel
