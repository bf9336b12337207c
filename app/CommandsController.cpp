#include "app/CommandsController.h"

#include "app/ActionSet.h"
#include "commands/CommandTable.h"
#include "core/Colors.h"
#include "display/LoggerPage.h"
#include "display/Widgets.h"
#include "serial/CommDrv.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStringList>

#include <cerrno>

namespace korvel {

namespace {

QByteArray nameOf(std::string_view s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

void showCheck(QLineEdit* edit, const QString& problem) {
    if (!edit) return;
    setFontColor(edit, problem.isEmpty() ? clBlack : clRed);
    edit->setToolTip(problem);
}

// The PIN field has no message text of its own; like every input field it shows its
// problem as tooltip.
QString pinProblem(const PinCheck& check) {
    return check.ok() ? QString() : QStringLiteral("Неполный PIN-код: позиция %1 пуста").arg(check.counter);
}

} // namespace

CommandsController::CommandsController(ActionSet& actions, LoggerPage& page, CommPortDriver& port,
                                       QWidget* statusHost, QObject* parent)
    : QObject(parent), actions_(actions), page_(page), port_(port) {
    setObjectName("CommandsController");
    if (statusHost) {
        auto* label = new QLabel(statusHost);
        label->setObjectName("CommandStatus");
        label->setTextFormat(Qt::PlainText);
        label->setIndent(6);
        // A long reason must not widen the window: it is cut, and whole in the tooltip.
        label->setMinimumWidth(1);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setFontColor(label, clRed);
        auto* layout = statusHost->layout() ? statusHost->layout() : new QHBoxLayout(statusHost);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(label);
        status_ = label;
    }
    wireFixedCommands();
    wireCommandLine();
    wireSimEditors();
}

QLineEdit* CommandsController::edit(std::string_view name) const {
    return page_.get<QLineEdit>(name);
}

QAction* CommandsController::action(std::string_view name) const {
    return actions_.action(nameOf(name).constData());
}

// ---- Sending.

bool CommandsController::send(const QByteArray& bytes) {
    const bool wasOpen = port_.isConnected();
    errno = 0;
    if (wasOpen && port_.sendString(bytes)) {
        clearFailure();
        return true;
    }
    const int error = errno;
    QString reason;
    if (!wasOpen)
        // Chosen and opened, but the device went away (an unplugged adapter).
        reason = actions_.isConnected() ? QStringLiteral("устройство отключено")
                                        : QStringLiteral("порт не открыт");
    else if (!port_.isConnected() || port_.linkLost())
        reason = QStringLiteral("устройство отключено");
    else if (error == 0 || error == EAGAIN)
        reason = QStringLiteral("порт не принял данные за отведённое время");
    else
        reason = qt_error_string(error);
    reportFailure(reason);
    return false;
}

void CommandsController::reportFailure(const QString& reason) {
    ++failures_;
    lastFailure_ = QStringLiteral("Команда не отправлена: %1").arg(reason);
    if (status_) {
        status_->setText(lastFailure_);
        status_->setToolTip(lastFailure_);
    }
    emit sendFailed(lastFailure_);
}

void CommandsController::clearFailure() {
    if (status_) {
        status_->clear();
        status_->setToolTip(QString());
    }
}

void CommandsController::wireFixedCommands() {
    for (const CommandDef& command : commandTable) {
        QAction* a = action(command.action);
        if (!a) continue;
        const QByteArray bytes = command.sentBytes().toByteArray();
        connect(a, &QAction::triggered, this, [this, bytes] { send(bytes); });
    }
}

// ---- The command line.

void CommandsController::wireCommandLine() {
    sendBox_ = page_.sendBox;
    if (QAction* a = actions_.action(commandLineAction.data()))
        connect(a, &QAction::triggered, this, &CommandsController::sendCommandLine);
    if (!sendBox_) return;
    sendBox_->installEventFilter(this);
    // Typing ends a walk through the history; Enter does not send.
    connect(sendBox_, &QLineEdit::textEdited, this, [this] { history_.resetWalk(); });
    history_.load(QSettings().value(QLatin1String(historySettingsKey)).toStringList());
}

void CommandsController::sendCommandLine() {
    if (!sendBox_) return;
    const QString text = sendBox_->text();
    const EncodedText encoded = commandLineBytes(text);
    if (!encoded.ok()) {
        // Never sent as "?": the user sees which character cannot go.
        reportFailure(encoded.error);
        return;
    }
    if (!send(encoded.bytes)) return;
    // The edit keeps its text; the history never keeps a PIN or password write.
    if (history_.add(text) && persistHistory)
        QSettings().setValue(QLatin1String(historySettingsKey), history_.save());
    history_.resetWalk();
}

bool CommandsController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sendBox_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Up) {
                sendBox_->setText(history_.up(sendBox_->text()));
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                sendBox_->setText(history_.down(sendBox_->text()));
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- The SIM settings editors.

void CommandsController::wireSimEditors() {
    for (const PinEditorDef& editor : pinEditors) {
        if (QLineEdit* e = edit(editor.edit))
            // textChanged: typed or set by the decoder.
            connect(e, &QLineEdit::textChanged, this, [this, &editor] { checkPinEditor(editor); });
        if (QAction* a = action(editor.writeAction))
            connect(a, &QAction::triggered, this, [this, &editor] { writePin(editor); });
    }
    for (const AccessEditorDef& editor : accessEditors) {
        for (std::string_view name : editor.edits)
            if (QLineEdit* e = edit(name))
                connect(e, &QLineEdit::textChanged, this, [this, &editor] { checkAccessEditors(editor); });
        if (QAction* a = action(editor.writeAction))
            connect(a, &QAction::triggered, this, [this, &editor] { writeAccess(editor); });
    }
}

void CommandsController::checkPinEditor(const PinEditorDef& editor) {
    QLineEdit* e = edit(editor.edit);
    if (!e) return;
    const PinCheck check = checkPin(e->displayText());
    showCheck(e, pinProblem(check));
    actions_.setInputErrors(nameOf(editor.writeAction).constData(), check.counter);
}

void CommandsController::checkAccessEditors(const AccessEditorDef& editor) {
    QLineEdit* e[3] = {edit(editor.edits[0]), edit(editor.edits[1]), edit(editor.edits[2])};
    auto text = [&](int i) { return e[i] ? e[i]->text() : QString(); };
    const AccessCheck check = checkAccess(text(0), text(1), text(2));
    for (int i = 0; i < 3; ++i)
        showCheck(e[i], check.fields[std::size_t(i)].message);
    actions_.setInputErrors(nameOf(editor.writeAction).constData(), check.counter);
}

void CommandsController::writePin(const PinEditorDef& editor) {
    QLineEdit* e = edit(editor.edit);
    if (!e) return;
    const EncodedText bytes = pinWriteBytes(editor.sim, checkPin(e->displayText()).value);
    if (!bytes.ok()) {
        reportFailure(bytes.error);
        return;
    }
    send(bytes.bytes);
}

void CommandsController::writeAccess(const AccessEditorDef& editor) {
    QLineEdit* e[3] = {edit(editor.edits[0]), edit(editor.edits[1]), edit(editor.edits[2])};
    if (!e[0] || !e[1] || !e[2]) return;
    const EncodedText bytes = accessWriteBytes(editor.sim, e[0]->text(), e[1]->text(), e[2]->text());
    if (!bytes.ok()) {
        reportFailure(bytes.error);
        return;
    }
    send(bytes.bytes);
}

QString CommandsController::blockedReason(const char* name) const {
    QAction* a = actions_.action(name);
    if (!a) return QStringLiteral("нет такого действия");
    if (a->isEnabled()) return {};
    if (!actions_.isConnected()) return QStringLiteral("нет подключения к порту");
    const std::string_view wanted(name);
    for (const PinEditorDef& editor : pinEditors) {
        if (editor.writeAction != wanted) continue;
        const QLineEdit* e = edit(editor.edit);
        const PinCheck check = checkPin(e ? e->displayText() : QString());
        if (!check.ok()) return QStringLiteral("%1 %2").arg(editor.label, pinProblem(check));
    }
    for (const AccessEditorDef& editor : accessEditors) {
        if (editor.writeAction != wanted) continue;
        QStringList problems;
        for (std::size_t i = 0; i < 3; ++i) {
            const QLineEdit* e = edit(editor.edits[i]);
            const FieldCheck check = checkAccessField(e ? e->text() : QString());
            if (!check.ok()) problems << QStringLiteral("%1 %2").arg(editor.labels[i], check.message);
        }
        if (!problems.isEmpty()) return problems.join(QStringLiteral("; "));
    }
    if (actions_.inputErrors(name) > 0) return QStringLiteral("поля ещё не проверены");
    return QStringLiteral("действие недоступно");
}

} // namespace korvel
