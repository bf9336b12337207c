#include "app/ReplayController.h"

#include "app/ConnectionControl.h"
#include "app/ReplayStrip.h"
#include "display/LoggerPage.h"
#include "model/ReceivePipeline.h"

#include <QTime>

namespace korvel {

ReplayController::ReplayController(LoggerPage& page, ReceivePipeline& pipeline, ConnectionControl& connection,
                                   QWidget* stripParent, QObject* parent)
    : QObject(parent), page_(page), pipeline_(pipeline), connection_(connection) {
    strip_ = new ReplayStrip(player_, stripParent);
    connect(strip_, &ReplayStrip::closeRequested, this, [this] { stop(); });
    connect(&player_, &ReplayPlayer::packet, this, [this](const QByteArray& bytes, int stampMs) {
        pipeline_.receive(bytes, timeline_.at(stampMs));
    });
    connect(&player_, &ReplayPlayer::problem, this, &ReplayController::problem);
    // A jump back plays the lines again: their times start over too.
    connect(&player_, &ReplayPlayer::restarted, this, [this] {
        timeline_.reset();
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
    page_.render(); // what the port sent before lands before the replay's values
    emit activeChanged(true);
    // The port gives way (also one chosen that failed to open: its name goes from the field).
    if (connection_.isConnected() || !connection_.chosenPortPath().isEmpty()) connection_.stop();
    timeline_.reset();
    clearPage();
    connection_.setReplaySource(path);
    strip_->show();
    return {};
}

void ReplayController::stop(bool clear) {
    if (!isActive()) return;
    player_.stop();
    strip_->hide();
    connection_.setReplaySource({});
    if (clear) clearPage();
    page_.render(); // values still waiting for the refresh came from the replay
    emit activeChanged(false);
}

void ReplayController::clearPage() {
    pipeline_.startAfresh();
}

} // namespace korvel
