#pragma once
// The fixed tracker commands: one table with caption, exact bytes and the places where the
// window offers each command. The "Команды" menu and the section header buttons are derived
// from it, so a command is spelled in one place only. Also the bytes of the free command line.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstddef>
#include <string_view>

namespace korvel {

// One fixed command. Every command is an action of category "Device" of the main window.
struct CommandDef {
    std::string_view action = {}; // object name of the action, e.g. "DeviceRestart"
    QStringView caption = {};     // caption of the action (and of its menu entry)
    std::string_view bytes = {};  // written to the port exactly as they stand, in one write
    int menuRow = -1;             // row in the "Команды" menu (separators are rows too); -1: not there
    std::string_view headerButton = {};   // speed button in a section header, empty: none
    QStringView headerSection = {};       // caption of the section whose header holds that button
    QStringView headerHint = {};          // hint of that button, empty: none
    std::string_view settingsButton = {}; // push button in the "Настройки" section, empty: none
    QStringView settingsButtonText = {};  // what that button shows
    // The question the window asks before a command that loses data or stops the tracker;
    // empty: sent at once. Scripts (korvel-dump --send) do not ask.
    QStringView confirm = {};

    QByteArrayView sentBytes() const { return QByteArrayView(bytes.data(), qsizetype(bytes.size())); }
    // The command without its framing CR and LF, e.g. ">D 10;1".
    constexpr std::string_view line() const { return bytes.substr(1, bytes.size() - 2); }
};

// clang-format off
inline constexpr CommandDef commandTable[] = {
    // The caption's first letter is the Latin capital P, not the Cyrillic Р.
    {.action = "DeviceRestart", .caption = u"P" u"естарт устройства", .bytes = "\r>D 1;0\n", .menuRow = 0,
     .confirm = u"Перезапустить трекер? Связь с ним прервётся на время перезапуска."},
    {.action = "LogOn", .caption = u"Включить лог с модуля", .bytes = "\r>D 10;1\n", .menuRow = 2,
     .headerButton = "SpeedButton4", .headerSection = u"Навигация", .headerHint = u"Включить лог с модуля "},
    {.action = "LogOff", .caption = u"Выключить лог с модуля", .bytes = "\r>D 10;0\n", .menuRow = 3,
     .headerButton = "SpeedButton1", .headerSection = u"Навигация", .headerHint = u"Выключить лог с модуля "},
    {.action = "GSMLogOn", .caption = u"Включить лог GSM", .bytes = "\r>D 9;1\n", .menuRow = 5,
     .headerButton = "SpeedButton7", .headerSection = u"GSM"},
    {.action = "GSMLogOff", .caption = u"Выключить лог GSM", .bytes = "\r>D 9;0\n", .menuRow = 6,
     .headerButton = "SpeedButton6", .headerSection = u"GSM"},
    {.action = "UpdateParam", .caption = u"Обновить параметры", .bytes = "\r>I 0\n", .menuRow = 8,
     .headerButton = "SpeedButton3", .headerSection = u"Параметры устройства", .headerHint = u"Обновить параметры"},
    {.action = "UpdateState", .caption = u"Обновить статус", .bytes = "\r>I 1\n", .menuRow = 9,
     .headerButton = "SpeedButton2", .headerSection = u"Статус", .headerHint = u"Обновить статус"},
    {.action = "GSMUpdate", .caption = u"Обновить GSM", .bytes = "\r>I 7\n", .menuRow = 10,
     .headerButton = "SpeedButton8", .headerSection = u"GSM"},
    {.action = "DeviceUpdateWeb", .caption = u"Обновить ПО через WEB", .bytes = "\r>D 2;0\n", .menuRow = 12,
     .confirm = u"Обновить ПО трекера через WEB? На время обновления трекер прервёт работу."},
    {.action = "DeviceUpdateLocal", .caption = u"Обновить ПО локально", .bytes = "\r>D 3;0\n", .menuRow = 13,
     .confirm = u"Обновить ПО трекера локально? На время обновления трекер прервёт работу."},
    // The caption ends with a blank.
    {.action = "SettingsUpdateWeb", .caption = u"Обновить настройки через WEB ", .bytes = "\r>D 0;0\n", .menuRow = 14},
    {.action = "CoordinatePack", .caption = u"Пакет с координатами", .bytes = "\r>D 4;1\n", .menuRow = 16},
    {.action = "ClearMemory", .caption = u"Очистить внешнюю память", .bytes = "\r>D 8;0\n", .menuRow = 17,
     .confirm = u"Очистить внешнюю память трекера? Записанные точки будут потеряны."},
    {.action = "SettingsPinRead", .caption = u"Прочитать", .bytes = "\r>I 4\n",
     .settingsButton = "SP_Read", .settingsButtonText = u"Прочитать"},
    {.action = "SettingsStrRead", .caption = u"Прочитать", .bytes = "\r>I 3\n",
     .settingsButton = "Button5", .settingsButtonText = u"Прочитать"},
    {.action = "SettingsStrRead2", .caption = u"Прочитать", .bytes = "\r>I 9\n",
     .settingsButton = "Button6", .settingsButtonText = u"Прочитать"},
    {.action = "SettingsStrAuto", .caption = u"Автоматический режим", .bytes = "\r>S ISS1 auto;auto;auto\n",
     .settingsButton = "Button2", .settingsButtonText = u"Авто"},
    {.action = "SettingsStrAuto2", .caption = u"Автоматический режим", .bytes = "\r>S ISS2 auto;auto;auto\n",
     .settingsButton = "Button7", .settingsButtonText = u"Авто"},
};
// clang-format on

// ---- The "Команды" menu, top to bottom; rows that no command takes are separators.

struct MenuEntry {
    std::string_view action; // empty: a separator
    constexpr bool isSeparator() const { return action.empty(); }
};

inline constexpr int commandsMenuRows = 18;

constexpr std::array<MenuEntry, commandsMenuRows> makeCommandsMenu() {
    std::array<MenuEntry, commandsMenuRows> menu{};
    for (const CommandDef& c : commandTable)
        if (c.menuRow >= 0) menu.at(std::size_t(c.menuRow)).action = c.action;
    return menu;
}
inline constexpr std::array<MenuEntry, commandsMenuRows> commandsMenu = makeCommandsMenu();

// ---- The speed buttons in the section headers, in table order.

struct HeaderButtonDef {
    std::string_view name;   // e.g. "SpeedButton4"
    std::string_view action; // the command it runs
    QStringView section;     // caption of the section whose header holds it
    QStringView hint;        // empty: none
};

constexpr std::size_t countHeaderButtons() {
    std::size_t n = 0;
    for (const CommandDef& c : commandTable)
        n += c.headerButton.empty() ? 0 : 1;
    return n;
}

constexpr std::array<HeaderButtonDef, countHeaderButtons()> makeHeaderButtons() {
    std::array<HeaderButtonDef, countHeaderButtons()> buttons{};
    std::size_t i = 0;
    for (const CommandDef& c : commandTable)
        if (!c.headerButton.empty())
            buttons.at(i++) = {c.headerButton, c.action, c.headerSection, c.headerHint};
    return buttons;
}
inline constexpr std::array<HeaderButtonDef, countHeaderButtons()> headerButtons = makeHeaderButtons();

// ---- Look-ups.

// The command whose action has this object name; nullptr when there is none.
const CommandDef* findCommand(std::string_view action);
const CommandDef* findCommand(QStringView action);

// The fixed command that these bytes are. Accepts the bytes as written ("\r>D 10;1\n") and
// the line without its framing CR and LF (">D 10;1"), as a receiver that splits at LF sees
// it. Anything else, including a command with extra text, gives nullptr.
const CommandDef* parseCommand(QByteArrayView sent);

// ---- Text to tracker bytes.

// Tracker bytes made from window text, or the reason why they cannot be made.
struct EncodedText {
    QByteArray bytes; // empty when refused
    QString error;    // empty when ok
    bool ok() const { return error.isEmpty(); }
};

// Text in Windows-1251. A character that Windows-1251 cannot hold is never replaced by a
// substitute: the text is refused and the error names every such character.
EncodedText encodeWindows1251(QStringView text);

// The distinct characters of `text` that Windows-1251 cannot hold, in order of first
// appearance, each named "'c' (U+XXXX)"; one that cannot be shown is named by its code alone.
QStringList unencodableCharacters(QStringView text);

// The command line (the "Выполнить" button): CR, the edit's text byte for byte (no trimming,
// no case change), LF. An empty edit gives CR LF. Refused when a character cannot be encoded
// and when the text holds a CR or LF (pasted lines would go as several commands).
inline constexpr std::string_view commandLineAction = "DoCommand";
inline constexpr QStringView commandLineInitialText = u">";
EncodedText commandLineBytes(QStringView text);

} // namespace korvel
