/*
 * Builds the actions from two tables and keeps them in a hash by name, with a second hash for
 * their categories. Device actions start disabled; when a TrackerCommands is given, those it knows
 * take their state from it, run through it and follow its later changes.
 */
#include "app/ActionSet.h"

#include "commands/CommandTable.h"
#include "commands/TrackerCommands.h"

#include <QAction>
#include <QWidget>

namespace korvel {

ActionSet::ActionSet(QWidget* shortcutHost, TrackerCommands* commands, QObject* parent) : QObject(parent) {
    auto make = [&](const char* name, const QString& caption, ActionCategory category) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        if (shortcutHost) shortcutHost->addAction(action); // shortcuts work whichever page is shown
        actions_.insert(name, action);
        categories_.insert(name, category);
        return action;
    };
    for (const ActionDef& def : actionTable()) {
        QAction* action = make(def.name, QString::fromUtf8(def.caption), def.category);
        if (def.shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(def.shortcut)));
        if (def.hint) action->setToolTip(QString::fromUtf8(def.hint));
    }
    // The tracker's fixed commands come from the command table.
    for (const CommandDef& command : commandTable) {
        // make() needs a null-terminated name, while the table gives data and a length; QByteArray
        // copies the bytes and adds the terminator.
        const QByteArray name(command.action.data(), qsizetype(command.action.size()));
        QAction* action = make(name.constData(), command.caption.toString(), ActionCategory::Device);
        if (!command.headerHint.isEmpty()) action->setToolTip(command.headerHint.toString());
    }
    // This must come before the binding, which enables actions again; a Device action the binding
    // skips stays disabled.
    for (auto it = categories_.cbegin(); it != categories_.cend(); ++it)
        if (it.value() == ActionCategory::Device) actions_.value(it.key())->setEnabled(false);
    if (commands) bindDeviceActions(*commands);
}

void ActionSet::bindDeviceActions(TrackerCommands& commands) {
    for (auto it = categories_.cbegin(); it != categories_.cend(); ++it) {
        if (it.value() != ActionCategory::Device) continue;
        const QString name = QString::fromLatin1(it.key());
        if (!TrackerCommands::hasAction(name)) continue;
        QAction* action = actions_.value(it.key());
        action->setEnabled(commands.isEnabled(name));
        connect(action, &QAction::triggered, &commands, [&commands, name] { commands.trigger(name); });
    }
    // An unknown name gives a null action, and a name with no category gives the default value,
    // None, so neither is touched.
    connect(&commands, &TrackerCommands::enabledChanged, this, [this](const QString& name, bool enabled) {
        if (QAction* action = actions_.value(name.toLatin1());
            action && categories_.value(name.toLatin1()) == ActionCategory::Device)
            action->setEnabled(enabled);
    });
}

// Only actions_ gets the entry, so the action has no category and its enabled state is left to its
// owner. Its object name must be set beforehand, and an earlier entry of the same name is replaced
// in the lookup.
void ActionSet::add(QAction* action) {
    actions_.insert(action->objectName().toLatin1(), action);
}

} // namespace korvel
