#pragma once
// The widgets of the tracker commands, bound to TrackerCommands (which decides what may be
// sent and sends it): the command line (SendBox, its history on Up/Down), the SIM settings
// editors (what is typed goes to the rules, the editor shows their text; its colour and
// tooltip come with the page's model), the question
// box before a command that loses data or stops the tracker, and the status strip at the
// bottom of the window, which shows a failed send as "Команда не отправлена: <reason>"
// without a modal box, and "Команда отправляется…" while a command is on its way.

#include "commands/TrackerCommands.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

namespace korvel {

class LoggerPage;
class StatusStrip;

class CommandsController : public QObject, public CommandConfirmation {
    Q_OBJECT
  public:
    // `strip` is the strip at the bottom of the window, whose right half shows a failed send
    // (null: none).
    CommandsController(TrackerCommands& commands, LoggerPage& page, StatusStrip* strip,
                       QObject* parent = nullptr);

    // The question box: the command's question, its caption to go on, "Отмена" (also Enter
    // and Escape) to keep the tracker as it is.
    bool confirm(const CommandDef& command) override;

    // The status strip's label (objectName "CommandStatus").
    QLabel* statusLabel() const;
    // What the strip says while a command is on its way.
    static QString sendingText();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void bindCommandLine();
    void bindEditors();
    // Shows the commands' text of the editor (after a check changed it).
    void showEditor(const QString& field);
    void showFailure(const QString& message);
    void showSending();
    void clearFailure();

    TrackerCommands& commands_;
    LoggerPage& page_;
    QPointer<StatusStrip> strip_;
    bool showsSending_ = false; // the strip says a command is on its way
    QLineEdit* sendBox_ = nullptr;
};

} // namespace korvel
