#include "trend/RecordedTimeline.h"

#include "trend/WallClock.h"

#include <QDateTime>
#include <QTime>

namespace korvel {

namespace {
constexpr int kMsPerDay = 86'400'000;
}

qint64 localMomentMs(QDate day, int msOfDay) {
    const QTime time = QTime::fromMSecsSinceStartOfDay(((msOfDay % kMsPerDay) + kMsPerDay) % kMsPerDay);
    const qint64 ms = QDateTime(day, time).toMSecsSinceEpoch();
    if (QDateTime::fromMSecsSinceEpoch(ms).time() == time) return ms;
    // Transitions are months apart: the day before runs its clock through this time.
    return QDateTime(day.addDays(-1), time).toMSecsSinceEpoch();
}

qint64 RecordedTimeline::at(int stampMs) {
    if (stampMs < 0) return started_ ? lastTime_ : wallClockMs();
    stampMs = ((stampMs % kMsPerDay) + kMsPerDay) % kMsPerDay;
    if (!started_) {
        day_ = startDay_.isValid() ? startDay_ : QDate::currentDate();
        started_ = true;
    } else if (stampMs < lastStamp_) {
        day_ = day_.addDays(1); // a stamp earlier than the one before: the log ran over midnight
    }
    lastStamp_ = stampMs;
    lastTime_ = localMomentMs(day_, stampMs);
    return lastTime_;
}

} // namespace korvel
