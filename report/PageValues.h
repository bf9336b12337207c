#pragma once
// The "Логгер" page's values as they were written: each value field's text and colour,
// the captions the decoder rewrites, the bars, and the sensors left without a row. It
// sees every write the page gets (the page's display passes them on) and keeps them
// without widgets, so the report and the trends read the page from here.
//
// Numbers of the fields in trendFields() also go to a trend store, stamped by a clock
// (the wall clock, or a replay's recorded stamps). The clock is read once per received
// block, at its first number: every value of a line has the time the line came.
//
// The SIM settings editors are never kept: their PIN codes and passwords stay out of
// every copy that could reach a file.

#include "catalogue/Catalogue.h"
#include "decoder/DecoderDisplay.h"

#include <QString>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace korvel {

class TrendStore;

class PageValues : public DecoderDisplay {
  public:
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    PageValues();

    // Where numbers go (null: nowhere) and when they are stamped (default: wallClockMs).
    void setTrends(TrendStore* trends) { trends_ = trends; }
    TrendStore* trends() const { return trends_; }
    void setClock(Clock clock);

    // DecoderDisplay: what the page is told.
    void setV(std::string_view field, const QString& text, Rgb color) override;
    void setCaption(std::string_view control, const QString& text) override;
    QString caption(std::string_view control) const override;
    void setBarPosition(std::string_view bar, int position) override;
    // The display reset: values back to "-" in grey, input captions and the freed slots
    // back to their first text, bars to 0. Trends are kept.
    void statClear() override;
    // A block arrived (the decoder logs each block before its values): its values get a
    // new time.
    void writeLog(QByteArrayView) override { blockTime_.reset(); }
    void reportError(const QString&) override {}
    void reportUnslotted(SensorKind kind, const UnslottedSensors& sensors) override;

    struct Value {
        QString text = QStringLiteral("-");
        Rgb color = clGray;
        bool written = false;         // since the last reset
        std::optional<double> number; // of a field kept over time: the text's number, if any
    };
    // A value field as shown: the reset look ("-" in grey) until written.
    Value value(std::string_view field) const;
    bool isWritten(std::string_view field) const { return value(field).written; }
    // A sensor-area row is open once one of its fields was written since the reset.
    bool isRowOpen(const catalogue::SensorMember& member) const;
    int barPosition(std::string_view bar) const;
    // "31, 32" for sensors of the kind refused for want of a row; empty when none.
    QString unslotted(SensorKind kind) const { return unslotted_[kind == SensorKind::FuelLevel ? 0 : 1]; }

  private:
    struct Slot {
        int value = -1; // index into values_, captions_ or bars_
        enum class Kind { Value, Caption, Bar } kind = Kind::Value;
        int trend = -1; // trendFieldIndex of a value field
    };
    static std::optional<Slot> slotOf(std::string_view name);
    void reset();

    std::vector<Value> values_;
    std::vector<bool> clearedByReset_;
    std::vector<QString> captions_;
    std::vector<QString> captionResetText_; // empty: the reset leaves the caption alone
    std::vector<int> bars_;
    QString unslotted_[2];
    TrendStore* trends_ = nullptr;
    Clock clock_;
    std::optional<qint64> blockTime_; // the clock's time for the block being decoded
};

} // namespace korvel
