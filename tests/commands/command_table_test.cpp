// The fixed commands (bytes, captions, where they appear), recognising sent bytes, and the
// command line's bytes.

#include "commands/CommandTable.h"
#include "commands_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace korvel;
using korvel::test::hex;

namespace {

// Compares the fixed command table, the menu and the button lists with expected values written out
// by hand, so a changed byte, letter or order shows up as a failure. Further tests go the other
// way, from sent bytes back to their table entry, and check how typed text is turned into bytes or
// refused. Text comes as byte or UTF-16 views, and small helpers turn both into UTF-8 strings that
// compare and print well. Lookup and parsing hand back pointers into the table, so the tests
// compare addresses, not contents.
std::string str(std::string_view s) {
    return std::string(s);
}
std::string str(QStringView s) {
    return s.toString().toStdString();
}
QString q(QStringView s) {
    return s.toString();
}

// The caption is a view onto a literal, which lives as long as the program, so the map can hold it
// without a copy.
struct Expected {
    std::string hex;
    QStringView caption;
};

// Every fixed command: its bytes spelled out byte by byte, and its caption.
const std::map<std::string, Expected> expectedCommands = {
    {"DeviceRestart", {"0D 3E 44 20 31 3B 30 0A", u"Pестарт устройства"}}, // Latin P
    {"LogOn", {"0D 3E 44 20 31 30 3B 31 0A", u"Включить лог с модуля"}},
    {"LogOff", {"0D 3E 44 20 31 30 3B 30 0A", u"Выключить лог с модуля"}},
    {"GSMLogOn", {"0D 3E 44 20 39 3B 31 0A", u"Включить лог GSM"}},
    {"GSMLogOff", {"0D 3E 44 20 39 3B 30 0A", u"Выключить лог GSM"}},
    {"UpdateParam", {"0D 3E 49 20 30 0A", u"Обновить параметры"}},
    {"UpdateState", {"0D 3E 49 20 31 0A", u"Обновить статус"}},
    {"GSMUpdate", {"0D 3E 49 20 37 0A", u"Обновить GSM"}},
    {"DeviceUpdateWeb", {"0D 3E 44 20 32 3B 30 0A", u"Обновить ПО через WEB"}},
    {"DeviceUpdateLocal", {"0D 3E 44 20 33 3B 30 0A", u"Обновить ПО локально"}},
    {"SettingsUpdateWeb", {"0D 3E 44 20 30 3B 30 0A", u"Обновить настройки через WEB "}},
    {"CoordinatePack", {"0D 3E 44 20 34 3B 31 0A", u"Пакет с координатами"}},
    {"ClearMemory", {"0D 3E 44 20 38 3B 30 0A", u"Очистить внешнюю память"}},
    {"SettingsPinRead", {"0D 3E 49 20 34 0A", u"Прочитать"}},
    {"SettingsStrRead", {"0D 3E 49 20 33 0A", u"Прочитать"}},
    {"SettingsStrRead2", {"0D 3E 49 20 39 0A", u"Прочитать"}},
    {"SettingsStrAuto",
     {"0D 3E 53 20 49 53 53 31 20 61 75 74 6F 3B 61 75 74 6F 3B 61 75 74 6F 0A", u"Автоматический режим"}},
    {"SettingsStrAuto2",
     {"0D 3E 53 20 49 53 53 32 20 61 75 74 6F 3B 61 75 74 6F 3B 61 75 74 6F 0A", u"Автоматический режим"}},
};

TEST(CommandsTable, EveryCommandHasItsBytesAndCaption) {
    std::set<std::string> seen;
    for (const CommandDef& c : commandTable) {
        SCOPED_TRACE(str(c.action));
        const auto it = expectedCommands.find(str(c.action));
        // Must stop the test here, because the lines below read through the iterator.
        ASSERT_NE(it, expectedCommands.end()) << "command without expected bytes";
        EXPECT_EQ(hex(c.sentBytes()), it->second.hex);
        EXPECT_EQ(str(c.caption), str(it->second.caption));
        // Comparing addresses also catches a second entry with the same action name: the lookup
        // could return only one of them.
        EXPECT_EQ(findCommand(c.action), &c);
        seen.insert(str(c.action));
    }
    // The loop notices commands that are in the table but not expected; only this count notices
    // the reverse.
    EXPECT_EQ(seen.size(), expectedCommands.size()) << "an expected command is missing from the table";
}

// The Latin letters of a text; every other letter must be Cyrillic.
std::string latinLettersOf(QStringView text) {
    // Digits, blanks and punctuation are skipped. An ASCII letter is collected for the caller to
    // judge, and a letter beyond ASCII that is not Cyrillic fails at once.
    std::string latin;
    for (const QChar ch : text) {
        if (!ch.isLetter()) continue;
        if (ch.unicode() < 0x80)
            latin += char(ch.unicode());
        else
            EXPECT_EQ(ch.script(), QChar::Script_Cyrillic)
                << str(text) << ": U+" << std::hex << unsigned(ch.unicode());
    }
    return latin;
}

// Look-alike letters: only these captions hold Latin letters, and exactly these. The restart
// caption begins with a Latin P; hints, sections and button texts hold no Latin but "GSM".
TEST(CommandsTable, TextsMixScriptsOnlyWhereIntended) {
    // A command that is not listed here must have a caption without a single Latin letter.
    const std::map<std::string, std::string> latinInCaption = {
        {"DeviceRestart", "P"}, {"GSMLogOn", "GSM"},        {"GSMLogOff", "GSM"},
        {"GSMUpdate", "GSM"},   {"DeviceUpdateWeb", "WEB"}, {"SettingsUpdateWeb", "WEB"},
    };
    for (const CommandDef& c : commandTable) {
        SCOPED_TRACE(str(c.action));
        const auto it = latinInCaption.find(str(c.action));
        EXPECT_EQ(latinLettersOf(c.caption), it == latinInCaption.end() ? std::string() : it->second);
        EXPECT_EQ(latinLettersOf(c.headerHint), "");
        EXPECT_EQ(latinLettersOf(c.settingsButtonText), "");
        const std::string section = latinLettersOf(c.headerSection);
        EXPECT_TRUE(section.empty() || section == "GSM") << section;
    }
    // U+0050 is the Latin P. The Cyrillic letter that looks the same is U+0420, and nobody could
    // tell them apart on screen.
    EXPECT_EQ(findCommand("DeviceRestart")->caption.front().unicode(), 0x0050);
}

// Checked in both directions: this caption must keep its blank, and no other may gain one.
TEST(CommandsTable, OnlyTheSettingsUpdateCaptionEndsWithABlank) {
    for (const CommandDef& c : commandTable)
        EXPECT_EQ(c.caption.endsWith(u' '), c.action == "SettingsUpdateWeb") << str(c.action);
}

TEST(CommandsTable, MenuOrderWithSeparators) {
    const std::vector<std::string> expected = {
        "DeviceRestart",
        "-",
        "LogOn",
        "LogOff",
        "-",
        "GSMLogOn",
        "GSMLogOff",
        "-",
        "UpdateParam",
        "UpdateState",
        "GSMUpdate",
        "-",
        "DeviceUpdateWeb",
        "DeviceUpdateLocal",
        "SettingsUpdateWeb",
        "-",
        "CoordinatePack",
        "ClearMemory",
    };
    // Separators have no action to compare, so each is written as "-" to pin its place as well.
    std::vector<std::string> menu;
    for (const MenuEntry& e : commandsMenu)
        menu.push_back(e.isSeparator() ? "-" : str(e.action));
    EXPECT_EQ(menu, expected);
}

TEST(CommandsTable, HeaderButtons) {
    struct Button {
        std::string name, action, section, hint;
        // The defaulted operator gives the == for the comparison and the < for sorting, which
        // looks at the name first.
        auto operator<=>(const Button&) const = default;
    };
    // The hints of the two navigation log buttons end with a blank that the captions of the same
    // commands lack. The GSM buttons have no hint.
    const std::vector<Button> expected = {
        {"SpeedButton1", "LogOff", "Навигация", "Выключить лог с модуля "},
        {"SpeedButton2", "UpdateState", "Статус", "Обновить статус"},
        {"SpeedButton3", "UpdateParam", "Параметры устройства", "Обновить параметры"},
        {"SpeedButton4", "LogOn", "Навигация", "Включить лог с модуля "},
        {"SpeedButton6", "GSMLogOff", "GSM", ""},
        {"SpeedButton7", "GSMLogOn", "GSM", ""},
        {"SpeedButton8", "GSMUpdate", "GSM", ""},
    };
    std::vector<Button> buttons;
    for (const HeaderButtonDef& b : headerButtons)
        buttons.push_back({str(b.name), str(b.action), str(b.section), str(b.hint)});
    // Sorted by name because the expected list is, so the order of the buttons in their table is
    // left open.
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, expected);
}

TEST(CommandsTable, SettingsButtons) {
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"SettingsPinRead", {"SP_Read", "Прочитать"}},  {"SettingsStrRead", {"Button5", "Прочитать"}},
        {"SettingsStrRead2", {"Button6", "Прочитать"}}, {"SettingsStrAuto", {"Button2", "Авто"}},
        {"SettingsStrAuto2", {"Button7", "Авто"}},
    };
    // Commands without a settings button are skipped, so the comparison also fails if one gains a
    // button unexpectedly.
    std::map<std::string, std::pair<std::string, std::string>> buttons;
    for (const CommandDef& c : commandTable)
        if (!c.settingsButton.empty())
            buttons[str(c.action)] = {str(c.settingsButton), str(c.settingsButtonText)};
    EXPECT_EQ(buttons, expected);
}

// Both string types have to reach the same entry. Names match by exact case, and an unknown one
// gives a null pointer.
TEST(CommandsTable, FindByActionName) {
    EXPECT_EQ(findCommand(QStringView(u"GSMUpdate")), findCommand("GSMUpdate"));
    EXPECT_EQ(str(findCommand(QStringView(u"GSMUpdate"))->action), "GSMUpdate");
    EXPECT_EQ(findCommand("DoCommand"), nullptr);
    EXPECT_EQ(findCommand(QStringView(u"gsmupdate")), nullptr);
}

TEST(CommandsParse, SentBytesAndBareLinesLeadBackToTheirCommand) {
    for (const CommandDef& c : commandTable) {
        SCOPED_TRACE(str(c.action));
        EXPECT_EQ(parseCommand(c.sentBytes()), &c);
        // A receiver that cuts at LF and drops CR sees e.g. ">D 10;1".
        QByteArray line = c.sentBytes().toByteArray();
        // Works on a copy, so the table's bytes stay as they are. Without the frame, 0D 3E 44 20
        // 31 30 3B 31 0A is ">D 10;1".
        line.replace('\r', "").replace('\n', "");
        EXPECT_EQ(parseCommand(line), &c);
    }
}

// Apart from the CR and LF frame the match is exact: an added blank, another case, a missing ">"
// or a second LF is enough to find nothing.
TEST(CommandsParse, OtherBytesAreNoFixedCommand) {
    for (const char* bytes : {"", "\r\n", ">D 10;1 ", ">D 10;2", ">d 10;1", "D 10;1", "\r>D 10;1\n\n",
                              ">S ISS1 auto;auto;Auto", ">S 6;1234", ">I 1;0"})
        EXPECT_EQ(parseCommand(bytes), nullptr) << bytes;
}

TEST(CommandsLine, BytesAreTheTextFramedByCrAndLf) {
    struct Case {
        QStringView text;
        std::string hex;
    };
    // The frame is added even around an empty text, which gives just 0D 0A. Cyrillic letters take
    // one byte each in Windows-1251, so the six of "Привет" become six bytes.
    const Case cases[] = {
        {u"", "0D 0A"},
        {u">", "0D 3E 0A"},
        {u" >I 1 ", "0D 20 3E 49 20 31 20 0A"},     // no trimming
        {u">d 4;1", "0D 3E 64 20 34 3B 31 0A"},     // no case change
        {u">Привет", "0D 3E CF F0 E8 E2 E5 F2 0A"}, // Windows-1251
        {u"Ёё№€", "0D A8 B8 B9 88 0A"},
    };
    for (const Case& c : cases) {
        const EncodedText sent = commandLineBytes(c.text);
        ASSERT_TRUE(sent.ok()) << str(c.text) << ": " << sent.error.toStdString();
        EXPECT_EQ(hex(sent.bytes), c.hex) << str(c.text);
    }
}

// Ties the two ways of sending together: a command typed by hand must reach the tracker as the
// same bytes as its menu entry.
TEST(CommandsLine, TypedCommandEqualsTheFixedOne) {
    EXPECT_EQ(commandLineBytes(u">D 4;1").bytes, findCommand("CoordinatePack")->sentBytes());
    EXPECT_EQ(commandLineBytes(u">I 1").bytes, findCommand("UpdateState")->sentBytes());
}

TEST(CommandsLine, UnencodableCharactersAreRefusedByName) {
    const korvel::test::ForeignLocale locale;
    struct Case {
        QString text;
        QString error;
    };
    // One bad character gives the singular message, several the plural. In "a😀b中😀" the emoji is
    // named once although it occurs twice. A lone surrogate and the zero-width space cannot be
    // shown, so only their code is given.
    const Case cases[] = {
        {q(u">S 中"), q(u"Символ '中' (U+4E2D) нельзя передать: его нет в кодировке Windows-1251")},
        // Distinct characters in order of first appearance; a surrogate pair is one character.
        {q(u"a😀b中😀"),
         q(u"Символы '😀' (U+1F600), '中' (U+4E2D) нельзя передать: их нет в кодировке Windows-1251")},
        {q(u"a") + QChar(0xD800), q(u"Символ U+D800 нельзя передать: его нет в кодировке Windows-1251")},
        {q(u"x\u200By"), q(u"Символ U+200B нельзя передать: его нет в кодировке Windows-1251")},
    };
    for (const Case& c : cases) {
        const EncodedText sent = commandLineBytes(c.text);
        EXPECT_FALSE(sent.ok());
        // An error and bytes must not come together, or a caller that overlooks the error would
        // still send something.
        EXPECT_TRUE(sent.bytes.isEmpty()) << "refused text must send nothing, not '?' or a substitute";
        EXPECT_EQ(sent.error.toStdString(), c.error.toStdString());
    }
}

// Pasted lines show as one line in the edit but would reach the tracker as several commands.
TEST(CommandsLine, TextWithALineBreakIsRefused) {
    // CR and LF are refused each on its own and also at the very end, where the text would still
    // look like a single command.
    for (QStringView text : {u">I 1\n>S 6;4321", u">I 1\r>S 6;4321", u">I 1\r\n", u"\n", u">D 8;0\r"}) {
        const EncodedText sent = commandLineBytes(text);
        EXPECT_FALSE(sent.ok()) << str(text);
        EXPECT_TRUE(sent.bytes.isEmpty()) << str(text);
        EXPECT_EQ(str(sent.error),
                  "Текст содержит перевод строки: трекер принял бы его как несколько команд");
    }
}

// The commands that lose data or stop the tracker ask in the window first; no other does.
TEST(CommandsTable, DestructiveCommandsCarryTheirQuestion) {
    const std::map<std::string, QStringView> questions = {
        {"ClearMemory", u"Очистить внешнюю память трекера? Записанные точки будут потеряны."},
        {"DeviceRestart", u"Перезапустить трекер? Связь с ним прервётся на время перезапуска."},
        {"DeviceUpdateWeb", u"Обновить ПО трекера через WEB? На время обновления трекер прервёт работу."},
        {"DeviceUpdateLocal", u"Обновить ПО трекера локально? На время обновления трекер прервёт работу."},
    };
    for (const CommandDef& c : commandTable) {
        const auto wanted = questions.find(str(c.action));
        // A command outside the list must have an empty question, so a new confirmation has to be
        // entered here as well.
        EXPECT_EQ(str(c.confirm), wanted == questions.end() ? "" : str(wanted->second)) << str(c.action);
    }
}

} // namespace
