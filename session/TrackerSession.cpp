#include "session/TrackerSession.h"

#include "model/SettingsEditors.h"

namespace korvel {

TrackerSession::TrackerSession(const QStringList& extraPorts, PortEnumerator enumerate, QObject* parent)
    : QObject(parent), connection_(extraPorts, std::move(enumerate), pipeline_), writer_(connection_.port()) {
    PageModel& model = pipeline_.model();
    // Commands go out through the port while its link is up; the settings editors' values come
    // from the model and their checks go back into it.
    commands_.setPort(&writer_);
    connect(&connection_, &PortConnection::connectionChanged, &commands_, &TrackerCommands::setLinkUp);
    bindSettingsEditors(model, commands_);
    // What the last tracker sent for the settings editors is never written to another one:
    // it goes when another port is chosen, or when the same port reports another unit ID
    // (a tracker swapped on the same cable). What the technician typed stays.
    connect(&connection_, &PortConnection::anotherPortChosen, this, [this] {
        trackerId_.clear();
        commands_.clearReceivedEditors();
    });
    connect(&model, &PageModel::unitIdChanged, this, &TrackerSession::unitIdShown);
    // Input and sensor readings go to the calibration tables, which read the shown values and
    // the tracker's identifier from the model; a display reset empties them too.
    pipeline_.decoder().setCalibrationSink(&calibration_);
    // A field showing the reset look ("-") has no reading to offer.
    calibration_.setValueLookup([&model](const QString& field) {
        const PageModel::Value v = model.value(field.toStdString());
        return v.written ? v.text : QString();
    });
    calibration_.setDeviceId(model.unitId());
    connect(&model, &PageModel::unitIdChanged, &calibration_, &CalibrationModel::setDeviceId);
    connect(&model, &PageModel::displayReset, &calibration_, &CalibrationModel::resetAll);
}

void TrackerSession::unitIdShown(const QString& id) {
    if (!isKnownDeviceId(id)) return; // the reset look, or nothing reported yet
    const QString unit = id.trimmed();
    if (!trackerId_.isEmpty() && unit != trackerId_) commands_.clearReceivedEditors();
    trackerId_ = unit;
}

TrackerSession::~TrackerSession() {
    commands_.setPort(nullptr);
    pipeline_.decoder().setCalibrationSink(nullptr);
}

} // namespace korvel
