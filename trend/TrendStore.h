#pragma once
// Every numeric value of the page over time: one ValueHistory per field of trendFields(),
// made when the field's first number arrives.

#include "trend/TrendFields.h"
#include "trend/ValueHistory.h"

#include <QString>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace korvel {

class TrendStore {
  public:
    TrendStore();
    ~TrendStore();
    TrendStore(const TrendStore&) = delete;
    TrendStore& operator=(const TrendStore&) = delete;

    // A field's shown text at a time: its number, if it has one, is appended to the field's
    // history. Answers whether a sample was kept. fieldIndex is trendFieldIndex() of the field.
    bool record(int fieldIndex, QStringView text, qint64 time);
    bool record(std::string_view field, QStringView text, qint64 time) {
        return record(trendFieldIndex(field), text, time);
    }
    // Appends a number already read from the field's text.
    void append(int fieldIndex, qint64 time, double value);

    // Null until the field's first number.
    const ValueHistory* history(int fieldIndex) const;
    const ValueHistory* history(std::string_view field) const { return history(trendFieldIndex(field)); }
    // Indexes of the fields that have samples, in page order.
    std::vector<int> recordedFields() const;

    // Forgets every history (a new device or a new replay).
    void clear();
    // Bumped by every sample and by clear(): a view redraws when it changed.
    quint64 generation() const { return generation_; }

    // Called with the first sample after it was set or called, then not again until it is
    // set again: a view asks for its next refresh here without a call per sample.
    void notifyOnce(std::function<void()> callback) { notify_ = std::move(callback); }
    // Called with every sample kept (korvel-dump writes them to files as they come).
    using SampleListener = std::function<void(int fieldIndex, qint64 time, double value)>;
    void setSampleListener(SampleListener listener) { listener_ = std::move(listener); }

  private:
    std::vector<std::unique_ptr<ValueHistory>> histories_;
    std::function<void()> notify_;
    SampleListener listener_;
    quint64 generation_ = 0;
};

} // namespace korvel
