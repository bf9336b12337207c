#pragma once
// The times of a saved log's lines, which carry only the time of day ("HH:MM:SS.mmm"),
// as points in time: the first stamp is placed on a given day, and a stamp earlier than
// the one before it moves on to the next day, so a log that runs over midnight goes on
// into the next day. Each stamp is the moment its day's clock showed it, so a replayed
// line is logged with the very stamp it was recorded with (also across a change to or
// from summer time).

#include <QDate>
#include <QtGlobal>

namespace korvel {

// The moment on `day` whose local time is msOfDay, in milliseconds since the epoch. When
// the day's clock skips it (the change to summer time), the same time on the day before.
qint64 localMomentMs(QDate day, int msOfDay);

class RecordedTimeline {
  public:
    // day: where the first stamp is placed (the day the log is read, by default).
    explicit RecordedTimeline(QDate day = {}) : startDay_(day) {}

    // The time of a line with this stamp (milliseconds since midnight), in milliseconds
    // since the epoch. Asking again with the same stamp gives the same time. A line without a
    // stamp (-1: a saved log's closing empty line, a raw capture) takes the time of the last
    // stamp placed, or the wall clock's before the first.
    qint64 at(int stampMs);
    // Forgets the lines seen: the next stamp is placed on the day again.
    void reset() { started_ = false; }

  private:
    QDate startDay_;
    QDate day_; // the day of the last stamp placed
    bool started_ = false;
    int lastStamp_ = 0;
    qint64 lastTime_ = 0;
};

} // namespace korvel
