// The command steps of korvel-dump on the window: --send, --send-line and --set run on the
// window's TrackerCommands (see TrackerCommandSteps.cpp), so its actions and editors show
// what they did.

#include "app/MainForm.h"
#include "tools/dump/Steps.h"

namespace korvel::dump {

QList<StepDef> commandSteps() {
    return {
        {QStringLiteral("send"), QStringLiteral("action"),
         QStringLiteral("Run a tracker command by its action name (needs --device): %1.")
             .arg(sendableActions().join(QStringLiteral(", "))),
         [](StepContext& c, const QString& value) {
             return sendStep(c.window.trackerCommands(), c.hasDevice, value);
         }},
        {QStringLiteral("send-line"), QStringLiteral("text"),
         QStringLiteral("Type TEXT into the command line and press \"Выполнить\" (needs --device)."),
         [](StepContext& c, const QString& value) {
             return sendLineStep(c.window.trackerCommands(), c.hasDevice, value);
         }},
        {QStringLiteral("set"), QStringLiteral("field=text"),
         QStringLiteral("Type TEXT into an editor: %1.").arg(editorNames().join(QStringLiteral(", "))),
         [](StepContext& c, const QString& value) { return setStep(c.window.trackerCommands(), value); }},
    };
}

} // namespace korvel::dump
