#include "commands/TrackerCommands.h"

#include "commands/SimFields.h"
#include "core/SecretMask.h"

#include <QPointer>
#include <QSettings>

#include <algorithm>
#include <utility>

namespace korvel {

namespace {

// A string_view need not end in a zero byte, so the length goes along with the pointer.
QString latin(std::string_view s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// Null means the field is not a PIN editor; callers use this as the test that decides whether a
// text goes through the PIN mask.
const PinEditorDef* pinOfField(const QString& field) {
    for (const PinEditorDef& pin : pinEditors)
        if (latin(pin.edit) == field) return &pin;
    return nullptr;
}

const PinEditorDef* pinOfAction(const QString& action) {
    for (const PinEditorDef& pin : pinEditors)
        if (latin(pin.writeAction) == action) return &pin;
    return nullptr;
}

// Any of a SIM's three edits leads to the same entry, so a change in one field finds the whole
// group.
const AccessEditorDef* accessOfField(const QString& field) {
    for (const AccessEditorDef& access : accessEditors)
        for (std::string_view edit : access.edits)
            if (latin(edit) == field) return &access;
    return nullptr;
}

const AccessEditorDef* accessOfAction(const QString& action) {
    for (const AccessEditorDef& access : accessEditors)
        if (latin(access.writeAction) == action) return &access;
    return nullptr;
}

// The text an editor holds before anything is typed or received.
QString emptyText(const QString& field) {
    // A PIN editor's empty state is what the mask makes of no digits, so a cleared editor holds
    // the same form of text as a typed one.
    return pinOfField(field) ? pinEditText({}) : QString();
}

} // namespace

TrackerCommands::TrackerCommands(QObject* parent)
    : QObject(parent), commandLine_(commandLineInitialText.toString()) {
    setObjectName(QStringLiteral("TrackerCommands"));
    for (const QString& field : editorNames())
        editors_.insert(field, Editor{emptyText(field), {}, {}, false, false, false});
    // Every write starts blocked until its editors have been checked once.
    for (const PinEditorDef& pin : pinEditors)
        inputErrors_.insert(latin(pin.writeAction), initialWriteCounter);
    for (const AccessEditorDef& access : accessEditors)
        inputErrors_.insert(latin(access.writeAction), initialWriteCounter);
    for (const QString& action : actionNames())
        enabled_.insert(action, false);
}

TrackerCommands::~TrackerCommands() = default;

void TrackerCommands::setPort(CommandPort* port) {
    // The pointer is only borrowed: nothing here deletes it, so the port must stay alive until
    // another one or null is set.
    port_ = port;
}

void TrackerCommands::setConfirmation(CommandConfirmation* confirmation) {
    confirmation_ = confirmation;
}

void TrackerCommands::setHistoryKept(bool kept) {
    // The stored list is read only on the change from off to on. A repeated call with true leaves
    // the history in memory as it is.
    if (kept && !historyKept_)
        history_.load(QSettings().value(QLatin1String(historySettingsKey)).toStringList());
    historyKept_ = kept;
}

void TrackerCommands::setLinkUp(bool up) {
    linkUp_ = up;
    if (up) clearReplayedEditors();
    // Still needed after the clearing, because setInputErrors() refreshes only when a count
    // changes. The fixed commands have no count and follow the link through this call.
    refreshEnabled();
}

// ---- Actions.

const QStringList& TrackerCommands::actionNames() {
    static const QStringList names = [] {
        QStringList list;
        for (const CommandDef& command : commandTable)
            list << latin(command.action);
        for (const PinEditorDef& pin : pinEditors)
            list << latin(pin.writeAction);
        for (const AccessEditorDef& access : accessEditors)
            list << latin(access.writeAction);
        list << latin(commandLineAction);
        return list;
    }();
    return names;
}

bool TrackerCommands::hasAction(QAnyStringView action) {
    return actionNames().contains(action.toString());
}

bool TrackerCommands::isEnabled(QAnyStringView action) const {
    return enabled_.value(action.toString(), false);
}

bool TrackerCommands::computeEnabled(const QString& action) const {
    // An action without an entry reads as 0 errors, so the fixed commands and the command line
    // depend on the link alone.
    return linkUp_ && inputErrors_.value(action) == 0;
}

void TrackerCommands::refreshEnabled() {
    for (auto it = enabled_.begin(); it != enabled_.end(); ++it) {
        const bool now = computeEnabled(it.key());
        if (it.value() == now) continue;
        // Stored before the signal, so a slot that asks isEnabled() gets the new state. Only
        // values change during the walk, not keys, which keeps the iterator valid.
        it.value() = now;
        emit enabledChanged(it.key(), now);
    }
}

int TrackerCommands::inputErrors(QAnyStringView action) const {
    return inputErrors_.value(action.toString());
}

void TrackerCommands::setInputErrors(const QString& action, int count) {
    if (inputErrors_.value(action) == count) return;
    inputErrors_.insert(action, count);
    refreshEnabled();
}

// The PIN field has no message text of its own; like every input field it shows its
// problem as tooltip.
QString TrackerCommands::pinProblem(const PinEditorDef& pin, const PinCheck& check) const {
    // The counter of a failed PIN check serves twice: here as the position named in the message,
    // in recheck() as the error count that blocks the write. A counter of 3 reads "позиция 3
    // пуста" and also gives the write action 3 errors.
    if (check.ok()) return {};
    const Editor* e = editor(latin(pin.edit));
    if (e && e->maskedPin) return QStringLiteral("PIN-код скрыт в журнале — введите заново");
    return QStringLiteral("Неполный PIN-код: позиция %1 пуста").arg(check.counter);
}

QString TrackerCommands::blockedReason(QAnyStringView action) const {
    const QString name = action.toString();
    if (!hasAction(name)) return QStringLiteral("нет такого действия");
    if (isEnabled(name)) return {};
    // The link comes first: while it is down, field problems are not mentioned even if there are
    // some.
    if (!linkUp_) return QStringLiteral("нет подключения к порту");
    if (const PinEditorDef* pin = pinOfAction(name)) {
        // Checked afresh from the text, since the editor's stored problem is still empty before
        // its first recheck().
        const PinCheck check = korvel::checkPin(editorText(latin(pin->edit)));
        if (!check.ok()) return QStringLiteral("%1 %2").arg(pin->label, pinProblem(*pin, check));
    }
    if (const AccessEditorDef* access = accessOfAction(name)) {
        QStringList problems;
        for (std::size_t i = 0; i < 3; ++i) {
            const FieldCheck check = checkAccessField(editorText(latin(access->edits[i])), AccessField(i));
            if (!check.ok()) problems << QStringLiteral("%1 %2").arg(access->labels[i], check.message);
        }
        // Every failing field is named, in the order of the edits, so all of them can be corrected
        // in one go.
        if (!problems.isEmpty()) return problems.join(QStringLiteral("; "));
    }
    // Reached when the texts pass their rules but the count still holds its starting value,
    // because no recheck() has run for this group.
    if (inputErrors(name) > 0) return QStringLiteral("поля ещё не проверены");
    return QStringLiteral("действие недоступно");
}

// Reads the editors and the command line at the time of the call and caches nothing, so two calls
// can differ if a text changed in between.
EncodedText TrackerCommands::bytes(QAnyStringView action) const {
    const QString name = action.toString();
    if (const CommandDef* command = findCommand(QStringView(name)))
        return {command->sentBytes().toByteArray(), {}};
    if (const PinEditorDef* pin = pinOfAction(name))
        return pinWriteBytes(pin->sim, korvel::checkPin(editorText(latin(pin->edit))).value);
    if (const AccessEditorDef* access = accessOfAction(name))
        return accessWriteBytes(access->sim, editorText(latin(access->edits[0])),
                                editorText(latin(access->edits[1])), editorText(latin(access->edits[2])));
    if (name == latin(commandLineAction)) return commandLineBytes(commandLine_);
    return {{}, QStringLiteral("нет такого действия")};
}

TrackerCommands::Outcome TrackerCommands::trigger(QAnyStringView action) {
    const QString name = action.toString();
    if (!isEnabled(name)) return Outcome::Blocked;
    if (const CommandDef* command = findCommand(QStringView(name));
        command && !command->confirm.isEmpty() && confirmation_ && !confirmation_->confirm(*command))
        return Outcome::Cancelled;
    // Taken after the question: what goes is what the editors hold when it is answered.
    const QString line = commandLine_;
    const EncodedText encoded = bytes(name);
    if (!encoded.ok()) {
        // Never sent with a substitute: the technician sees what cannot go.
        reportFailure(encoded.error);
        return Outcome::Failed;
    }
    const Outcome outcome = write(name, encoded.bytes);
    if (outcome == Outcome::Failed) return outcome;
    if (name == latin(commandLineAction)) {
        // Kept once handed to the port, so that one which could not go can be sent again.
        // The edit keeps its text; the history never keeps a PIN or password write.
        if (history_.add(line) && historyKept_)
            QSettings().setValue(QLatin1String(historySettingsKey), history_.save());
        history_.resetWalk();
    }
    return outcome;
}

TrackerCommands::Outcome TrackerCommands::write(const QString& action, const QByteArray& bytes) {
    if (!port_) {
        reportFailure(QStringLiteral("порт не открыт"));
        return Outcome::Failed;
    }
    QString error;
    const quint64 sequence = ++writeSequence_;
    const QPointer<TrackerCommands> self(this);
    const CommandPort::Stage stage = port_->write(
        bytes, &error, [self, sequence, action](CommandPort::Stage moved, const QString& reason) {
            if (self) self->writeMoved(sequence, action, moved, reason);
        });
    switch (stage) {
    case CommandPort::Stage::Sent:
        emit commandSent(action);
        return Outcome::Sent;
    case CommandPort::Stage::NotSent:
        reportFailure(error.isEmpty() ? QStringLiteral("порт не принял данные") : error);
        return Outcome::Failed;
    case CommandPort::Stage::Cut:
        reportCut(error);
        return Outcome::Failed;
    case CommandPort::Stage::Waiting:
    case CommandPort::Stage::Sending:
        break;
    }
    inFlight_.push_back({sequence, stage});
    if (inFlight_.size() == 1) emit sendingChanged(true);
    return Outcome::Pending;
}

void TrackerCommands::writeMoved(quint64 sequence, const QString& action, CommandPort::Stage stage,
                                 const QString& reason) {
    const auto it = std::find_if(inFlight_.begin(), inFlight_.end(), [sequence](const InFlight& command) {
        return command.sequence == sequence;
    });
    if (it == inFlight_.end()) return;
    if (stage == CommandPort::Stage::Waiting || stage == CommandPort::Stage::Sending) {
        it->stage = stage;
        return;
    }
    inFlight_.erase(it);
    if (stage == CommandPort::Stage::Sent)
        emit commandSent(action);
    else if (stage == CommandPort::Stage::Cut)
        reportCut(reason);
    else
        reportFailure(reason.isEmpty() ? QStringLiteral("порт не принял данные") : reason);
    if (inFlight_.empty()) emit sendingChanged(false);
}

int TrackerCommands::commandsWaiting() const {
    return int(std::count_if(inFlight_.begin(), inFlight_.end(), [](const InFlight& command) {
        return command.stage == CommandPort::Stage::Waiting;
    }));
}

int TrackerCommands::commandsSending() const {
    return int(inFlight_.size()) - commandsWaiting();
}

void TrackerCommands::reportFailure(const QString& reason) {
    // Counter and message are updated before the signal, so a slot reading failures() or
    // lastFailure() already sees this failure.
    ++failures_;
    lastFailure_ = QStringLiteral("Команда не отправлена: %1").arg(reason);
    emit sendFailed(lastFailure_);
}

void TrackerCommands::reportCut(const QString& reason) {
    ++failures_;
    ++cuts_;
    lastFailure_ = QStringLiteral("Команда отправлена не полностью: %1").arg(reason);
    lastCut_ = lastFailure_;
    emit sendFailed(lastFailure_);
}

// ---- The SIM settings editors.

const QStringList& TrackerCommands::editorNames() {
    static const QStringList names = [] {
        QStringList list;
        for (const PinEditorDef& pin : pinEditors)
            list << latin(pin.edit);
        for (const AccessEditorDef& access : accessEditors)
            for (std::string_view edit : access.edits)
                list << latin(edit);
        return list;
    }();
    return names;
}

bool TrackerCommands::isEditor(QAnyStringView field) {
    return editorNames().contains(field.toString());
}

TrackerCommands::Editor* TrackerCommands::editor(const QString& field) {
    const auto it = editors_.find(field);
    // The pointer leads into the hash and would not survive an insertion of a new key. Callers may
    // hold it across a recheck() because keys are added only in the constructor.
    return it == editors_.end() ? nullptr : &it.value();
}

const TrackerCommands::Editor* TrackerCommands::editor(const QString& field) const {
    const auto it = editors_.constFind(field);
    return it == editors_.cend() ? nullptr : &it.value();
}

QString TrackerCommands::editorText(QAnyStringView field) const {
    const Editor* e = editor(field.toString());
    return e ? e->text : QString();
}

QString TrackerCommands::editorProblem(QAnyStringView field) const {
    const Editor* e = editor(field.toString());
    return e ? e->problem : QString();
}

QString TrackerCommands::editorToolTip(QAnyStringView field) const {
    const Editor* e = editor(field.toString());
    if (!e) return {};
    return e->problem.isEmpty() ? e->note : e->problem;
}

void TrackerCommands::setEditorText(QAnyStringView field, const QString& text) {
    const QString name = field.toString();
    Editor* e = editor(name);
    if (!e) return;
    const QString shown = pinOfField(name) ? pinEditText(text) : text;
    // Compared after masking, as different inputs can give the same shown text. An unchanged text
    // is not rechecked, so setting an untouched editor to its empty text leaves its write blocked.
    if (e->text == shown) return;
    e->text = shown;
    recheck(name);
}

void TrackerCommands::typeEditorText(QAnyStringView field, const QString& text) {
    const QString name = field.toString();
    Editor* e = editor(name);
    if (!e) return;
    e->text = pinOfField(name) ? pinEditText(text) : text;
    e->received = false; // the technician's own value from now on
    e->replayed = false;
    e->maskedPin = false;
    recheck(name); // typing checks even when the text stays as it was
}

void TrackerCommands::receiveEditorText(QAnyStringView field, const QString& received) {
    const QString name = field.toString();
    Editor* e = editor(name);
    if (!e) return;
    const bool pin = pinOfField(name) != nullptr;
    const QString shown = pin ? pinDisplayText(received) : received;
    e->text = shown;
    e->received = true;
    e->replayed = replayFeeding_; // else the connected tracker's own value
    // A PIN edit cannot show the mask (it takes digits only): its check needs to be told.
    e->maskedPin = pin && received == secretMaskText;
    recheck(name);
}

void TrackerCommands::setReplayFeeding(bool on) {
    replayFeeding_ = on;
    // Switching on touches no editor; only values received from then on are marked as replayed.
    if (!on) clearReplayedEditors();
}

void TrackerCommands::clearReplayedEditors() {
    clearEditors(true);
}

void TrackerCommands::clearReceivedEditors() {
    clearEditors(false);
}

void TrackerCommands::clearEditors(bool replayedOnly) {
    for (const QString& field : editorNames()) {
        Editor* e = editor(field);
        if (!e || !(replayedOnly ? e->replayed : e->received)) continue;
        e->received = false;
        e->replayed = false;
        e->maskedPin = false;
        e->text = emptyText(field);
        recheck(field); // also where clearing left the text as it was
    }
}

void TrackerCommands::recheck(const QString& field) {
    QStringList checked;
    if (const PinEditorDef* pin = pinOfField(field)) {
        const QString name = latin(pin->edit);
        const PinCheck check = korvel::checkPin(editors_.value(name).text);
        // Also called for a valid PIN: the problem is then empty, which removes an earlier one.
        applyCheck(name, pinProblem(*pin, check), {});
        checked << name;
        setInputErrors(latin(pin->writeAction), check.counter);
    }
    if (const AccessEditorDef* access = accessOfField(field)) {
        // All three fields are checked whichever changed.
        QString texts[3];
        for (std::size_t i = 0; i < 3; ++i)
            texts[i] = editors_.value(latin(access->edits[i])).text;
        const AccessCheck check = checkAccess(texts[0], texts[1], texts[2]);
        for (std::size_t i = 0; i < 3; ++i) {
            const QString name = latin(access->edits[i]);
            applyCheck(name, check.fields[i].message, check.fields[i].note);
            checked << name;
        }
        setInputErrors(latin(access->writeAction), check.counter);
    }
    // Announced last, when the whole group and its write action are up to date, so a slot does not
    // see one field checked and its neighbour still old.
    for (const QString& name : std::as_const(checked))
        emit editorChecked(name);
}

void TrackerCommands::applyCheck(const QString& field, const QString& problem, const QString& note) {
    Editor* e = editor(field);
    // A changed note alone emits nothing here; listeners learn of it from editorChecked, which
    // recheck() sends in any case.
    e->note = note;
    if (e->problem == problem) return;
    e->problem = problem;
    emit problemChanged(field, problem);
}

// ---- The command line.

void TrackerCommands::setCommandLine(const QString& text) {
    // A view that writes the text back when commandLineChanged arrives stops here instead of
    // looping.
    if (commandLine_ == text) return;
    commandLine_ = text;
    emit commandLineChanged(commandLine_);
}

void TrackerCommands::typeCommandLine(const QString& text) {
    history_.resetWalk();
    setCommandLine(text);
}

void TrackerCommands::showOlderCommand() {
    // Goes through setCommandLine(), not typeCommandLine(), which would end the walk at every
    // step.
    setCommandLine(history_.up(commandLine_));
}

void TrackerCommands::showNewerCommand() {
    setCommandLine(history_.down(commandLine_));
}

} // namespace korvel
