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

TrackerSession::~TrackerSession() {
    commands_.setPort(nullptr);
    pipeline_.decoder().setCalibrationSink(nullptr);
}

} // namespace korvel
