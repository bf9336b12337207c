// The receive path: byte count, log masking, key scanning and field splitting.

#include "core/Limits.h"
#include "core/TimeFormat.h"
#include "decoder/Convert.h"
#include "tests/decoder/FakeDisplay.h"

#include <QTime>
#include <algorithm>
#include <clocale>
#include <gtest/gtest.h>
#include <string>

using namespace korvel;
using korvel::test::FakeDisplay;
using korvel::test::feed;

// Accepted text is optional leading spaces, an optional sign, then decimal digits or hex after "$"
// or "0x". Whatever is left over rejects the whole text rather than ending the number, so "12 "
// and "12\r" give no value; a field that has swallowed its CR therefore does not count as a
// number. Out of range also gives nothing: 2147483648 is one past the 32-bit maximum and must not
// wrap.
TEST(ParseInt, AcceptsWhatTheStandardConversionAccepts) {
    struct Case {
        const char* text;
        std::optional<qint32> value;
    } cases[] = {
        {"7", 7},
        {"007", 7},
        {"  -12", -12},
        {"+5", 5},
        {"$1F", 31},
        {"0x1f", 31},
        {"-0x10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"0x", std::nullopt},
        {"12 ", std::nullopt},
        {"1.5", std::nullopt},
        {"12\r", std::nullopt},
        {"- 5", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseInt(QByteArrayView(c.text)), c.value) << '"' << c.text << '"';
    // The default stands in for text that parseInt rejects.
    EXPECT_EQ(strToIntDef("x", 42), 42);
}

// Same grammar as the 32-bit conversion, with wider limits. Hex is read as a magnitude, not as a
// bit pattern: "$FFFFFFFF" is 4294967295 rather than -1, and "0x8000000000000000" is rejected
// instead of becoming the minimum.
TEST(ParseInt64, TakesTheWholeSigned64BitRange) {
    struct Case {
        const char* text;
        std::optional<qint64> value;
    } cases[] = {
        {"4294967295", 4294967295LL},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"$FFFFFFFF", 4294967295LL},
        {"0x7FFFFFFFFFFFFFFF", std::numeric_limits<qint64>::max()},
        {"0x8000000000000000", std::nullopt},
        {" -12", -12},
        {"12 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseInt64(QByteArrayView(c.text)), c.value) << '"' << c.text << '"';
}

TEST(FormatFixedSignificant, RoundsToTenDigitsThenToTheDecimals) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0, 4, "0.0000"},
        {1, 4, "1.0000"},
        {-1, 2, "-1.00"},
        {0.00005, 4, "0.0001"},
        {0.00004999, 4, "0.0000"},
        {-0.00001, 4, "0.0000"},
        {9.99995, 4, "10.0000"},
        {1234567.891, 4, "1234567.8910"},
        {12345678.91, 4, "12345678.9100"},
        {9999999999.4, 2, "9999999999.00"},
        {9999999999.6, 2, "1E10"},
        {1.5e12, 4, "1.5E12"},
        {-3.4028234663852886e38, 2, "-3.402823466E38"},
        {0.1234567891234, 4, "0.1235"},
    };
    // The C library's locale is a comma-decimal one here, as on a Russian desktop
    // (QCoreApplication sets it from LANG): digits must not follow it.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const bool commaLocale =
        std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const auto& c : cases)
        EXPECT_EQ(formatFixedSignificant(c.value, c.decimals), c.text) << c.value;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(formatFixedSignificant(1.5e12, 4), "1,5E12");
    EXPECT_EQ(formatFixedSignificant(-18.3, 2), "-18,30");
    EXPECT_EQ(formatFixedSignificant(0.04, 4), "0,0400");
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_TRUE(commaLocale)
        << "no comma-decimal C locale is generated (scripts/install-deps.sh makes ru_RU.UTF-8)";
}

TEST(FormatByteCount, BoundariesFollowTheLocale) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(formatByteCount(0), "0");
    // Zero and negative counts give a bare "0" without a unit.
    EXPECT_EQ(formatByteCount(-5), "0");
    EXPECT_EQ(formatByteCount(10239), "10239 B");
    EXPECT_EQ(formatByteCount(10240), "10.0 KB");
    // The unit is chosen from the count before rounding: 1048575 is still below 1 MB, so it shows
    // as 1024.0 KB although the next byte makes it 1.0 MB.
    EXPECT_EQ(formatByteCount(1048575), "1024.0 KB");
    EXPECT_EQ(formatByteCount(1048576), "1.0 MB");
    EXPECT_EQ(formatByteCount(5LL * 1024 * 1048576), "5120.0 MB"); // past 2 GiB, no wrap, no group separator
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(formatByteCount(10240), "10,0 KB");
    // Digits stay ASCII where the locale has others.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(formatByteCount(1048576), QString::fromUtf16(u"1\u066B0 MB"));
    QLocale::setDefault(QLocale::c());
}

// Counts with one key have one text, and counts with different keys different texts: across
// the units and where a tenth rounds up (10496 B is 10.25 KB, 1310720 B is 1.25 MB).
TEST(FormatByteCount, CountsWithOneKeyHaveOneText) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Each start opens a run of 3000 counts placed around a change: 10240 for B to KB, 10496 for a
    // rounded tenth, 1048576 for KB to MB, 1310720 for a tenth of a MB. The last run straddles 5
    // GiB, where every count reads 5120.0 MB and the key must stay the same as well.
    const qint64 starts[] = {10200, 10400, 1046000, 1310000, 5LL * 1024 * 1048576 - 1500};
    for (qint64 start : starts)
        for (qint64 c = start; c < start + 3000; ++c) {
            // Neighbours are compared, so a key that changes one byte too early or too late is
            // caught at that exact count.
            const bool sameKey = byteCountTextKey(c) == byteCountTextKey(c + 1);
            const bool sameText = formatByteCount(c) == formatByteCount(c + 1);
            ASSERT_EQ(sameKey, sameText) << c << ": " << formatByteCount(c).toStdString() << " / "
                                         << formatByteCount(c + 1).toStdString();
        }
    QLocale::setDefault(QLocale::c());
}

TEST(LongTimeFormat, DropsTheZoneName) {
    const QTime t(7, 3, 9);
    EXPECT_EQ(t.toString(longTimeFormat(QLocale(QLocale::Russian, QLocale::Russia))), "07:03:09");
    EXPECT_EQ(t.toString(longTimeFormat(QLocale(QLocale::English, QLocale::UnitedStates))), "7:03:09 AM");
}

// The decoder is built on a reference to the display, so display must stay declared before it:
// members are constructed in declaration order. GoogleTest makes a new fixture for each test, so
// counts and logs do not carry over.
class ReceivePath : public ::testing::Test {
  protected:
    // The byte count's text follows the locale: pin it whatever the machine's is.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    FakeDisplay display;
    Decoder decoder{display};
};

TEST_F(ReceivePath, CountsBytesLogsAndLeavesOtherFieldsAlone) {
    QLocale::setDefault(QLocale::c());
    // No field but the counter changes for this key. The count takes in the line end: seven
    // visible characters plus CR and LF make 9.
    feed(decoder, ">XX=1;2\r\n");
    EXPECT_EQ(decoder.receivedByteCount(), 9);
    EXPECT_EQ(display.text("LL_PIN"), "9 B");
    EXPECT_EQ(display.color("LL_PIN"), kGray);
    ASSERT_EQ(display.log.size(), 1);
    EXPECT_EQ(display.log[0], ">XX=1;2\r\n");
    EXPECT_EQ(display.fields.size(), 1u);
}

// The counter's text is kept between blocks while it stays the same; every block still
// shows the count it brought, in the locale of the moment.
TEST_F(ReceivePath, ByteCountTextFollowsEveryBlockAndTheLocale) {
    // Twelve blocks of 33 bytes take the count from 10400 to 10796. The text starts at 10.2 KB and
    // first changes at the third block (10499 bytes, 10.3 KB), so the loop meets both blocks that
    // keep the text and blocks that must renew it.
    decoder.setReceivedByteCount(10400);
    const QByteArray block(33, 'x');
    for (int i = 0; i < 12; ++i) {
        feed(decoder, block);
        ASSERT_EQ(display.text("LL_PIN"), formatByteCount(decoder.receivedByteCount())) << i;
    }
    // One more byte leaves the rounded value at 10.5, so only the locale differs; a text kept by
    // count alone would still show the point.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    feed(decoder, "x");
    EXPECT_EQ(display.text("LL_PIN"), "10,5 KB"); // 10797 B
}

TEST_F(ReceivePath, ByteCountDoesNotWrapPast2GiB) {
    decoder.setReceivedByteCount(std::numeric_limits<qint32>::max());
    feed(decoder, "\n");
    // The cast comes before the addition, otherwise the expected value itself would overflow 32
    // bits.
    EXPECT_EQ(decoder.receivedByteCount(), qint64(std::numeric_limits<qint32>::max()) + 1);
    EXPECT_EQ(display.text("LL_PIN"), "2048.0 MB");
}

// The mask is four asterisks whatever the length, even for an empty PIN, so it does not reveal the
// length. In an ISS line the secret starts after the second ';' and runs to the CR, further ';'
// included; with only one ';' there is nothing to mask.
TEST(MaskSecrets, HidesPinsAndPasswordsOnly) {
    struct Case {
        QByteArray in, out;
    } cases[] = {
        {">PIN1=1234\r\n", ">PIN1=****\r\n"},
        {">PIN2=98\r\n", ">PIN2=****\r\n"},
        {">PIN1=\r\n", ">PIN1=****\r\n"},
        {">ISS1=internet;user;secret\r\n", ">ISS1=internet;user;****\r\n"},
        {">ISS2=apn;login;pa;ss\r\n", ">ISS2=apn;login;****\r\n"},
        {">ISS1=apn;login\r\n", ">ISS1=apn;login\r\n"},
        {">PIN1=1\r\n>PIN1=2\r\n>GS=1\r\n", ">PIN1=****\r\n>PIN1=****\r\n>GS=1\r\n"},
        {">GS=9;0\r\n", ">GS=9;0\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decoder::maskSecrets(c.in), c.out) << c.in.toStdString();
}

// A read that fills the buffer before the line end hands a line over in two blocks. The log
// gets each block as one line; no part of a secret may reach it, wherever the cut falls.
TEST(MaskSecrets, SecretSplitAcrossBlocksIsMaskedInEveryPart) {
    struct Case {
        QByteArray line;
        QByteArray secret; // its characters occur nowhere else in the line
    } cases[] = {
        {">PIN1=4729\r\n", "4729"},
        {">GS=1;2\r\n>PIN2=0586\r\n>GS=1;2\r\n", "0586"},
        {">ISS2=apn;usr;Qz%Xw\r\n", "Qz%Xw"},
        {">ISS1=apn;usr>PIN1=3958\r\n", "3958"}, // a PIN key inside an ISS line
    };
    for (const Case& c : cases) {
        QByteArray withoutSecret = c.line;
        withoutSecret.replace(c.secret, "");
        // Both ends are included, so the first or the second block may also be empty.
        for (qsizetype cut = 0; cut <= c.line.size(); ++cut) {
            // A new decoder for each cut, because masking state is carried from one block to the
            // next.
            FakeDisplay display;
            Decoder decoder(display);
            feed(decoder, c.line.first(cut));
            feed(decoder, c.line.sliced(cut));
            const QByteArray logged = display.log.join();
            // Checked character by character: a leaked fragment such as "47" would not be found by
            // searching for the whole "4729".
            for (const char ch : c.secret)
                EXPECT_FALSE(logged.contains(ch))
                    << c.line.toStdString() << " cut at " << cut << ": " << logged.toStdString();
            // Everything else reaches the log unchanged.
            EXPECT_EQ(QByteArray(logged).replace("****", ""), withoutSecret) << "cut at " << cut;
        }
        // One byte per block.
        FakeDisplay display;
        Decoder decoder(display);
        // Here the key itself arrives in pieces, so it has to be recognised across calls before
        // its value can be masked.
        for (const char ch : c.line)
            feed(decoder, QByteArray(1, ch));
        EXPECT_EQ(display.log.join().replace("****", ""), withoutSecret) << c.line.toStdString();
    }
}

// The field scanner runs on past a lone CR (and past a line feed inside a block), so a
// secret may lie behind one: what an editor shows for a PIN or a password never reaches the
// log, whatever bytes lie in the line, wherever the line is cut into blocks, and where the
// serial component cuts a long line at its packet size.
TEST(MaskSecrets, TheLogNeverHoldsWhatAnEditorShowsForASecret) {
    struct Case {
        QByteArray line;
        const char* editor;
        QByteArray secret; // what the editor shows; its characters occur nowhere else
    } cases[] = {
        {">ISS1=apn;login\r;Qz%Xw\r\n", "LL_SS21", "Qz%Xw"},
        {">ISS2=apn\r;login;Qz%Xw\r\n", "LL_SS22", "Qz%Xw"},
        {">ISS1=\r;\r;Qz%Xw\r\n", "LL_SS21", "Qz%Xw"},
        {">ISS1=apn;login;\rQz%Xw\r\n", "LL_SS21", ""}, // the password ends at once
        {">ISS1=apn;login;Qz%\rXw\r\n", "LL_SS21", "Qz%"},
        {">ISS2=apn;lo\ngin;Qz%Xw\r\n", "LL_SS22", "Qz%Xw"}, // a line feed inside the block
        {">ISS1=apn;login;Qz%Xw\n", "LL_SS21", "Qz%Xw"},     // no CR at all
        {">GS=1\r>ISS1=apn;login\r;Qz%Xw\r\n", "LL_SS21", "Qz%Xw"},
        {">PIN2=\n4739\r\n", "LL_SP2", "\n4739"},
        {">PIN1=47\r29\r\n", "LL_SP", "47"},
    };
    auto logged = [](const QList<QByteArray>& blocks, QString* shown = nullptr, const char* editor = "") {
        FakeDisplay display;
        Decoder decoder(display);
        for (const QByteArray& block : blocks)
            feed(decoder, block);
        if (shown) *shown = display.text(editor);
        return display.log.join();
    };
    auto holdsAny = [](const QByteArray& log, const QByteArray& secret) {
        return std::any_of(secret.begin(), secret.end(),
                           [&](char c) { return c != '\n' && log.contains(c); });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QString shown;
        const QByteArray whole = logged({c.line}, &shown, c.editor);
        ASSERT_EQ(shown.toLatin1(), c.secret); // the case means what it says
        EXPECT_FALSE(holdsAny(whole, c.secret)) << whole.toStdString();
        EXPECT_TRUE(whole.contains("****")) << whole.toStdString();
        // The port cuts lines at their line feed: a block with one inside is not cut further.
        if (c.line.indexOf('\n') < c.line.size() - 1) continue;
        for (qsizetype cut = 1; cut < c.line.size(); ++cut) {
            const QByteArray parts = logged({c.line.first(cut), c.line.sliced(cut)});
            EXPECT_FALSE(holdsAny(parts, c.secret)) << "cut at " << cut << ": " << parts.toStdString();
        }
    }

    // A line longer than a packet goes in blocks of the packet size; the cut falls on each byte
    // of its end in turn.
    const QByteArray tail(";login\r;Qz%Xw\r\n");
    for (qsizetype at = 0; at < tail.size(); ++at) {
        const QByteArray line = ">ISS1=" + QByteArray(kMaxPacketBytes - 6 - at, 'a') + tail;
        QList<QByteArray> blocks;
        for (qsizetype from = 0; from < line.size(); from += kMaxPacketBytes)
            blocks << line.mid(from, kMaxPacketBytes);
        const QByteArray log = logged(blocks);
        EXPECT_FALSE(holdsAny(log, "Qz%Xw")) << "cut before byte " << at << " of the end";
        EXPECT_TRUE(log.contains(";login\r;")) << at;
    }
}

// A stream that ends inside a secret (a port closed, a device pulled, another source) does
// not mask the first line of the next one.
TEST(MaskSecrets, ANewStreamStartsUnmasked) {
    for (const bool sameSource : {true, false}) {
        FakeDisplay display;
        Decoder decoder(display);
        // No line end follows, so the decoder is still inside the secret when the stream stops.
        feed(decoder, ">PIN1=12");
        if (sameSource)
            decoder.startNewStream();
        else
            decoder.startAfresh();
        // Drops what the first stream logged, leaving only the new line to compare.
        display.log.clear();
        feed(decoder, ">GS=5;1;2;13;0\r\n");
        EXPECT_EQ(display.log.join(), ">GS=5;1;2;13;0\r\n")
            << (sameSource ? "same source" : "another source");
    }
}

TEST(FieldScanner, WorkedExample) {
    FieldScanner scan(">GK=55.75123;37.61456\r\n");
    ASSERT_TRUE(scan.findKey(">GK="));
    // Positions count from 1: the key fills 1 to 4, the first value 5 to 12 and its ';' 13, so the
    // next field starts at 14.
    EXPECT_EQ(scan.fieldPos(), 5);
    EXPECT_EQ(scan.takeField(';'), "55.75123");
    EXPECT_EQ(scan.fieldPos(), 14);
    EXPECT_EQ(scan.takeField('\r'), "37.61456");
    EXPECT_EQ(scan.takeField(';'), ""); // past the end
    EXPECT_FALSE(scan.findKey(">SERV="));
    // A failed search clears the position to 0, which no found key can give.
    EXPECT_EQ(scan.fieldPos(), 0);
}

// The '>' keeps ">MS=" from matching inside ">SMS=", and the '=' keeps ">ML=" from matching
// ">ML3=".
TEST(FieldScanner, KeysMatchFirstOccurrenceOnly) {
    FieldScanner scan(">SMS=1;2\r\n>MS=3\r\n>MS=4\r\n>ML3=9\r\n");
    ASSERT_TRUE(scan.findKey(">MS="));
    EXPECT_EQ(scan.takeField('\r'), "3");
    EXPECT_FALSE(scan.findKey(">ML="));
    EXPECT_FALSE(scan.findKey(">I"));
}

TEST(FieldScanner, FieldsRunOnWhenDelimitersAreMissing) {
    struct Case {
        QByteArray block;
        const char* key;
        QByteArray f1, f2, f3;
    } cases[] = {
        {">DN=12345\n", ">DN=", "12345", "", ""},                     // last field without CR
        {">PB=1\r\n", ">PB=", "1\r", "", ""},                         // too few ';': CR included
        {">GS=1;2\r\n>XX=3;4\r\n", ">GS=", "1", "2\r\n>XX=3", "4\r"}, // runs into the next line
        {">A=;;\r\n", ">A=", "", "", "\r"},
        {">A=", ">A=", "", "", ""}, // nothing after the key
        // A piece of a long line (no line feed): its last character is a character.
        {">SA=1;" + QByteArray(2042, 'a'), ">SA=", "1", QByteArray(2042, 'a'), ""},
        {">A=12", ">A=", "12", "", ""},
    };
    for (const auto& c : cases) {
        FieldScanner scan(c.block);
        ASSERT_TRUE(scan.findKey(c.key));
        QList<QByteArray> got;
        got << scan.takeField(';') << scan.takeField(';') << scan.takeField(';');
        EXPECT_EQ(got, (QList<QByteArray>{c.f1, c.f2, c.f3})) << c.block.toStdString();
    }
}

// Unlike parseInt, this conversion also reports a rejected text to the display. The list holds
// exactly one message, so the valid "12" added none.
TEST_F(ReceivePath, RaisingConversionReportsTheStandardMessage) {
    EXPECT_EQ(decoder.strToInt("12"), 12);
    EXPECT_EQ(decoder.strToInt("1x"), std::nullopt);
    EXPECT_EQ(display.errors, QStringList{"'1x' is not a valid integer value"});
}
