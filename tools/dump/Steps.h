#pragma once
// Steps of korvel-dump: actions run on the session in the order they are given on the
// command line (send a command, type into an editor, feed a tracker line, wait...),
// after which the page is printed. Each family of steps lives in its own file.

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace korvel {

class CalibrationDrafts;
class CalibrationModel;
class TrackerSession;
class TrackerCommands;

namespace dump {

// What the calibration steps drive, Core objects only: the calibration tables and their
// draft journal, and the clock and locale an exported file is dated and written with.
struct CalibrationTarget {
    CalibrationModel& model;
    CalibrationDrafts& drafts;
    std::function<QDateTime()> clock;
    QLocale locale;
};

struct StepContext {
    TrackerSession& session; // the receive path, the commands, the connection
    CalibrationTarget& calibration;
    bool hasDevice = false; // a --device is open (or was asked for)
};

// What a step does with its value; answers an empty string on success, else the
// reason it failed (printed on stderr, exit status 1).
using StepRun = std::function<QString(StepContext&, const QString& value)>;

struct StepDef {
    QString option;    // without the leading "--"
    QString valueName; // empty: the step takes no value
    QString help;
    StepRun run;
};

// --feed and --wait.
QList<StepDef> streamSteps();
// Tracker commands and editors: --send, --send-line, --set.
QList<StepDef> commandSteps();
// The same three on the commands alone, without a window; `hasDevice`: a --device is open.
// Each answers an empty string or the step's error, as commandSteps() do.
// Every action --send accepts: the fixed commands, the four writes and the command line.
QStringList sendableActions();
// The editors --set types into: the SIM settings editors and SendBox.
QStringList editorNames();
QString sendStep(TrackerCommands& commands, bool hasDevice, const QString& action);
QString sendLineStep(TrackerCommands& commands, bool hasDevice, const QString& text);
QString setStep(TrackerCommands& commands, const QString& fieldAndText);
// The calibration tables (on StepContext::calibration alone): --choose, --level, --add,
// --delete, --comment, --export, --restore.
QList<StepDef> calibrationSteps();
// What a calibration step does with its value ("N=TEXT", "N"), on Core objects alone;
// answers an empty string on success, else the reason it failed.
using CalibrationStepRun = QString (*)(CalibrationTarget& target, const QString& value);
// The calibration step of an option without its "--" ("choose", "export"...); null for
// any other.
CalibrationStepRun calibrationStep(QStringView option);

inline QList<StepDef> allSteps() {
    return streamSteps() + commandSteps() + calibrationSteps();
}

// Extra field lines printed after the page when steps ran: the calibration page as it
// shows the model.
QStringList calibrationFieldLines(const CalibrationModel& model);

struct StepCall {
    const StepDef* step;
    QString value;
};

// The step options of `arguments` in the order given ("--opt value" or "--opt=value").
QList<StepCall> orderedSteps(const QStringList& arguments, const QList<StepDef>& steps);

// The longest time --seconds and --wait accept.
inline constexpr double kMaxSeconds = 86400;
// A time in seconds: a finite number from 0 to kMaxSeconds; nothing otherwise (nan,
// inf, 1e12, text).
std::optional<double> parseSeconds(const QString& text);
// Checks what can be checked before anything runs (the times of --wait); answers why
// a value is refused, or an empty string.
QString checkStepValues(const QList<StepCall>& steps);

} // namespace dump
} // namespace korvel
