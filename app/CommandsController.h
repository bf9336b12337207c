#pragma once
// Tracker commands of the main window (Parts 3.1 and 3.2): every "Device" command action
// sends the bytes of the command table, the command line ("Выполнить", SendBox with its
// history on Up/Down) and the SIM settings editors (checks on every change, red text with
// the problem as tooltip, the input-error counters of the four write actions, the write
// commands). A send that fails is not silent: the status strip at the bottom of the window
// shows "Команда не отправлена: <reason>", without a modal box. A command that loses data
// or stops the tracker asks first. What a replayed log put into the editors is cleared when
// the replay ends or a port opens: it is not the connected tracker's.

#include "commands/CommandHistory.h"
#include "commands/SimFields.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QWidget;

namespace korvel {

class ActionSet;
class CommPortDriver;
class LoggerPage;
class PageModel;

class CommandsController : public QObject {
    Q_OBJECT
  public:
    // `statusHost` is the strip at the bottom of the window that shows a failed send
    // (null: the failure is only announced through sendFailed()). What the editors' rules
    // find goes to `model`, which the page shows.
    CommandsController(ActionSet& actions, LoggerPage& page, PageModel& model, CommPortDriver& port,
                       QWidget* statusHost, QObject* parent = nullptr);

    // Writes one command in one write. On failure the status strip shows why and
    // sendFailed() is emitted; answers whether every byte was written.
    bool send(const QByteArray& bytes);

    // The command line: CR + SendBox's text + LF in Windows-1251 (DoCommandExecute).
    void sendCommandLine();

    // Why a "Device" action is disabled, e.g. "Логин1: Слишком короткая строка"; empty
    // when it is enabled.
    QString blockedReason(const char* action) const;

    // Number of failed sends (and refused command lines) so far, and the last message.
    int failures() const { return failures_; }
    const QString& lastFailure() const { return lastFailure_; }
    // The status strip's label (objectName "CommandStatus").
    QLabel* statusLabel() const { return status_; }

    CommandHistory& history() { return history_; }
    // Whether the command line's history is kept in the settings file (korvel-dump: no).
    bool persistHistory = true;
    static constexpr const char* historySettingsKey = "CommandLineHistory";
    // Whether a command with a question in the command table asks it first (korvel-dump: no).
    bool confirmCommands = true;

    // While on, values the receive path writes into the settings editors come from a
    // replayed log; switching it off clears them.
    void setReplayFeeding(bool on);
    // Empties the settings editors that still hold a replayed value.
    void clearReplayedEditors();

  signals:
    void sendFailed(const QString& message);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void wireFixedCommands();
    void wireCommandLine();
    void wireSimEditors();
    // Asks the command's question; answers whether to send.
    bool confirm(const CommandDef& command);
    void noteReceived(QLineEdit* editor, const QString& text);
    void noteTyped(QLineEdit* editor);
    // Runs the check of the group (a PIN, or one SIM's access fields) the editor belongs to.
    void checkGroupOf(QLineEdit* editor);
    QString pinProblem(const PinEditorDef& editor, const PinCheck& check) const;
    void checkPinEditor(const PinEditorDef& editor);
    void checkAccessEditors(const AccessEditorDef& editor);
    void writePin(const PinEditorDef& editor);
    void writeAccess(const AccessEditorDef& editor);
    void reportFailure(const QString& reason);
    void clearFailure();
    QLineEdit* edit(std::string_view name) const;
    // Red with the problem as tooltip, or black with the note (if any) as tooltip.
    void showCheck(std::string_view field, bool ok, const QString& toolTip);
    QAction* action(std::string_view name) const;

    ActionSet& actions_;
    LoggerPage& page_;
    PageModel& model_;
    CommPortDriver& port_;
    QPointer<QLabel> status_;
    QLineEdit* sendBox_ = nullptr;
    CommandHistory history_;
    bool replayFeeding_ = false;
    QSet<QLineEdit*> replayed_;   // editors holding a value from a replayed log
    QSet<QLineEdit*> maskedPins_; // PIN editors whose received value was the log's mask
    int failures_ = 0;
    QString lastFailure_;
};

} // namespace korvel
