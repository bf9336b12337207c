#include "app/ReplayController.h"

#include "app/ConnectionControl.h"
#include "app/ReplayStrip.h"
#include "display/PageDisplay.h"
#include "log/ReceiveLog.h"

#include <QDateTime>

namespace korvel {

ReplayController::ReplayController(ReceivePipeline& pipeline, ConnectionControl& connection,
                                   QWidget* stripParent, QObject* parent)
    : QObject(parent), pipeline_(pipeline), connection_(connection) {
    strip_ = new ReplayStrip(player_, stripParent);
    connect(strip_, &ReplayStrip::closeRequested, this, [this] { stop(); });
    connect(&player_, &ReplayPlayer::packet, this,
            [this](const QByteArray& bytes, int stampMs) { pipeline_.receive(bytes, lineStamp(stampMs)); });
    connect(&player_, &ReplayPlayer::restarted, this, [this] {
        resetStamps();
        clearPage();
    });
    // Choosing a port ends the replay. The page is emptied here only when the port is
    // the one chosen before (connecting to another one empties it anyway).
    connect(&connection_, &ConnectionControl::portRequested, this, [this](int portNumber) {
        if (isActive()) stop(portNumber == connection_.port().port());
    });
}

QString ReplayController::start(const QString& path) {
    const QString error = player_.start(path);
    if (!error.isEmpty()) return error;
    pipeline_.display().flush(); // what the port sent before lands before the replay's values
    emit activeChanged(true);
    // The port gives way (also one chosen that failed to open: its name goes from the field).
    if (connection_.isConnected() || !connection_.chosenPortPath().isEmpty()) connection_.stop();
    resetStamps();
    clearPage();
    connection_.setReplaySource(path);
    strip_->show();
    return {};
}

void ReplayController::stop(bool clear) {
    if (!isActive()) return;
    player_.stop();
    strip_->hide();
    resetStamps();
    connection_.setReplaySource({});
    if (clear) clearPage();
    pipeline_.display().flush(); // values still waiting for the refresh came from the replay
    emit activeChanged(false);
}

void ReplayController::clearPage() {
    pipeline_.startAfresh();
}

void ReplayController::resetStamps() {
    day_ = QDate::currentDate();
    lastRecordedMs_ = -1;
    lastStampMs_ = -1;
}

qint64 ReplayController::lineStamp(int recordedMs) {
    if (recordedMs < 0) {
        // An unstamped line in a saved log (its closing empty line) keeps the time of
        // the line before it; a raw capture's lines take the wall clock's.
        return lastStampMs_ >= 0 ? lastStampMs_ : QDateTime::currentMSecsSinceEpoch();
    }
    // A stamp earlier than the one before it is on the next day: the log ran over midnight.
    if (lastRecordedMs_ >= 0 && recordedMs < lastRecordedMs_) day_ = day_.addDays(1);
    lastRecordedMs_ = recordedMs;
    lastStampMs_ = localMomentMs(day_, recordedMs);
    return lastStampMs_;
}

} // namespace korvel
