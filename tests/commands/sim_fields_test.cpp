// Rules of the SIM settings editors: PIN values and counters, access field messages, the
// enabling of the write actions, the bytes written, and recognising those writes.

#include "CommandsTestSupport.h"
#include "commands/SimFields.h"

#include <gtest/gtest.h>

#include <string>

using namespace korvel;
using korvel::test::hex;

namespace {

std::string str(QStringView s) {
    return s.toString().toStdString();
}
QString q(QStringView s) {
    return s.toString();
}

// ---- PIN.

TEST(CommandsPin, ValueIsFourCharactersWithSpacesForEmptyPositions) {
    struct Case {
        QStringView display; // as the masked edit shows it
        QStringView value;
        int counter;
    };
    const Case cases[] = {
        {u"****", u"    ", 1},                        // initial state
        {u"", u"    ", 1},     {u"12**", u"12  ", 3}, // two digits typed
        {u"12", u"12  ", 3},   {u"1234", u"1234", 0},
        {u"*234", u" 234", 1}, {u"1*3*", u"1 3 ", 2}, // positions are kept, not packed
        {u"123*", u"123 ", 4}, {u"١٢٣٤", u"    ", 1}, // only ASCII digits make a PIN
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.display));
        const PinCheck check = checkPin(c.display);
        EXPECT_EQ(str(check.value), str(c.value));
        EXPECT_EQ(str(pinValue(c.display)), str(c.value));
        EXPECT_EQ(check.counter, c.counter);
        EXPECT_EQ(check.ok(), c.counter == 0);
    }
}

TEST(CommandsPin, WriteIsEnabledOnlyWithACompletePinAndAnOpenPort) {
    EXPECT_FALSE(writeEnabled(true, initialWriteCounter)) << "disabled until the field is first checked";
    const PinCheck twoDigits = checkPin(u"12**");
    EXPECT_FALSE(writeEnabled(true, twoDigits.counter));
    const PinCheck fourDigits = checkPin(u"1234");
    EXPECT_TRUE(writeEnabled(true, fourDigits.counter));
    EXPECT_FALSE(writeEnabled(false, fourDigits.counter));
}

TEST(CommandsPin, WriteBytes) {
    const EncodedText pin1 = pinWriteBytes(Sim::First, u"1234");
    ASSERT_TRUE(pin1.ok());
    EXPECT_EQ(hex(pin1.bytes), "0D 3E 53 20 36 3B 31 32 33 34 0A");
    EXPECT_EQ(pin1.bytes.size(), 11);
    const EncodedText pin2 = pinWriteBytes(Sim::Second, u"0907");
    ASSERT_TRUE(pin2.ok());
    EXPECT_EQ(hex(pin2.bytes), "0D 3E 53 20 31 34 3B 30 39 30 37 0A");
    EXPECT_EQ(pin2.bytes.size(), 12);
}

TEST(CommandsPin, IncompleteOrForeignValueIsNotWritten) {
    for (QStringView value : {u"12  ", u"    ", u"123", u"12345", u"12a4", u"١٢٣٤"}) {
        const EncodedText sent = pinWriteBytes(Sim::First, value);
        EXPECT_FALSE(sent.ok()) << str(value);
        EXPECT_TRUE(sent.bytes.isEmpty()) << str(value);
    }
}

// ---- Access fields.

const QString tooShort = q(u"Слишком короткая строка");
const QString tooLong = q(u"Слишком длинная строка");
const QString semicolon = q(u"Недопустимый символ ';'");
const QString greater = q(u"Недопустимый символ '>'");
const QString control = q(u"Недопустимый управляющий символ");

TEST(CommandsAccess, FieldRulesLastFailingRuleIsShown) {
    const korvel::test::ForeignLocale locale; // messages name code points
    struct Case {
        QString text;
        QString message; // empty: valid
    };
    const Case cases[] = {
        {"", tooShort},
        {"ab", tooShort},
        {"abc", {}},
        {"ab;", semicolon}, // too short, but the later rule replaces the message
        {";", semicolon},
        {"a>b", greater},
        {"a;>", greater},
        {QString(30, u'a'), {}},
        {QString(31, u'a'), tooLong},
        {QString(30, u'a') + ";", semicolon},
        {QString(30, u'д'), {}}, // counted in characters, not in UTF-8 bytes
        {QString(31, u'д'), tooLong},
        {"a b c", {}},
        {"internet.mts.ru", {}},
        {q(u"€№ё"), {}}, // all held by Windows-1251
        // Would end or break the command line.
        {"ab\r", control},
        {"abc\n", control},
        {"a\tb", control},
        {QString("abc") + QChar(0x7F), control},
        {QString("ab") + QChar(0), control},
        {";\n", control},
        // Not in Windows-1251: refused instead of sent as a substitute.
        {q(u"ab中"), q(u"Недопустимый символ '中' (U+4E2D)")},
        {q(u"中文a"), q(u"Недопустимые символы '中' (U+4E2D), '文' (U+6587)")},
        {q(u"ab😀"), q(u"Недопустимый символ '😀' (U+1F600)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const FieldCheck check = checkAccessField(c.text);
        EXPECT_EQ(check.message.toStdString(), c.message.toStdString());
        EXPECT_EQ(check.ok(), c.message.isEmpty());
    }
}

TEST(CommandsAccess, CounterCountsInvalidFieldsOfTheGroup) {
    const AccessCheck two = checkAccess(u"", u"ab", u"internet");
    EXPECT_EQ(two.counter, 2);
    EXPECT_EQ(str(two.fields[0].message), str(tooShort));
    EXPECT_EQ(str(two.fields[1].message), str(tooShort));
    EXPECT_TRUE(two.fields[2].ok());

    const AccessCheck oneFixed = checkAccess(u"internet", u"ab", u"internet");
    EXPECT_EQ(oneFixed.counter, 1);
    EXPECT_FALSE(writeEnabled(true, oneFixed.counter));

    const AccessCheck emptyLogin = checkAccess(u"internet", u"", u"gdata");
    EXPECT_EQ(emptyLogin.counter, 1);
    EXPECT_EQ(str(emptyLogin.fields[1].message), str(tooShort));

    const AccessCheck allBad = checkAccess(u"a;", u"b\n", u"中");
    EXPECT_EQ(allBad.counter, 3);

    const AccessCheck valid = checkAccess(u"internet", u"gdata", u"gdata");
    EXPECT_EQ(valid.counter, 0);
    EXPECT_TRUE(writeEnabled(true, valid.counter));
    EXPECT_FALSE(writeEnabled(false, valid.counter));
}

TEST(CommandsAccess, AutoInEveryFieldSendsTheSameBytesAsTheAutoButton) {
    EXPECT_TRUE(checkAccess(u"auto", u"auto", u"auto").ok());
    EXPECT_EQ(accessWriteBytes(Sim::First, u"auto", u"auto", u"auto").bytes,
              findCommand("SettingsStrAuto")->sentBytes());
    EXPECT_EQ(accessWriteBytes(Sim::Second, u"auto", u"auto", u"auto").bytes,
              findCommand("SettingsStrAuto2")->sentBytes());
}

TEST(CommandsAccess, WriteBytesInOrderApnLoginPasswordInWindows1251) {
    const EncodedText sent = accessWriteBytes(Sim::Second, u"интернет", u"мтс", u"mts");
    ASSERT_TRUE(sent.ok()) << sent.error.toStdString();
    EXPECT_EQ(hex(sent.bytes),
              "0D 3E 53 20 49 53 53 32 20 E8 ED F2 E5 F0 ED E5 F2 3B EC F2 F1 3B 6D 74 73 0A");
}

TEST(CommandsAccess, InvalidFieldIsNeverWritten) {
    struct Case {
        QStringView apn, login, password;
        QStringView error;
    };
    const Case cases[] = {
        {u"auto", u"a;b", u"auto", u"Логин1: Недопустимый символ ';'"},
        {u"auto", u"auto", u"pa\r\nss", u"Пароль1: Недопустимый управляющий символ"},
        {u"ab", u"auto", u"auto", u"APN1: Слишком короткая строка"},
        {u"auto", u"auto", u"пароль中", u"Пароль1: Недопустимый символ '中' (U+4E2D)"},
    };
    for (const Case& c : cases) {
        const EncodedText sent = accessWriteBytes(Sim::First, c.apn, c.login, c.password);
        EXPECT_FALSE(sent.ok());
        EXPECT_TRUE(sent.bytes.isEmpty());
        EXPECT_EQ(str(sent.error), str(c.error));
    }
}

// ---- Recognising writes.

TEST(CommandsSimWrite, WrittenBytesAreRecognised) {
    const auto pin = parseSimWrite(pinWriteBytes(Sim::Second, u"4321").bytes);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->kind, SimWrite::Kind::Pin);
    EXPECT_EQ(pin->sim, Sim::Second);
    EXPECT_EQ(pin->pin, "4321");

    const auto access = parseSimWrite(accessWriteBytes(Sim::First, u"интернет", u"user", u"secret").bytes);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->kind, SimWrite::Kind::Access);
    EXPECT_EQ(access->sim, Sim::First);
    EXPECT_EQ(hex(access->apn), "E8 ED F2 E5 F0 ED E5 F2");
    EXPECT_EQ(access->login, "user");
    EXPECT_EQ(access->password, "secret");

    // As a receiver that cuts at LF and drops CR sees them.
    const auto bare = parseSimWrite(">S 6;1234");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->sim, Sim::First);
    EXPECT_EQ(bare->pin, "1234");
    EXPECT_TRUE(parseSimWrite(">S ISS2 a;b;c"));
}

TEST(CommandsSimWrite, OtherBytesAreNoSimWrite) {
    for (const char* bytes :
         {"", ">S 60;1", ">S 1;6", ">I 4", ">D 6;1", ">S ISS1 a;b", ">S ISS1 a;b;c;d", ">S ISS3 a;b;c"})
        EXPECT_FALSE(parseSimWrite(bytes)) << bytes;
}

TEST(CommandsSimWrite, SecretWritesAreRecognisedInAnySpelling) {
    for (QStringView text :
         {u">S 6;1234", u">S 14;0000", u">S ISS1 a;b;c", u">S ISS2 auto;auto;auto", u"S 6;1234",
          u" > s  6 ; 1234", u">s iss1 x", u">S 06;1234", u">S6;1234", u"\t>S 14;1", u">S  ISS"})
        EXPECT_TRUE(looksLikeSimSecretWrite(text)) << str(text);
    for (QStringView text :
         {u">S 60;1", u">S 16;1", u">S 146;1", u">S 1;6", u">I 4", u">D 6;1", u"", u">", u"6;1234"})
        EXPECT_FALSE(looksLikeSimSecretWrite(text)) << str(text);
}

} // namespace
