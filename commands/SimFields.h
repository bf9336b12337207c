#pragma once
// Rules of the SIM settings editors ("Настройки"): the PIN fields, the access fields (APN,
// login, password), the error counters that keep the write actions disabled, and the bytes
// of the four write commands. Pure functions: the window shows a field with a message in
// red with the message as its tooltip, and black with an empty tooltip otherwise.

#include "commands/CommandTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>

namespace korvel {

enum class Sim { First = 1, Second = 2 };

// ---- Editors and write actions of the section.

struct PinEditorDef {
    Sim sim;
    std::string_view edit; // masked edit
    QStringView label;
    std::string_view writeAction; // "Device" action whose tag is the error counter
    std::string_view writeButton;
};

struct AccessEditorDef {
    Sim sim;
    std::array<std::string_view, 3> edits; // APN, login, password
    std::array<QStringView, 3> labels;
    std::string_view writeAction;
    std::string_view writeButton;
};

// The second PIN write action's name is spelled "SettinsPinWrite2"; it is kept as it is.
inline constexpr PinEditorDef pinEditors[] = {
    {Sim::First, "LL_SP", u"PIN1:", "SettingsPinWrite", "SP_Write"},
    {Sim::Second, "LL_SP2", u"PIN2:", "SettinsPinWrite2", "SP_Write2"},
};

inline constexpr AccessEditorDef accessEditors[] = {
    {Sim::First,
     {"LL_SS01", "LL_SS11", "LL_SS21"},
     {u"APN1:", u"Логин1:", u"Пароль1:"},
     "SettingsStrWrite",
     "Button4"},
    {Sim::Second,
     {"LL_SS02", "LL_SS12", "LL_SS22"},
     {u"APN2:", u"Логин2:", u"Пароль2:"},
     "SettingsStrWrite2",
     "Button3"},
};

inline constexpr QStringView writeButtonText = u"Записать";

// Every write action starts with this counter, so it stays disabled until its fields have
// been checked once.
inline constexpr int initialWriteCounter = 1;

// A write action is usable only while a port is open and its fields hold no error.
constexpr bool writeEnabled(bool portOpen, int counter) {
    return portOpen && counter == 0;
}

// ---- PIN fields.

inline constexpr int pinLength = 4;
// QLineEdit mask: four positions, each an optional ASCII digit; '*' shows an empty position.
inline constexpr QStringView pinInputMask = u"0000;*";
inline constexpr QChar pinBlank = u'*';
// The value of a field that holds nothing yet.
inline constexpr QStringView pinInitialValue = u"    ";

// What a PIN edit shows for a received value, position for position: a digit where the
// value has an ASCII digit, the blank character elsewhere (a blank, a mask character or any
// other), four positions. Handing the received value to the edit as it is would pack it:
// "1 3 " would show as "13**", and what is typed next would not be what gets written.
QString pinDisplayText(QStringView received);

// The PIN value of a field, read from its displayed text (QLineEdit::displayText(), which
// keeps the positions; text() drops the blanks and would shift them): always four
// characters, a digit for each filled position and a space for each empty one.
QString pinValue(QStringView displayText);

// What a PIN edit shows once `text` replaces its whole text (typed over a selection, pasted
// or set): the characters its mask takes (a number, or the blank character for an empty
// position) in order, at most four, and the positions after them blank. Anything else is
// dropped, as the masked edit drops it; only ASCII digits then count as a PIN's digits.
QString pinEditText(QStringView text);

struct PinCheck {
    QString value;   // four characters, see pinValue()
    int counter = 0; // position (1 to 4) of the first empty position, 0 when complete
    bool ok() const { return counter == 0; }
};

// The check run on every change of a PIN field's text.
PinCheck checkPin(QStringView displayText);

// "\r>S 6;" + PIN + "\n" for SIM 1 (eleven bytes), "\r>S 14;" + PIN + "\n" for SIM 2
// (twelve bytes). Refused unless the value is four ASCII digits.
EncodedText pinWriteBytes(Sim sim, QStringView value);

// ---- Access fields (APN, login, password).

inline constexpr int accessMinLength = 3;
inline constexpr int accessMaxLength = 30;

enum class AccessField { Apn, Login, Password };

struct FieldCheck {
    QString message; // the field's problem, shown as its tooltip; empty when valid
    QString note;    // for a valid field, what the technician should know (blanks at its ends)
    bool ok() const { return message.isEmpty(); }
    // The field's tooltip: its problem, else its note.
    const QString& toolTip() const { return message.isEmpty() ? note : message; }
};

// A password equal to the log's mask came from a log, not from the tracker or the technician.
inline constexpr QStringView maskedPasswordMessage = u"Пароль скрыт в журнале — введите заново";

// One access field. The rules run in a fixed order and the last one that fails gives the
// message: length (in characters) at least 3, at most 30, no ";" (the field separator),
// no ">" (starts a protocol line), no control character (CR or LF would end the command
// early), only characters that Windows-1251 holds, no invisible character (a no-break
// space, a soft hyphen, a zero-width character: Windows-1251 may hold some, but a tracker
// cannot mean them, and the technician cannot see them), and for the password, not the
// log's mask. Blanks at either end are allowed, and named in the note.
FieldCheck checkAccessField(QStringView text, AccessField field);

// The invisible characters of `text` (every space but the blank U+0020, line and paragraph
// separators, format characters), in order of first appearance, each named with its code:
// "неразрывный пробел (U+00A0)".
QStringList invisibleCharacters(QStringView text);

struct AccessCheck {
    std::array<FieldCheck, 3> fields; // APN, login, password
    int counter = 0;                  // number of invalid fields, 0 to 3
    bool ok() const { return counter == 0; }
};

// The check run when any field of one SIM changes; all three are checked whichever changed.
AccessCheck checkAccess(QStringView apn, QStringView login, QStringView password);

// "\r>S ISS1 " (or "ISS2 ") + APN + ";" + login + ";" + password + "\n" in Windows-1251.
// Refused, naming the field, when a field breaks a rule.
EncodedText accessWriteBytes(Sim sim, QStringView apn, QStringView login, QStringView password);

// ---- Recognising writes.

// A SIM setting write as a receiver sees it, framed ("\r>S 6;1234\n") or as a line without
// CR and LF (">S 6;1234"). The values are the bytes as sent, not checked.
struct SimWrite {
    enum class Kind { Pin, Access };
    Kind kind;
    Sim sim;
    QByteArray pin;                  // Kind::Pin
    QByteArray apn, login, password; // Kind::Access
};
std::optional<SimWrite> parseSimWrite(QByteArrayView sent);

// Whether any part of typed command-line text may write a PIN or access setting: an "S"
// anywhere followed by the setting 6 or 14 or by "ISS" ("S 6;", ">S 14;", "x >S ISS1 …").
// Lenient about blanks, leading zeros and letter case, so that no spelling the tracker
// might accept slips through: such text must not be kept anywhere.
bool looksLikeSimSecretWrite(QStringView text);

} // namespace korvel
