#pragma once
// Replay of a saved receive log in the window: the player's lines go through the
// receive path as a port's would, with their recorded stamps as their time, the
// state field names the file, and the strip above the page controls it. A replay
// takes the place of the port: starting one closes an open port, choosing a port
// ends it.

#include "log/ReplayPlayer.h"

#include <QDate>
#include <QObject>

namespace korvel {

class ConnectionControl;
class ReceivePipeline;
class ReplayStrip;

class ReplayController : public QObject {
    Q_OBJECT
  public:
    ReplayController(ReceivePipeline& pipeline, ConnectionControl& connection, QWidget* stripParent,
                     QObject* parent = nullptr);

    // Starts playing the file into an emptied page; answers why it cannot be read
    // (nothing changes then), else an empty string.
    QString start(const QString& path);
    // Ends the replay; with clearPage the page is emptied too.
    void stop(bool clearPage = true);
    bool isActive() const { return player_.isActive(); }

    ReplayPlayer& player() { return player_; }
    ReplayStrip* strip() const { return strip_; }

  signals:
    // A replay started (true) or ended (false); when it ends, every value it fed has
    // reached the page.
    void activeChanged(bool active);

  private:
    void clearPage();
    void resetStamps();
    // The time a replayed line is received at: its recorded stamp (milliseconds since
    // midnight, -1 for none) on the day the replay started, or a later one past midnight.
    qint64 lineStamp(int recordedMs);

    ReceivePipeline& pipeline_;
    ConnectionControl& connection_;
    ReplayPlayer player_;
    ReplayStrip* strip_ = nullptr;
    QDate day_;               // the day the recorded stamps fall on
    int lastRecordedMs_ = -1; // the last recorded stamp, -1 before the first
    qint64 lastStampMs_ = -1; // the time the last stamped line was received at
};

} // namespace korvel
