#pragma once
// The main window's actions: every menu command and most buttons, built from the
// action table and the command table. The tracker commands ("Device" actions) take their
// enabled state from TrackerCommands and run through it.

#include "app/Actions.h"

#include <QHash>
#include <QObject>

class QAction;
class QWidget;

namespace korvel {

class TrackerCommands;

class ActionSet : public QObject {
    Q_OBJECT
  public:
    // Shortcuts work in `shortcutHost` whichever page it shows (null: none). Without
    // `commands` the "Device" actions stay disabled.
    ActionSet(QWidget* shortcutHost, TrackerCommands* commands, QObject* parent = nullptr);

    QAction* action(const char* name) const { return actions_.value(QByteArray(name)); }
    // Adds an action built elsewhere (bit-rate entries) under its object name.
    void add(QAction* action);

  private:
    void bindDeviceActions(TrackerCommands& commands);

    QHash<QByteArray, QAction*> actions_;
    QHash<QByteArray, ActionCategory> categories_;
};

} // namespace korvel
