// --send NAME: a tracker command through the very action of the menu, button or editor;
// --send-line TEXT: as typed into SendBox, then "Выполнить";
// --set FIELD=TEXT: as typed into a settings editor (LL_SP, LL_SS01, ...) or SendBox.
// A disabled action is never sent: the step fails naming the action and why.

#include "app/CommandsController.h"
#include "app/MainForm.h"
#include "commands/CommandTable.h"
#include "commands/SimFields.h"
#include "tools/dump/Steps.h"

#include <QAction>
#include <QLineEdit>

namespace korvel::dump {

namespace {

QString latin(std::string_view s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// Every action --send accepts: the fixed commands, the four writes and the command line.
QStringList sendableActions() {
    QStringList names;
    for (const CommandDef& c : commandTable)
        names << latin(c.action);
    for (const PinEditorDef& p : pinEditors)
        names << latin(p.writeAction);
    for (const AccessEditorDef& a : accessEditors)
        names << latin(a.writeAction);
    names << latin(commandLineAction);
    return names;
}

// The editors --set types into.
QStringList editorNames() {
    QStringList names;
    for (const PinEditorDef& p : pinEditors)
        names << latin(p.edit);
    for (const AccessEditorDef& a : accessEditors)
        for (std::string_view e : a.edits)
            names << latin(e);
    names << QStringLiteral("SendBox");
    return names;
}

// Triggers the action as a click would, and reports a send that did not go out.
QString runAction(StepContext& c, const QString& step, const QString& name) {
    if (!c.hasDevice)
        return QStringLiteral("%1 %2: needs --device (commands go to a serial port)").arg(step, name);
    const QByteArray key = name.toLatin1();
    QAction* action = c.window.action(key.constData());
    if (!action) return QStringLiteral("%1: unknown action '%2'").arg(step, name);
    CommandsController& commands = c.window.commands();
    commands.persistHistory = false;  // a script does not fill the user's command history
    commands.confirmCommands = false; // a script has no one to ask; it names the command itself
    if (!action->isEnabled())
        return QStringLiteral("%1 %2: action disabled, nothing sent: %3")
            .arg(step, name, commands.blockedReason(key.constData()));
    const int failuresBefore = commands.failures();
    action->trigger();
    if (commands.failures() != failuresBefore)
        return QStringLiteral("%1 %2: %3").arg(step, name, commands.lastFailure());
    return {};
}

} // namespace

QList<StepDef> commandSteps() {
    return {
        {QStringLiteral("send"), QStringLiteral("action"),
         QStringLiteral("Run a tracker command by its action name (needs --device): %1.")
             .arg(sendableActions().join(QStringLiteral(", "))),
         [](StepContext& c, const QString& value) {
             if (!sendableActions().contains(value))
                 return QStringLiteral("--send: '%1' is not a command; one of: %2")
                     .arg(value, sendableActions().join(QStringLiteral(", ")));
             return runAction(c, QStringLiteral("--send"), value);
         }},
        {QStringLiteral("send-line"), QStringLiteral("text"),
         QStringLiteral("Type TEXT into the command line and press \"Выполнить\" (needs --device)."),
         [](StepContext& c, const QString& value) {
             QLineEdit* box = c.window.page().commandLine();
             if (!box) return QStringLiteral("--send-line: the window has no command line");
             box->setText(value);
             return runAction(c, QStringLiteral("--send-line"), latin(commandLineAction));
         }},
        {QStringLiteral("set"), QStringLiteral("field=text"),
         QStringLiteral("Type TEXT into an editor: %1.").arg(editorNames().join(QStringLiteral(", "))),
         [](StepContext& c, const QString& value) {
             const qsizetype eq = value.indexOf(u'=');
             const QString field = value.left(eq);
             if (eq < 0 || !editorNames().contains(field))
                 return QStringLiteral("--set: expected FIELD=TEXT with FIELD one of %1, got '%2'")
                     .arg(editorNames().join(QStringLiteral(", ")), value);
             auto* edit = c.window.page().get<QLineEdit>(field.toStdString());
             if (!edit) return QStringLiteral("--set: no editor '%1' on the page").arg(field);
             // As typed: the old text selected and replaced, through the edit's mask.
             edit->selectAll();
             edit->insert(value.mid(eq + 1));
             return QString();
         }},
    };
}

} // namespace korvel::dump
