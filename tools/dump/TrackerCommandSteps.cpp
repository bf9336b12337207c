// --send NAME: a tracker command through the very action of the menu, button or editor;
// --send-line TEXT: as typed into SendBox, then "Выполнить";
// --set FIELD=TEXT: as typed into a settings editor (LL_SP, LL_SS01, ...) or SendBox.
// A disabled action is never sent: the step fails naming the action and why. A command goes
// whole or not at all: the step waits until the port has begun to take it (or the time to
// begin is up: not sent); one begun is finished while the later steps run. The steps run
// on TrackerCommands alone (no widget), which the window's actions and editors are bound to.

#include "commands/CommandTable.h"
#include "commands/SimFields.h"
#include "commands/TrackerCommands.h"
#include "tools/dump/Steps.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace korvel::dump {

namespace {

QString latin(std::string_view s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// Runs the action as a click would, and reports a send that did not go out.
QString runAction(TrackerCommands& commands, bool hasDevice, const QString& step, const QString& name) {
    if (!hasDevice)
        return QStringLiteral("%1 %2: needs --device (commands go to a serial port)").arg(step, name);
    if (!TrackerCommands::hasAction(name)) return QStringLiteral("%1: unknown action '%2'").arg(step, name);
    commands.setHistoryKept(false);    // a script does not fill the user's command history
    commands.setConfirmation(nullptr); // a script has no one to ask; it names the command itself
    if (!commands.isEnabled(name))
        return QStringLiteral("%1 %2: action disabled, nothing sent: %3")
            .arg(step, name, commands.blockedReason(name));
    const int failuresBefore = commands.failures();
    if (commands.trigger(name) == TrackerCommands::Outcome::Pending) {
        // Commands go in order, so while one waits it is this one or one behind it.
        while (commands.commandsWaiting() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (commands.failures() != failuresBefore)
        return QStringLiteral("%1 %2: %3").arg(step, name, commands.lastFailure());
    return {};
}

} // namespace

QStringList sendableActions() {
    return TrackerCommands::actionNames();
}

QStringList editorNames() {
    return TrackerCommands::editorNames() + QStringList{QStringLiteral("SendBox")};
}

QString sendStep(TrackerCommands& commands, bool hasDevice, const QString& action) {
    if (!sendableActions().contains(action))
        return QStringLiteral("--send: '%1' is not a command; one of: %2")
            .arg(action, sendableActions().join(QStringLiteral(", ")));
    return runAction(commands, hasDevice, QStringLiteral("--send"), action);
}

QString sendLineStep(TrackerCommands& commands, bool hasDevice, const QString& text) {
    commands.setCommandLine(text);
    return runAction(commands, hasDevice, QStringLiteral("--send-line"), latin(commandLineAction));
}

QString setStep(TrackerCommands& commands, const QString& fieldAndText) {
    const qsizetype eq = fieldAndText.indexOf(u'=');
    const QString field = fieldAndText.left(eq);
    if (eq < 0 || !editorNames().contains(field))
        return QStringLiteral("--set: expected FIELD=TEXT with FIELD one of %1, got '%2'")
            .arg(editorNames().join(QStringLiteral(", ")), fieldAndText);
    // As typed: the old text selected and replaced (a PIN through the edit's mask).
    const QString text = fieldAndText.mid(eq + 1);
    if (field == QLatin1String("SendBox"))
        commands.typeCommandLine(text);
    else
        commands.typeEditorText(field, text);
    return {};
}

} // namespace korvel::dump
