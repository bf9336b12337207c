#pragma once
// What the window and korvel-dump share, without widgets: the receive path with the page's
// model and the receive log, the tracker commands with the settings editors, the port
// connection, and the calibration tables fed by the decoder, wired to each other once here.
// The window binds its widgets to these; korvel-dump drives them directly.

#include "calibration/CalibrationModel.h"
#include "commands/PortCommandWriter.h"
#include "commands/TrackerCommands.h"
#include "connection/PortConnection.h"
#include "model/ReceivePipeline.h"

#include <QObject>
#include <QStringList>

namespace korvel {

class TrackerSession : public QObject {
    Q_OBJECT
  public:
    // extraPorts: devices given on the command line, numbered first; enumerate: the system's ports.
    TrackerSession(const QStringList& extraPorts, PortEnumerator enumerate, QObject* parent = nullptr);
    ~TrackerSession() override;

    ReceivePipeline& pipeline() { return pipeline_; }
    PageModel& model() { return pipeline_.model(); }
    TrackerCommands& commands() { return commands_; }
    PortConnection& connection() { return connection_; }
    CalibrationModel& calibration() { return calibration_; }

  private:
    // The unit ID reported on the page: the first one known since another port was chosen
    // is the tracker's; another one after it means another tracker on the same port.
    void unitIdShown(const QString& id);

    QString trackerId_; // empty: not known yet
    // In this order: each is built on the ones before and destroyed before them.
    ReceivePipeline pipeline_;
    CalibrationModel calibration_;
    PortConnection connection_;
    PortCommandWriter writer_;
    TrackerCommands commands_;
};

} // namespace korvel
