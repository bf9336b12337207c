#include "trend/RecordedTimeline.h"

#include <QDateTime>
#include <QTime>

namespace korvel {

qint64 RecordedTimeline::at(int stampMs) {
    constexpr int kMsPerDay = 86'400'000;
    stampMs = ((stampMs % kMsPerDay) + kMsPerDay) % kMsPerDay;
    if (!started_) {
        const QDate day = day_.isValid() ? day_ : QDate::currentDate();
        lastTime_ = QDateTime(day, QTime::fromMSecsSinceStartOfDay(stampMs)).toMSecsSinceEpoch();
        lastStamp_ = stampMs;
        started_ = true;
        return lastTime_;
    }
    lastTime_ += ((stampMs - lastStamp_) % kMsPerDay + kMsPerDay) % kMsPerDay;
    lastStamp_ = stampMs;
    return lastTime_;
}

} // namespace korvel
