#pragma once
// The main window's actions: every menu command and most buttons, built from the
// action table and the command table, with the one rule that enables tracker commands.

#include "app/Actions.h"

#include <QHash>
#include <QObject>

class QAction;
class QWidget;

namespace korvel {

class ActionSet : public QObject {
    Q_OBJECT
  public:
    // Shortcuts work in `shortcutHost` whichever page it shows (null: none).
    explicit ActionSet(QWidget* shortcutHost, QObject* parent = nullptr);

    QAction* action(const char* name) const { return actions_.value(QByteArray(name)); }
    // Adds an action built elsewhere (bit-rate entries) under its object name.
    void add(QAction* action);

    // Enables the "Device" actions: while a port is open and the action has no input errors.
    void updateActions(bool connected);
    // Input errors that keep a write action disabled (settings editors).
    void setInputErrors(const char* action, int count);
    int inputErrors(const char* action) const { return inputErrors_.value(QByteArray(action)); }
    bool isConnected() const { return connected_; }

  private:
    QHash<QByteArray, QAction*> actions_;
    QHash<QByteArray, int> inputErrors_;
    QHash<QByteArray, ActionCategory> categories_;
    bool connected_ = false;
};

} // namespace korvel
