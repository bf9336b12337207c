// External sensors through the receive path: gas analyser float bits, fuel-sensor and
// 1-wire slots, the refrigeration unit, the bill acceptor, and what calibration receives.

#include "tests/decoder/FakeDisplay.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace korvel;
using korvel::test::Case;
using korvel::test::feed;

namespace {

using Sensors = korvel::test::FamilyTest;

QByteArray lls(const char* address, const char* level, const char* frequency, const char* temperature) {
    return QByteArray(">LLS=0;") + address + ';' + level + ';' + frequency + ';' + temperature + "\r\n";
}

TEST_F(Sensors, GasValuesAreFloatBits) {
    const Case cases[] = {
        {">GAS=1480;1065353216\r\n", {{"LL_GAS1480", u"1,0000"}}},
        {">GAS=10;0\r\n", {{"LL_GAS10", u"0,0000"}}},
        {">GAS=20;3212836864\r\n", {{"LL_GAS20", u"-1,0000"}}}, // above the 32-bit signed range
        {">GAS=70;1101004800\r\n", {{"LL_GAS70", u"20,0000"}}},
        {">GAS=1520;1036831949\r\n", {{"LL_GAS1520", u"0,1000"}}},     // 0.1 is not exact in binary
        {">GAS=340;-1082130432\r\n", {{"LL_GAS340", u"-1,0000"}}},     // negative: its low 32 bits
        {">GAS=960;$3F800000\r\n", {{"LL_GAS960", u"1,0000"}}},        // hexadecimal
        {">GAS=1460;4294967296\r\n", {{"LL_GAS1460", u"0,0000"}}},     // bits above 32 dropped
        {">GAS=10;2147483648\r\n", {{"LL_GAS10", u"0,0000"}}},         // minus zero
        {">GAS=10;936490775\r\n", {{"LL_GAS10", u"0,0000"}}},          // 0.000025 rounds down
        {">GAS=10;1399379109\r\n", {{"LL_GAS10", u"9,999999959E11"}}}, // over ten digits: scientific
        {">GAS=10;4294967295\r\n", {{"LL_GAS10", u"NAN"}}},
        {">GAS=10;2139095040\r\n", {{"LL_GAS10", u"INF"}}},
    };
    for (const Case& c : cases)
        check(c);
    EXPECT_TRUE(display.errors.isEmpty()) << display.errors.join('\n').toStdString();
}

TEST_F(Sensors, ConversionErrorEndsTheBlock) {
    struct Failure {
        QByteArray block;
        QString message;
        std::vector<korvel::test::Expect> expect;
    };
    const Failure failures[] = {
        // Keys earlier in the order keep what they wrote; later ones are not decoded.
        {">GAS=1480;1065353216\r\n>GAS=10;abc\r\n>GAS=20;0\r\n>DN=5\r\n",
         "'abc' is not a valid integer value",
         {{"LL_GAS1480", u"1,0000"},
          {"LL_GAS10", u"<unset>", 0},
          {"LL_GAS20", u"<unset>", 0},
          {"LL_DN", u"<unset>", 0}}},
        {">GAS=10;\r\n", "'' is not a valid integer value", {{"LL_GAS10", u"<unset>", 0}}},
        {">GAS=10;9223372036854775808\r\n",
         "'9223372036854775808' is not a valid integer value",
         {{"LL_GAS10", u"<unset>", 0}}},
        {">ML3=x;5\r\n>ICT=1;2;3\r\n", "'x' is not a valid integer value", {{"LL_ICT0", u"<unset>", 0}}},
        {">ML3=0;1.5\r\n>ICT=1;2;3\r\n",
         "'1.5' is not a valid integer value",
         {{"LL_ML0", u"<unset>", 0}, {"LL_ICT0", u"<unset>", 0}}},
        {">ML3=3;ABCU;1\r\n>ICT=1;2;3\r\n",
         "'ABCU' is not a valid integer value",
         {{"LL_ML3", u"<unset>", 0}, {"LL_ICT0", u"<unset>", 0}}},
    };
    for (const Failure& f : failures) {
        display.fields.clear();
        display.errors.clear();
        feed(decoder, f.block);
        EXPECT_EQ(display.errors, QStringList{f.message}) << f.block.toStdString();
        for (const auto& e : f.expect)
            EXPECT_EQ(display.text(e.field), e.text.toString()) << f.block.toStdString() << ' ' << e.field;
    }
}

TEST_F(Sensors, RefrigerationUnitAndBillAcceptor) {
    const Case cases[] = {
        {">ML3=0;1101004800\r\n", {{"LL_ML0", u"20,00"}}},
        {">ML3=1;3247597158\r\n", {{"LL_ML1", u"-18,30"}}},
        {">ML3=2;1095075103\r\n", {{"LL_ML2", u"12,35"}}},
        {">ML3=3;1094861653;1234567\r\n", {{"LL_ML3", u"ABCU1234567"}}},
        {">ML3=3;;1234567\r\n", {{"LL_ML3", u"1234567"}}},
        {">ML3=3;65;7\r\n", {{"LL_ML3", u"A7"}}},
        {">ML3=3;4259905;7\r\n", {{"LL_ML3", u"AA7"}}}, // 0x410041: the zero byte between is skipped
        {">ML3=5;KV123456\r\n", {{"LL_ML5", u"KV123456"}}},
        {">ICT=100;1500;12\r\n", {{"LL_ICT0", u"100"}, {"LL_ICT1", u"1500"}, {"LL_ICT2", u"12"}}},
    };
    for (const Case& c : cases)
        check(c);
    for (const char* block : {">ML3=4;1101004800\r\n", ">ML3=9;1101004800\r\n", ">ML3=-1;5\r\n"})
        checkIgnored(block);
    EXPECT_TRUE(display.errors.isEmpty());
}

TEST_F(Sensors, FuelSensorTemperatureIsASignedByte) {
    const std::pair<const char*, QStringView> cases[] = {
        {"25", u"+25"},  {"0", u"+0"},    {"255", u"-1"}, {"127", u"+127"}, {"128", u"-128"},
        {"200", u"-56"}, {"300", u"+44"}, {"-1", u"-1"},  {"abc", u"Err"},  {"", u"Err"},
    };
    for (const auto& [field, text] : cases)
        check({lls("12", "1500", "2100", field),
               {{"LL_LS0T", text}, {"LL_LS0Y", u"1500"}, {"LL_LS0Z", u"2100"}},
               {},
               {},
               {{"0", "Y", "1500"}, {"0", "Z", "2100"}}});
    EXPECT_TRUE(display.errors.isEmpty()); // "Err" does not stop decoding
}

TEST_F(Sensors, FuelSensorsGetSlotsInOrderOfFirstReport) {
    const Case cases[] = {
        // Calibration receives the slot, not the sensor's address.
        {lls("12", "100", "600", "20"),
         {{"LL_LS0Y", u"100"}, {"LL_LS0Z", u"600"}, {"LL_LS0T", u"+20"}},
         {},
         {{"LLS0", u"12:"}, {"LLS1", u":"}},
         {{"0", "Y", "100"}, {"0", "Z", "600"}}},
        {lls("3", "200", "700", "21"),
         {{"LL_LS1Y", u"200"}},
         {},
         {{"LLS1", u"3:"}},
         {{"1", "Y", "200"}, {"1", "Z", "700"}}},
        {lls("12", "101", "601", "20"),
         {{"LL_LS0Y", u"101"}, {"LL_LS1Y", u"200"}},
         {},
         {{"LLS0", u"12:"}},
         {{"0", "Y", "101"}, {"0", "Z", "601"}}},
        // Slots 6 to 9 belong to the sensors with those addresses from the start.
        {lls("7", "300", "800", "22"),
         {{"LL_LS7Y", u"300"}},
         {},
         {{"LLS7", u"7:"}, {"LLS2", u":"}},
         {{"7", "Y", "300"}, {"7", "Z", "800"}}},
        // The address is compared as text.
        {lls("012", "400", "900", "22"),
         {{"LL_LS2Y", u"400"}},
         {},
         {{"LLS2", u"012:"}},
         {{"2", "Y", "400"}, {"2", "Z", "900"}}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(Sensors, SensorsBeyondTheSlotsAreRefusedAndReported) {
    for (const char* address : {"11", "12", "13", "14", "15", "16"})
        feed(decoder, lls(address, "100", "500", "20"));
    // A seventh sensor: not written over slot 0, not calibrated, but reported.
    checkIgnored(lls("31", "999", "999", "99"));
    EXPECT_EQ(display.caption("LLS0"), "11:");
    EXPECT_EQ(display.unslotted[SensorKind::FuelLevel], QStringList{"31"});
    checkIgnored(lls("32", "999", "999", "99"));
    checkIgnored(lls("31", "999", "999", "99"));
    EXPECT_EQ(display.unslotted[SensorKind::FuelLevel], (QStringList{"31", "32"}));
    // Sensors named after slots 6 to 9 still find theirs.
    check({lls("8", "50", "60", "1"), {{"LL_LS8Y", u"50"}}, {}, {}, {{"8", "Y", "50"}, {"8", "Z", "60"}}});
    EXPECT_TRUE(display.unslotted[SensorKind::OneWire].isEmpty());

    // After a reset the slots are handed out anew and the refused list starts again.
    feed(decoder, ">SERV=0\r\n");
    check({lls("31", "70", "80", "2"),
           {{"LL_LS0Y", u"70"}},
           {},
           {{"LLS0", u"31:"}},
           {{"0", "Y", "70"}, {"0", "Z", "80"}}});
    EXPECT_TRUE(display.unslotted[SensorKind::FuelLevel].isEmpty());
    for (const char* address : {"11", "12", "13", "14", "15"})
        feed(decoder, lls(address, "100", "500", "20"));
    checkIgnored(lls("33", "1", "1", "1"));
    EXPECT_EQ(display.unslotted[SensorKind::FuelLevel], QStringList{"33"});
}

// A stream of ever new addresses (a faulty bus, a fuzzer) names the first few and counts
// the rest; an address refused before is not reported again. What is remembered of them is
// bounded: past the bound the count is a lower bound, and memory stays as it is.
TEST_F(Sensors, RefusedSensorsAreNamedUpToABoundAndCounted) {
    for (const char* address : {"11", "12", "13", "14", "15", "16"})
        feed(decoder, lls(address, "100", "500", "20"));
    for (int i = 0; i < 2000; ++i)
        feed(decoder, lls(QByteArray::number(1000 + i).constData(), "1", "1", "1"));
    EXPECT_EQ(display.unslotted[SensorKind::FuelLevel],
              (QStringList{"1000", "1001", "1002", "1003", "1004"}));
    EXPECT_EQ(display.unslottedText[SensorKind::FuelLevel],
              QStringLiteral("1000, 1001, 1002, 1003, 1004, … и ещё 1995"));
    const int reports = display.unslottedReports;
    feed(decoder, lls("1003", "1", "1", "1"));
    EXPECT_EQ(display.unslottedReports, reports);

    for (int i = 2000; i < 20000; ++i)
        feed(decoder, lls(QByteArray::number(1000 + i).constData(), "1", "1", "1"));
    const qsizetype bound = Decoder::Refused::kRemembered;
    EXPECT_EQ(decoder.unslotted(SensorKind::FuelLevel).addresses.size(), bound);
    EXPECT_EQ(display.unslottedText[SensorKind::FuelLevel],
              QStringLiteral("1000, 1001, 1002, 1003, 1004, … и ещё не менее %1").arg(bound - 5));

    const UnslottedSensors few{{"31", "32"}, 2};
    EXPECT_EQ(few.text(), "31, 32");
    EXPECT_EQ(UnslottedSensors{}.text(), "");
}

TEST_F(Sensors, OneWireProbesGetSlots) {
    check({">OWT=28FF6A1B64160312;21.5\r\n", {{"LL_OW0", u"21.5"}}, {}, {{"LLOWT0", u"28FF6A1B64160312:"}}});
    check(
        {">OWT=28FF0C2D71150355;-18.4\r\n", {{"LL_OW1", u"-18.4"}}, {}, {{"LLOWT1", u"28FF0C2D71150355:"}}});
    check({">OWT=28FF6A1B64160312;22\r\n", {{"LL_OW0", u"22"}, {"LL_OW1", u"-18.4"}}});
    for (const char* address : {"A2", "A3", "A4", "A5"})
        feed(decoder, QByteArray(">OWT=") + address + ";1\r\n");
    // Slots 6 to 9 of the fuel sensors have no counterpart here: a seventh probe is refused.
    checkIgnored(">OWT=7;30\r\n");
    EXPECT_EQ(display.caption("LLOWT0"), "28FF6A1B64160312:");
    EXPECT_EQ(display.unslotted[SensorKind::OneWire], QStringList{"7"});
    EXPECT_TRUE(display.unslotted[SensorKind::FuelLevel].isEmpty());
}

TEST_F(Sensors, DecimalSeparatorFollowsTheLocale) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    check({">GAS=10;1065353216\r\n>ML3=1;3247597158\r\n", {{"LL_GAS10", u"1.0000"}, {"LL_ML1", u"-18.30"}}});
}

} // namespace
