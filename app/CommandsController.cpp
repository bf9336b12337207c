#include "app/CommandsController.h"

#include "app/StatusStrip.h"
#include "core/AppFolders.h"
#include "core/Colors.h"
#include "display/LoggerPage.h"
#include "display/Widgets.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>

namespace korvel {

namespace {

// What the editor shows: a masked edit (a PIN) position for position, with its blanks.
QString shownText(const QLineEdit* edit) {
    return edit->inputMask().isEmpty() ? edit->text() : edit->displayText();
}

} // namespace

CommandsController::CommandsController(TrackerCommands& commands, LoggerPage& page, StatusStrip* strip,
                                       QObject* parent)
    : QObject(parent), commands_(commands), page_(page), strip_(strip) {
    setObjectName("CommandsController");
    connect(&commands_, &TrackerCommands::sendFailed, this, &CommandsController::showFailure);
    connect(&commands_, &TrackerCommands::commandSent, this, &CommandsController::clearFailure);
    connect(&commands_, &TrackerCommands::sendingChanged, this, [this](bool sending) {
        if (sending)
            showSending();
        else if (showsSending_)
            clearFailure();
    });
    bindCommandLine();
    bindEditors();
}

// ---- The status strip.

QString CommandsController::sendingText() {
    return QStringLiteral("Команда отправляется…");
}

void CommandsController::showFailure(const QString& message) {
    showsSending_ = false;
    if (strip_) strip_->showCommandFailure(message);
}

void CommandsController::showSending() {
    showsSending_ = true;
    if (strip_) strip_->showCommandProgress(sendingText());
}

void CommandsController::clearFailure() {
    if (!strip_) return;
    // Commands still on their way keep the strip saying so.
    if (commands_.sending()) {
        showSending();
        return;
    }
    showsSending_ = false;
    strip_->showCommandFailure({});
}

QLabel* CommandsController::statusLabel() const {
    return strip_ ? strip_->commandLabel() : nullptr;
}

// ---- The question.

bool CommandsController::confirm(const CommandDef& command) {
    QWidget* parent = page_.commandLine() ? page_.commandLine()->window() : nullptr;
    QMessageBox box(QMessageBox::Question, dialogTitle(), command.confirm.toString(), QMessageBox::NoButton,
                    parent);
    box.setObjectName("ConfirmBox");
    setPlainText(&box);
    QPushButton* go = box.addButton(command.caption.trimmed().toString(), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    // Enter and Escape both keep the tracker as it is.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == go;
}

// ---- The command line.

void CommandsController::bindCommandLine() {
    sendBox_ = page_.commandLine();
    if (!sendBox_) return;
    sendBox_->setText(commands_.commandLine());
    sendBox_->installEventFilter(this);
    // Typing ends a walk through the history; Enter does not send.
    connect(sendBox_, &QLineEdit::textEdited, &commands_, &TrackerCommands::typeCommandLine);
    connect(sendBox_, &QLineEdit::textChanged, &commands_, &TrackerCommands::setCommandLine);
    connect(&commands_, &TrackerCommands::commandLineChanged, sendBox_, [this](const QString& text) {
        if (sendBox_->text() != text) sendBox_->setText(text);
    });
}

bool CommandsController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sendBox_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Up) {
                commands_.showOlderCommand();
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                commands_.showNewerCommand();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- The SIM settings editors.

void CommandsController::bindEditors() {
    for (const QString& field : TrackerCommands::editorNames()) {
        QLineEdit* edit = page_.get<QLineEdit>(field.toStdString());
        if (!edit) continue;
        // The model may hold more than a fresh editor shows.
        if (shownText(edit) != commands_.editorText(field) || !commands_.editorToolTip(field).isEmpty())
            showEditor(field);
        // Typed (textEdited comes first) or set whole; received values come through the page's model.
        connect(edit, &QLineEdit::textEdited, &commands_,
                [this, field, edit] { commands_.typeEditorText(field, shownText(edit)); });
        connect(edit, &QLineEdit::textChanged, &commands_,
                [this, field, edit] { commands_.setEditorText(field, shownText(edit)); });
    }
    connect(&commands_, &TrackerCommands::editorChecked, this, &CommandsController::showEditor);
}

void CommandsController::showEditor(const QString& field) {
    QLineEdit* edit = page_.get<QLineEdit>(field.toStdString());
    if (!edit) return;
    const QString text = commands_.editorText(field);
    if (shownText(edit) != text) edit->setText(text);
    // Its colour and tooltip come with the page's model (the rules' results are kept there).
}

} // namespace korvel
