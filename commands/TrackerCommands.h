#pragma once
// The tracker commands without widgets: which command may go out now and why not, the bytes
// each one sends, the SIM settings editors' texts with their rule results, the command line
// with its history, and the one way out to the port. The window binds its actions and
// editors to it; korvel-dump's steps run on it directly.
//
// Every command is an action: the fixed commands of the command table, the four SIM writes
// and the command line ("DoCommand"). An action is enabled while the link is up and its
// editors hold no input error. Triggering asks the command's question first (when there is
// someone to ask), then hands its bytes to the port as one write, which goes whole or not at
// all and never holds up the caller; a failure is counted and announced, never silent.

#include "commands/CommandHistory.h"
#include "commands/CommandTable.h"
#include "commands/SimFields.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace korvel {

// Where the commands' bytes go.
class CommandPort {
  public:
    enum class Stage {
        Sent,    // every byte went
        Waiting, // queued: nothing of it has gone yet
        Sending, // begun: the rest follows however long the port takes
        NotSent, // nothing of it went, and nothing will
        Cut,     // begun, but the port went away before the rest went
    };
    // A later stage of one write: Sending, then Sent or Cut; or NotSent. `reason` says why for
    // NotSent and Cut, the way the technician understands it.
    using Report = std::function<void(Stage stage, const QString& reason)>;

    virtual ~CommandPort() = default;
    // Hands `bytes` over as one command, written whole or not begun, without waiting on the
    // port. Returns where it stands now (NotSent or Cut with the reason in `*error`);
    // `report` is called on the caller's thread at each later stage.
    virtual Stage write(const QByteArray& bytes, QString* error, Report report) = 0;
};

// Asks before a command that loses data or stops the tracker (a command with a question in
// the command table).
class CommandConfirmation {
  public:
    virtual ~CommandConfirmation() = default;
    // Whether `command` is to be sent; `command.confirm` is the question.
    virtual bool confirm(const CommandDef& command) = 0;
};

class TrackerCommands : public QObject {
    Q_OBJECT
  public:
    explicit TrackerCommands(QObject* parent = nullptr);
    ~TrackerCommands() override;

    // Where triggered commands are written (null: every send fails with "порт не открыт").
    void setPort(CommandPort* port);
    // Who is asked before a command with a question (null: nobody; scripts name the command
    // themselves).
    void setConfirmation(CommandConfirmation* confirmation);
    // Whether the command line's history is kept in the settings file: switched on, the list
    // stored there is read, and every command line sent stores it again.
    void setHistoryKept(bool kept);
    static constexpr const char* historySettingsKey = "CommandLineHistory";

    // ---- The link: a port is open and its device is there.

    // Coming up also empties the editors that hold a replayed value: they are not the
    // connected tracker's.
    void setLinkUp(bool up);
    bool linkUp() const { return linkUp_; }

    // ---- Actions.

    // Every action, in this order: the fixed commands, the PIN writes, the access writes,
    // the command line.
    static const QStringList& actionNames();
    static bool hasAction(QAnyStringView action);
    bool isEnabled(QAnyStringView action) const;
    // Why the action is disabled, e.g. "Логин1: Слишком короткая строка"; empty when enabled.
    QString blockedReason(QAnyStringView action) const;
    // Input errors that keep a write action disabled (its editors' counter); 0 for others.
    int inputErrors(QAnyStringView action) const;
    // What the action would write now, or why it cannot (a field against its rules, a
    // character Windows-1251 cannot hold, a line break in the command line).
    EncodedText bytes(QAnyStringView action) const;

    enum class Outcome {
        Sent,      // every byte written
        Pending,   // on its way: commandSent() or sendFailed() follows
        Failed,    // not (or not wholly) written, or refused: counted, sendFailed() emitted
        Blocked,   // the action is disabled: nothing asked, sent or reported
        Cancelled, // the question was answered no: nothing sent
    };
    // Runs the action as a click does: a disabled action does nothing; a command with a
    // question asks it; then its bytes are written. A command line that went is added to
    // the history.
    Outcome trigger(QAnyStringView action);

    // Failed sends (and refused texts) so far, and the last one's message,
    // "Команда не отправлена: <reason>", or for a command of which only a part went
    // "Команда отправлена не полностью: <reason>".
    int failures() const { return failures_; }
    const QString& lastFailure() const { return lastFailure_; }
    // Commands of which only a part went (counted in failures() as well), and the last
    // one's message.
    int cuts() const { return cuts_; }
    const QString& lastCut() const { return lastCut_; }

    // Commands on their way: queued and not begun, and begun and being finished.
    int commandsWaiting() const;
    int commandsSending() const;
    bool sending() const { return !inFlight_.empty(); }

    // ---- The SIM settings editors (LL_SP, LL_SP2, LL_SS01 … LL_SS22).

    static const QStringList& editorNames();
    static bool isEditor(QAnyStringView field);
    // What the editor shows: a PIN position for position ("1*3*"), an access field as it is.
    QString editorText(QAnyStringView field) const;
    // The editor's problem from its last check (shown red, as tooltip); empty when valid or
    // not yet checked.
    QString editorProblem(QAnyStringView field) const;
    // The editor's tooltip: its problem, else a note (blanks at the ends will be written).
    QString editorToolTip(QAnyStringView field) const;

    // The editor now holds `text` (set whole, as QLineEdit::setText does; a PIN through its
    // mask). Where the value came from stays as it was.
    void setEditorText(QAnyStringView field, const QString& text);
    // As the technician types: `text` replaces the editor's text (a PIN through its mask);
    // the value is the technician's own from now on.
    void typeEditorText(QAnyStringView field, const QString& text);
    // A value the receive path brings for the editor, as received (a PIN is laid out
    // position for position). While replay feeding is on it belongs to the replayed log.
    void receiveEditorText(QAnyStringView field, const QString& received);
    // While on, received values come from a replayed log; switching it off empties the
    // editors that hold one.
    void setReplayFeeding(bool on);
    void clearReplayedEditors();
    // Another tracker may be connected now (another port): empties the editors that hold a
    // value a tracker or a replayed log sent, so that none is written to this one. What the
    // technician typed stays.
    void clearReceivedEditors();

    // ---- The command line ("Выполнить").

    const QString& commandLine() const { return commandLine_; }
    // The edit's text as it now is.
    void setCommandLine(const QString& text);
    // As typed: also ends a walk through the history.
    void typeCommandLine(const QString& text);
    // Up and Down: the command line shows the next older or newer entry of the history.
    void showOlderCommand();
    void showNewerCommand();
    const CommandHistory& history() const { return history_; }

  signals:
    void enabledChanged(const QString& action, bool enabled);
    // The editor's group was checked (after a change of one of its editors, or their
    // clearing): its text, problem or tooltip may be new.
    void editorChecked(const QString& field);
    // The editor's problem changed (empty: valid); for the page's value colours.
    void problemChanged(const QString& field, const QString& problem);
    void commandLineChanged(const QString& text);
    void commandSent(const QString& action);
    void sendFailed(const QString& message);
    // A command is on its way (true) or none is any more.
    void sendingChanged(bool sending);

  private:
    struct Editor {
        QString text;
        QString problem;
        QString note;
        bool received = false;  // the value came from a tracker or a replayed log
        bool replayed = false;  // the value came from a replayed log
        bool maskedPin = false; // a PIN received as the log's mask
    };

    Editor* editor(const QString& field);
    const Editor* editor(const QString& field) const;
    // Runs the check of the group (a PIN, or one SIM's three access fields) the editor
    // belongs to, and announces every editor of the group.
    void recheck(const QString& field);
    void applyCheck(const QString& field, const QString& problem, const QString& note);
    QString pinProblem(const PinEditorDef& pin, const PinCheck& check) const;
    // Empties the editors whose value came from a replayed log (or from any tracker).
    void clearEditors(bool replayedOnly);
    void setInputErrors(const QString& action, int count);
    bool computeEnabled(const QString& action) const;
    // Recomputes every action's enabled state and announces those that changed.
    void refreshEnabled();
    Outcome write(const QString& action, const QByteArray& bytes);
    // A command on its way moved on (the port's report).
    void writeMoved(quint64 sequence, const QString& action, CommandPort::Stage stage, const QString& reason);
    void reportFailure(const QString& reason);
    void reportCut(const QString& reason);

    CommandPort* port_ = nullptr;
    CommandConfirmation* confirmation_ = nullptr;
    bool historyKept_ = false;
    bool linkUp_ = false;
    bool replayFeeding_ = false;
    QHash<QString, Editor> editors_;
    QHash<QString, int> inputErrors_; // the write actions
    QHash<QString, bool> enabled_;    // every action, as last announced
    QString commandLine_;
    CommandHistory history_;
    int failures_ = 0;
    int cuts_ = 0;
    QString lastFailure_;
    QString lastCut_;
    struct InFlight {
        quint64 sequence;
        CommandPort::Stage stage;
    };
    std::vector<InFlight> inFlight_; // in the order they were handed to the port
    quint64 writeSequence_ = 0;
};

} // namespace korvel
