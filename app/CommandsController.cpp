#include "app/CommandsController.h"

#include "app/ActionSet.h"
#include "commands/CommandTable.h"
#include "core/Colors.h"
#include "core/SecretMask.h"
#include "display/LoggerPage.h"
#include "display/Widgets.h"
#include "model/PageModel.h"
#include "serial/CommDrv.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStringList>

#include <cerrno>
#include <utility>

namespace korvel {

namespace {

QByteArray nameOf(std::string_view s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

CommandsController::CommandsController(ActionSet& actions, LoggerPage& page, PageModel& model,
                                       CommPortDriver& port, QWidget* statusHost, QObject* parent)
    : QObject(parent), actions_(actions), page_(page), model_(model), port_(port) {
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

void CommandsController::showCheck(std::string_view field, bool ok, const QString& toolTip) {
    model_.setFieldProblem(field, ok ? QString() : toolTip);
    model_.setValueNote(field, ok ? toolTip : QString());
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
        status_->setToolTip(plainToolTip(lastFailure_));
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
        connect(a, &QAction::triggered, this, [this, &command] {
            if (!command.confirm.isEmpty() && confirmCommands && !confirm(command)) return;
            send(command.sentBytes().toByteArray());
        });
    }
}

bool CommandsController::confirm(const CommandDef& command) {
    QWidget* parent = page_.commandLine() ? page_.commandLine()->window() : nullptr;
    QMessageBox box(QMessageBox::Question, parent ? parent->windowTitle() : QString(),
                    command.confirm.toString(), QMessageBox::NoButton, parent);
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

void CommandsController::wireCommandLine() {
    sendBox_ = page_.commandLine();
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
    // textChanged: typed or set by the receive path; received and textEdited tell the two apart.
    auto watch = [this](QLineEdit* e, auto check) {
        connect(e, &QLineEdit::textChanged, this, check);
        connect(e, &QLineEdit::textEdited, this, [this, e] { noteTyped(e); });
        if (auto* mask = qobject_cast<MaskEdit*>(e))
            connect(mask, &MaskEdit::received, this,
                    [this, e](const QString& text) { noteReceived(e, text); });
    };
    for (const PinEditorDef& editor : pinEditors) {
        if (QLineEdit* e = edit(editor.edit)) watch(e, [this, &editor] { checkPinEditor(editor); });
        if (QAction* a = action(editor.writeAction))
            connect(a, &QAction::triggered, this, [this, &editor] { writePin(editor); });
    }
    for (const AccessEditorDef& editor : accessEditors) {
        for (std::string_view name : editor.edits)
            if (QLineEdit* e = edit(name)) watch(e, [this, &editor] { checkAccessEditors(editor); });
        if (QAction* a = action(editor.writeAction))
            connect(a, &QAction::triggered, this, [this, &editor] { writeAccess(editor); });
    }
}

void CommandsController::noteReceived(QLineEdit* editor, const QString& text) {
    if (replayFeeding_)
        replayed_.insert(editor);
    else
        replayed_.remove(editor); // the connected tracker's own value
    // A PIN edit cannot show the mask (it takes digits only): its check needs to be told.
    maskedPins_.remove(editor);
    for (const PinEditorDef& pin : pinEditors)
        if (edit(pin.edit) == editor && text == secretMaskText) maskedPins_.insert(editor);
    checkGroupOf(editor);
}

void CommandsController::noteTyped(QLineEdit* editor) {
    replayed_.remove(editor);
    if (maskedPins_.remove(editor)) checkGroupOf(editor);
}

void CommandsController::setReplayFeeding(bool on) {
    replayFeeding_ = on;
    if (!on) clearReplayedEditors();
}

void CommandsController::clearReplayedEditors() {
    if (replayed_.isEmpty()) return;
    for (QLineEdit* e : std::exchange(replayed_, {})) {
        maskedPins_.remove(e);
        e->clear();
        checkGroupOf(e); // also where clearing left the text as it was
    }
}

void CommandsController::checkGroupOf(QLineEdit* editor) {
    for (const PinEditorDef& pin : pinEditors)
        if (edit(pin.edit) == editor) checkPinEditor(pin);
    for (const AccessEditorDef& access : accessEditors)
        for (std::string_view name : access.edits)
            if (edit(name) == editor) checkAccessEditors(access);
}

// The PIN field has no message text of its own; like every input field it shows its
// problem as tooltip.
QString CommandsController::pinProblem(const PinEditorDef& editor, const PinCheck& check) const {
    if (check.ok()) return {};
    if (maskedPins_.contains(edit(editor.edit)))
        return QStringLiteral("PIN-код скрыт в журнале — введите заново");
    return QStringLiteral("Неполный PIN-код: позиция %1 пуста").arg(check.counter);
}

void CommandsController::checkPinEditor(const PinEditorDef& editor) {
    QLineEdit* e = edit(editor.edit);
    if (!e) return;
    const PinCheck check = checkPin(e->displayText());
    showCheck(editor.edit, check.ok(), pinProblem(editor, check));
    actions_.setInputErrors(nameOf(editor.writeAction).constData(), check.counter);
}

void CommandsController::checkAccessEditors(const AccessEditorDef& editor) {
    QLineEdit* e[3] = {edit(editor.edits[0]), edit(editor.edits[1]), edit(editor.edits[2])};
    auto text = [&](int i) { return e[i] ? e[i]->text() : QString(); };
    const AccessCheck check = checkAccess(text(0), text(1), text(2));
    for (int i = 0; i < 3; ++i) {
        const FieldCheck& field = check.fields[std::size_t(i)];
        if (e[i]) showCheck(editor.edits[std::size_t(i)], field.ok(), field.toolTip());
    }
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
        if (!check.ok()) return QStringLiteral("%1 %2").arg(editor.label, pinProblem(editor, check));
    }
    for (const AccessEditorDef& editor : accessEditors) {
        if (editor.writeAction != wanted) continue;
        QStringList problems;
        for (std::size_t i = 0; i < 3; ++i) {
            const QLineEdit* e = edit(editor.edits[i]);
            const FieldCheck check = checkAccessField(e ? e->text() : QString(), AccessField(i));
            if (!check.ok()) problems << QStringLiteral("%1 %2").arg(editor.labels[i], check.message);
        }
        if (!problems.isEmpty()) return problems.join(QStringLiteral("; "));
    }
    if (actions_.inputErrors(name) > 0) return QStringLiteral("поля ещё не проверены");
    return QStringLiteral("действие недоступно");
}

} // namespace korvel
