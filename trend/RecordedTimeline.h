#pragma once
// The times of a saved log's lines, which carry only the time of day ("HH:MM:SS.mmm"),
// as points in time: the first stamp is placed on a given day, and every later one
// follows its predecessor by the pause between them taken modulo a day, so a log that
// runs over midnight goes on into the next day.

#include <QDate>
#include <QtGlobal>

namespace korvel {

class RecordedTimeline {
  public:
    // day: where the first stamp is placed (the day the log is read, by default).
    explicit RecordedTimeline(QDate day = {}) : day_(day) {}

    // The time of a line with this stamp (milliseconds since midnight), in milliseconds
    // since the epoch. Asking again with the same stamp gives the same time.
    qint64 at(int stampMs);
    // Forgets the lines seen: the next stamp is placed on the day again.
    void reset() { started_ = false; }
    bool isStarted() const { return started_; }
    // The time of the last stamp placed (only while started).
    qint64 last() const { return lastTime_; }

  private:
    QDate day_;
    bool started_ = false;
    int lastStamp_ = 0;
    qint64 lastTime_ = 0;
};

} // namespace korvel
