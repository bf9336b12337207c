// The command steps of korvel-dump: --send, --send-line and --set run on the session's
// TrackerCommands (see TrackerCommandSteps.cpp), the very rules the window's actions and
// editors are bound to.

#include "session/TrackerSession.h"
#include "tools/dump/Steps.h"

namespace korvel::dump {

QList<StepDef> commandSteps() {
    return {
        {QStringLiteral("send"), QStringLiteral("action"),
         QStringLiteral("Run a tracker command by its action name (needs --device): %1.")
             .arg(sendableActions().join(QStringLiteral(", "))),
         [](StepContext& c, const QString& value) {
             return sendStep(c.session.commands(), c.hasDevice, value);
         }},
        {QStringLiteral("send-line"), QStringLiteral("text"),
         QStringLiteral("Type TEXT into the command line and press \"Выполнить\" (needs --device)."),
         [](StepContext& c, const QString& value) {
             return sendLineStep(c.session.commands(), c.hasDevice, value);
         }},
        {QStringLiteral("set"), QStringLiteral("field=text"),
         QStringLiteral("Type TEXT into an editor: %1.").arg(editorNames().join(QStringLiteral(", "))),
         [](StepContext& c, const QString& value) { return setStep(c.session.commands(), value); }},
    };
}

} // namespace korvel::dump
