#pragma once
// Replay of a saved receive log in the window: the player's lines go through the
// receive path as a port's would, stamped with their recorded times (the page's values,
// trends and the receive log carry them), the
// state field names the file, and the strip above the page controls it. A replay
// takes the place of the port: starting one closes an open port, choosing a port
// ends it.

#include "log/ReplayPlayer.h"
#include "trend/RecordedTimeline.h"

#include <QObject>

namespace korvel {

class ConnectionControl;
class LoggerPage;
class ReceivePipeline;
class ReplayStrip;

class ReplayController : public QObject {
    Q_OBJECT
  public:
    ReplayController(LoggerPage& page, ReceivePipeline& pipeline, ConnectionControl& connection,
                     QWidget* stripParent, QObject* parent = nullptr);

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
    // What went wrong with the file as it played (ReplayPlayer::problem).
    void problem(const QString& text);

  private:
    void clearPage();

    LoggerPage& page_;
    ReceivePipeline& pipeline_;
    ConnectionControl& connection_;
    ReplayPlayer player_;
    ReplayStrip* strip_ = nullptr;
    RecordedTimeline timeline_; // the recorded stamps as points in time
};

} // namespace korvel
