// Rules of the SIM settings editors: PIN values and counters, access field messages, the
// enabling of the write actions, the bytes written, and recognising those writes.

#include "commands/SimFields.h"
#include "commands_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace korvel;
using korvel::test::hex;

namespace {

// Gives UTF-8, so a failed comparison prints readable Cyrillic; taking a view lets literals and
// QString results go through the same helper.
std::string str(QStringView s) {
    return s.toString().toStdString();
}
// The result owns its characters, so it can fill the QString members of the case tables and be
// joined with other strings.
QString q(QStringView s) {
    return s.toString();
}

// ---- PIN.

TEST(CommandsPin, ValueIsFourCharactersWithSpacesForEmptyPositions) {
    struct Case {
        QStringView display; // as the masked edit shows it
        QStringView value;
        // Zero for a complete PIN, otherwise the 1-based position of the first one without a
        // digit: "1*3*" lacks positions 2 and 4 and gives 2.
        int counter;
    };
    // A display shorter than four characters counts as if filled up with '*', so "12" and "12**"
    // both give "12  " and 3. A character that is no ASCII digit leaves its position empty.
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
        // pinValue and checkPin must agree on every display, otherwise the value that was checked
        // would differ from the value read for writing.
        EXPECT_EQ(str(pinValue(c.display)), str(c.value));
        EXPECT_EQ(check.counter, c.counter);
        EXPECT_EQ(check.ok(), c.counter == 0);
    }
}

// A received value is shown position for position; the edit would otherwise pack it, and
// what the technician types next would not be what gets written.
TEST(CommandsPin, ReceivedValueIsShownPositionForPosition) {
    struct Case {
        QStringView received, shown;
    };
    // Spaces become '*' in place, and so does a character that is no digit: "12a4" keeps its 4 in
    // the last position. Short input is filled up on the right, and anything after the fourth
    // character is cut.
    const Case cases[] = {
        {u"1 3 ", u"1*3*"}, {u" 2  ", u"*2**"}, {u"  34", u"**34"}, {u"1234", u"1234"},  {u"****", u"****"},
        {u"", u"****"},     {u"12", u"12**"},   {u"12a4", u"12*4"}, {u"12345", u"1234"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str(pinDisplayText(c.received)), str(c.shown)) << str(c.received);
        // Going back from the shown text must give the same positions: " 2  " is shown as "*2**"
        // and read again as " 2  ".
        EXPECT_EQ(str(pinValue(pinDisplayText(c.received))), str(pinValue(c.shown)));
    }
}

TEST(CommandsPin, WriteIsEnabledOnlyWithACompletePinAndAnOpenPort) {
    // The initial counter has to be nonzero, because zero together with an open port is exactly
    // what enables the write.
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
    // CR, ">S 6;", the four digits as ASCII text, LF. The parameter number alone selects the SIM:
    // 6 for the first and 14 for the second, which makes the second command one byte longer.
    EXPECT_EQ(hex(pin1.bytes), "0D 3E 53 20 36 3B 31 32 33 34 0A");
    EXPECT_EQ(pin1.bytes.size(), 11);
    // The leading zero has to survive, so the PIN is handled as text and not as a number.
    const EncodedText pin2 = pinWriteBytes(Sim::Second, u"0907");
    ASSERT_TRUE(pin2.ok());
    EXPECT_EQ(hex(pin2.bytes), "0D 3E 53 20 31 34 3B 30 39 30 37 0A");
    EXPECT_EQ(pin2.bytes.size(), 12);
}

TEST(CommandsPin, IncompleteOrForeignValueIsNotWritten) {
    // The encoder neither fills up nor cuts. "123" and "12345" are refused here, although the
    // display functions accept both lengths.
    for (QStringView value : {u"12  ", u"    ", u"123", u"12345", u"12a4", u"١٢٣٤"}) {
        const EncodedText sent = pinWriteBytes(Sim::First, value);
        EXPECT_FALSE(sent.ok()) << str(value);
        // The bytes stay empty on a refusal, so no partial command is left for a caller to send.
        EXPECT_TRUE(sent.bytes.isEmpty()) << str(value);
    }
}

// ---- Access fields.

const QString tooShort = q(u"Слишком короткая строка");
const QString tooLong = q(u"Слишком длинная строка");
const QString semicolon = q(u"Недопустимый символ ';'");
const QString greater = q(u"Недопустимый символ '>'");
// One text for all control characters, without naming which one: CR, LF, tab, NUL and 0x7F give
// the same message.
const QString control = q(u"Недопустимый управляющий символ");

// Lengths from 3 to 30 characters pass, both ends included. The order of the rules decides the
// message: length comes before ';', and ';' before '>' and the control characters. So ";" alone
// reports the semicolon, "a;>" reports '>', and ";\n" reports the control character.
TEST(CommandsAccess, FieldRulesLastFailingRuleIsShown) {
    const korvel::test::ForeignLocale locale; // messages name code points
    struct Case {
        QString text;
        QString message; // empty: valid
    };
    // Several unsupported characters are listed in one message with plural wording. The emoji
    // takes two UTF-16 units but has to be named once, by its full code point, not as two
    // surrogates.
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
        // These texts are judged alike in all three fields; the rule that belongs to the password
        // alone has its own test below.
        for (const AccessField field : {AccessField::Apn, AccessField::Login, AccessField::Password}) {
            const FieldCheck check = checkAccessField(c.text, field);
            EXPECT_EQ(check.message.toStdString(), c.message.toStdString());
            EXPECT_EQ(check.ok(), c.message.isEmpty());
        }
    }
}

// Characters a technician cannot see are refused by name, also those Windows-1251 holds
// (no-break space, soft hyphen) and the one its converter drops silently (U+FEFF).
TEST(CommandsAccess, InvisibleCharactersAreRefusedByName) {
    const korvel::test::ForeignLocale locale; // codes in the names stay ASCII hex
    struct Case {
        QString text;
        QString message;
    };
    // A character that occurs twice is named once, in order of first appearance: the last case
    // holds U+00A0 at both ends of U+00AD and lists two names. Characters without a name of their
    // own, such as U+2009 and U+2063, get a general description, and the code tells them apart.
    const Case cases[] = {
        {q(u"mts\u00A0"), q(u"Недопустимый невидимый символ: неразрывный пробел (U+00A0)")},
        {q(u"int\u00ADernet"), q(u"Недопустимый невидимый символ: мягкий перенос (U+00AD)")},
        {q(u"m\u200Bts"), q(u"Недопустимый невидимый символ: пробел нулевой ширины (U+200B)")},
        {q(u"m\u200Cts"), q(u"Недопустимый невидимый символ: разъединитель нулевой ширины (U+200C)")},
        {q(u"m\u200Dts"), q(u"Недопустимый невидимый символ: соединитель нулевой ширины (U+200D)")},
        {q(u"m\u2060ts"), q(u"Недопустимый невидимый символ: соединитель слов (U+2060)")},
        {q(u"\uFEFFmts"), q(u"Недопустимый невидимый символ: неразрывный пробел нулевой ширины (U+FEFF)")},
        {q(u"m\u2009ts"), q(u"Недопустимый невидимый символ: особый пробел (U+2009)")},
        {q(u"m\u2063ts"), q(u"Недопустимый невидимый символ: невидимый символ (U+2063)")},
        {q(u"a\u00A0b\u00ADc\u00A0"),
         q(u"Недопустимые невидимые символы: неразрывный пробел (U+00A0), мягкий перенос (U+00AD)")},
    };
    for (const Case& c : cases) {
        const FieldCheck check = checkAccessField(c.text, AccessField::Login);
        EXPECT_EQ(check.message.toStdString(), c.message.toStdString()) << c.text.toStdString();
        // The APN and password are valid here, so the refusal can only come from the login.
        const EncodedText sent = accessWriteBytes(Sim::First, u"internet", c.text, u"gdata");
        EXPECT_FALSE(sent.ok()) << c.text.toStdString();
        EXPECT_TRUE(sent.bytes.isEmpty());
    }
}

// Blanks at the ends are a valid setting, but one easily typed by mistake: the tooltip says so.
TEST(CommandsAccess, BlanksAtTheEndsAreAllowedAndNamed) {
    struct Case {
        QStringView text;
        QStringView note;
    };
    // Only blanks at the ends matter, those inside the text give no note. The wording follows the
    // total: one blank at each end already takes the plural.
    const Case cases[] = {
        {u"internet", u""},
        {u"a b c", u""},
        {u" mts", u"Пробел в начале строки будет записан"},
        {u"  mts", u"Пробелы в начале строки будут записаны"},
        {u"mts ", u"Пробел в конце строки будет записан"},
        {u"mts   ", u"Пробелы в конце строки будут записаны"},
        {u" mts ", u"Пробелы в начале и в конце строки будут записаны"},
    };
    for (const Case& c : cases) {
        const FieldCheck check = checkAccessField(c.text, AccessField::Apn);
        EXPECT_TRUE(check.ok()) << str(c.text);
        EXPECT_EQ(str(check.note), str(c.note));
        EXPECT_EQ(str(check.toolTip()), str(c.note));
    }
    // Of the two spaces after ISS1, the first separates the parameter and the second belongs to
    // the APN. Nothing is trimmed.
    EXPECT_EQ(accessWriteBytes(Sim::First, u" mts", u"mts ", u"mts").bytes, "\r>S ISS1  mts;mts ;mts\n");
    // A problem is shown in place of the note.
    const FieldCheck bad = checkAccessField(u" a", AccessField::Apn);
    // " a" starts with a blank but has only two characters, so the length problem takes the
    // tooltip.
    EXPECT_EQ(str(bad.toolTip()), str(tooShort));
}

// A log keeps a password as its mask; fed back by a replay or a script, the mask must never
// become the tracker's password.
TEST(CommandsAccess, PasswordThatIsTheLogsMaskIsNeverWritten) {
    // Four asterisks would pass the length and character rules, so the mask needs a rule of its
    // own.
    const AccessCheck check = checkAccess(u"internet.mts.ru", u"mts", u"****");
    EXPECT_EQ(check.counter, 1);
    EXPECT_EQ(str(check.fields[2].message), "Пароль скрыт в журнале — введите заново");
    EXPECT_FALSE(writeEnabled(true, check.counter));
    const EncodedText sent = accessWriteBytes(Sim::Second, u"internet.mts.ru", u"mts", u"****");
    EXPECT_FALSE(sent.ok());
    EXPECT_TRUE(sent.bytes.isEmpty());
    // The error puts the field's label and SIM number before the message, since one text has to
    // tell which editor is meant.
    EXPECT_EQ(str(sent.error), "Пароль2: Пароль скрыт в журнале — введите заново");
    // Only the password is masked in a log; elsewhere, and as part of a password, it is text.
    EXPECT_TRUE(checkAccess(u"****", u"****", u"*****").ok());
}

// Unlike the PIN counter, which is a position, this one is a number of fields from 0 to 3.
// writeEnabled treats both alike: anything but zero blocks the write.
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

    // Each field counts once, however many rules it breaks: all three texts are also too short,
    // yet the total is 3 and not 6.
    const AccessCheck allBad = checkAccess(u"a;", u"b\n", u"中");
    EXPECT_EQ(allBad.counter, 3);

    const AccessCheck valid = checkAccess(u"internet", u"gdata", u"gdata");
    EXPECT_EQ(valid.counter, 0);
    EXPECT_TRUE(writeEnabled(true, valid.counter));
    EXPECT_FALSE(writeEnabled(false, valid.counter));
}

// "auto" needs no special case in the editors: it is ordinary text of valid length. Comparing with
// the command table keeps the two ways of sending it from drifting apart.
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
    // Windows-1251 takes one byte per Cyrillic letter, so the eight letters of the APN are E8 to
    // F2, where UTF-8 would need sixteen bytes. 3B separates the fields.
    EXPECT_EQ(hex(sent.bytes),
              "0D 3E 53 20 49 53 53 32 20 E8 ED F2 E5 F0 ED E5 F2 3B EC F2 F1 3B 6D 74 73 0A");
}

TEST(CommandsAccess, InvalidFieldIsNeverWritten) {
    struct Case {
        QStringView apn, login, password;
        QStringView error;
    };
    // One bad field refuses the whole command, even when the other two are valid. The two control
    // characters in "pa\r\nss" still give a single message.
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
    // The parser returns the bytes as sent, still in Windows-1251, so a Cyrillic APN is compared
    // as hex and not as text.
    EXPECT_EQ(hex(access->apn), "E8 ED F2 E5 F0 ED E5 F2");
    EXPECT_EQ(access->login, "user");
    EXPECT_EQ(access->password, "secret");

    // As a receiver that cuts at LF and drops CR sees them.
    const auto bare = parseSimWrite(">S 6;1234");
    // Neither the leading CR nor the closing LF is required for a match.
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->sim, Sim::First);
    EXPECT_EQ(bare->pin, "1234");
    EXPECT_TRUE(parseSimWrite(">S ISS2 a;b;c"));
}

TEST(CommandsSimWrite, OtherBytesAreNoSimWrite) {
    // The parameter number has to match whole, so 60 is not 6, and a 6 in the value's place does
    // not count. An access write needs exactly three fields: two or four are refused, as is ISS3.
    for (const char* bytes :
         {"", ">S 60;1", ">S 1;6", ">I 4", ">D 6;1", ">S ISS1 a;b", ">S ISS1 a;b;c;d", ">S ISS3 a;b;c"})
        EXPECT_FALSE(parseSimWrite(bytes)) << bytes;
}

// Deliberately looser than parseSimWrite: case, extra blanks, leading zeros, a missing '>' or
// incomplete values do not hide a secret. ">s iss1 x" counts here with a single value, while the
// parser refuses even ">S ISS1 a;b".
TEST(CommandsSimWrite, SecretWritesAreRecognisedInAnySpelling) {
    for (QStringView text :
         {u">S 6;1234", u">S 14;0000", u">S ISS1 a;b;c", u">S ISS2 auto;auto;auto", u"S 6;1234",
          u" > s  6 ; 1234", u">s iss1 x", u">S 06;1234", u">S6;1234", u"\t>S 14;1", u">S  ISS"})
        EXPECT_TRUE(looksLikeSimSecretWrite(text)) << str(text);
    // Being loose must not catch other parameters: 06 equals 6, but 60, 16 and 146 are different
    // numbers. Without the S, "6;1234" is no write at all.
    for (QStringView text :
         {u">S 60;1", u">S 16;1", u">S 146;1", u">S 1;6", u">I 4", u">D 6;1", u"", u">", u"6;1234"})
        EXPECT_FALSE(looksLikeSimSecretWrite(text)) << str(text);
}

} // namespace
