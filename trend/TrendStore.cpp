/*
 * Routes each field's numbers into its own history. record() reads the number from the text by the
 * field's kind and hands it to append(), which makes the history on first use, stores the sample
 * and only then tells the listener and the waiting view. An index out of range, such as the -1 of
 * an unknown name, is ignored.
 */
#include "trend/TrendStore.h"

#include "trend/ValueNumber.h"

namespace korvel {

TrendStore::TrendStore() : histories_(trendFields().size()) {}

TrendStore::~TrendStore() = default;

bool TrendStore::record(int fieldIndex, QStringView text, qint64 time) {
    if (fieldIndex < 0 || size_t(fieldIndex) >= histories_.size()) return false;
    const std::optional<double> value = valueNumber(text, trendFields()[size_t(fieldIndex)].kind);
    if (!value) return false;
    append(fieldIndex, time, *value);
    return true;
}

void TrendStore::append(int fieldIndex, qint64 time, double value) {
    if (fieldIndex < 0 || size_t(fieldIndex) >= histories_.size()) return;
    std::unique_ptr<ValueHistory>& h = histories_[size_t(fieldIndex)];
    if (!h) h = std::make_unique<ValueHistory>();
    h->append(time, value);
    ++generation_;
    if (listener_) listener_(fieldIndex, time, value);
    // Emptied before the call, so the callback may itself ask for the next notice through
    // notifyOnce().
    if (notify_) std::exchange(notify_, {})();
}

const ValueHistory* TrendStore::history(int fieldIndex) const {
    if (fieldIndex < 0 || size_t(fieldIndex) >= histories_.size()) return nullptr;
    return histories_[size_t(fieldIndex)].get();
}

std::vector<int> TrendStore::recordedFields() const {
    std::vector<int> out;
    for (size_t i = 0; i < histories_.size(); ++i)
        if (histories_[i]) out.push_back(int(i));
    return out;
}

// Pointers handed out by history() are invalid after this.
void TrendStore::clear() {
    for (auto& h : histories_)
        h.reset();
    ++generation_;
    if (notify_) std::exchange(notify_, {})();
}

} // namespace korvel
