#include "app/ActionSet.h"

#include "commands/CommandTable.h"

#include <QAction>
#include <QWidget>

namespace korvel {

ActionSet::ActionSet(QWidget* shortcutHost, QObject* parent) : QObject(parent) {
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
        if (def.startsBlocked) inputErrors_.insert(def.name, 1);
        if (def.shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(def.shortcut)));
        if (def.hint) action->setToolTip(QString::fromUtf8(def.hint));
    }
    // The tracker's fixed commands come from the command table.
    for (const CommandDef& command : commandTable) {
        const QByteArray name(command.action.data(), qsizetype(command.action.size()));
        QAction* action = make(name.constData(), command.caption.toString(), ActionCategory::Device);
        if (!command.headerHint.isEmpty()) action->setToolTip(command.headerHint.toString());
    }
    updateActions(false);
}

void ActionSet::add(QAction* action) {
    actions_.insert(action->objectName().toLatin1(), action);
}

void ActionSet::updateActions(bool connected) {
    connected_ = connected;
    for (auto it = categories_.cbegin(); it != categories_.cend(); ++it)
        if (it.value() == ActionCategory::Device)
            actions_.value(it.key())->setEnabled(connected && inputErrors_.value(it.key()) == 0);
}

void ActionSet::setInputErrors(const char* name, int count) {
    inputErrors_.insert(QByteArray(name), count);
    updateActions(connected_);
}

} // namespace korvel
