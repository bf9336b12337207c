// Identity, clock, supply and self-test lines through the receive path.

#include "tests/decoder/FakeDisplay.h"

#include <QLocale>

#include <gtest/gtest.h>
#include <time.h>
#include <vector>

using namespace korvel;
using korvel::test::Case;
using korvel::test::Expect;
using korvel::test::feed;

namespace {

// Self-test texts: "Ok" is Latin throughout, "В работе" Cyrillic; "Hе" is a Latin H and a Cyrillic е.
const QString kOk = QStringLiteral(u"Ok");
const QString kOkInUse = QStringLiteral(u"Ok (\u0412 работе)");
const QString kNotNeeded = QStringLiteral(u"H\u0435 требуется");
const QString kFault = QStringLiteral(u"Ошибка");

class Identity : public korvel::test::FamilyTest {
  protected:
    static void SetUpTestSuite() {
        // A zone far from UTC: the tracker clock must not be shifted into it.
        qputenv("TZ", "Asia/Vladivostok");
        tzset();
    }
};

TEST_F(Identity, ValuesThresholdsAndFormats) {
    const Case cases[] = {
        // Supply red below 7000, olive below 12000; battery through its five bar positions.
        {">PB=6999;3299\r\n", {{"LL_PB0", u"7,00 В", kRed}, {"LL_PB1", u" 3,30 В", kRed}}, {{"SB_PB", 0}}},
        {">PB=7000;3300\r\n",
         {{"LL_PB0", u"7,00 В", kOlive}, {"LL_PB1", u" 3,30 В", kOlive}},
         {{"SB_PB", 1}}},
        {">PB=11999;3599\r\n",
         {{"LL_PB0", u"12,00 В", kOlive}, {"LL_PB1", u" 3,60 В", kOlive}},
         {{"SB_PB", 1}}},
        {">PB=12000;3600\r\n",
         {{"LL_PB0", u"12,00 В", kBlack}, {"LL_PB1", u" 3,60 В", kOlive}},
         {{"SB_PB", 2}}},
        {">PB=12500;3899\r\n",
         {{"LL_PB0", u"12,50 В", kBlack}, {"LL_PB1", u" 3,90 В", kOlive}},
         {{"SB_PB", 2}}},
        {">PB=24000;3900\r\n", {{"LL_PB1", u" 3,90 В", kBlack}}, {{"SB_PB", 3}}},
        {">PB=24000;4199\r\n", {{"LL_PB1", u" 4,20 В", kBlack}}, {{"SB_PB", 3}}},
        {">PB=24000;4200\r\n", {{"LL_PB1", u" 4,20 В", kBlack}}, {{"SB_PB", 4}}},
        {">PB=-500;x\r\n", {{"LL_PB0", u"-0,50 В", kRed}, {"LL_PB1", u" 0,00 В", kRed}}, {{"SB_PB", 0}}},
        // Too few fields: the supply field takes the CR and falls back to 0.
        {">PB=12000\r\n", {{"LL_PB0", u"0,00 В", kRed}, {"LL_PB1", u" 0,00 В", kRed}}, {{"SB_PB", 0}}},

        {">DF=1;2\r\n", {{"LL_DF0", u"требуется", kRed}, {"LL_DF1", u"подтверждение", kOlive}}},
        {">DF=0;3\r\n", {{"LL_DF0", u"нет заданий", kGray}, {"LL_DF1", u"нет заданий", kGray}}},
        {">DF=x;2 \r\n", {{"LL_DF0", u"нет заданий", kGray}, {"LL_DF1", u"нет заданий", kGray}}},

        {">DN=12345\r\n", {{"LL_DN", u"12345"}}},
        {">DN=\xC1\xEB\xEE\xEA 7\r\n", {{"LL_DN", u"Блок 7"}}}, // Windows-1251
        {">MN=352099001761481\r\n", {{"LL_MN", u"352099001761481"}}},

        // The version is major "." minor, never the locale's decimal separator.
        {">DI=201;3;14\r\n", {{"LL_DI0", u"Korvel 3"}, {"LL_DI1", u"3.14"}}},
        {">DI=203;010;5\r\n", {{"LL_DI0", u"Korvel 3 Sontar"}, {"LL_DI1", u"10.5"}}},
        {">DI=200;x;\r\n", {{"LL_DI0", u"Korvel"}, {"LL_DI1", u"0.0"}}},
        {">DI=202;1;2\r\n", {{"LL_DI0", u"Korvel CAN"}, {"LL_DI1", u"1.2"}}},
        {">DI=199;4;7\r\n", {{"LL_DI0", u"Korvel CAN"}, {"LL_DI1", u"4.7"}}}, // unknown model: row kept

        // Clock in UTC fields whatever the local zone; run time with unpadded hours.
        {">TW=0;3725\r\n", {{"LL_TW0", u"01.01.1970  00:00:00"}, {"LL_TW1", u"1:02:05"}}},
        {">TW=1700000000;360000\r\n", {{"LL_TW0", u"14.11.2023  22:13:20"}, {"LL_TW1", u"100:00:00"}}},
        {">TW=-1;86399\r\n", {{"LL_TW0", u"07.02.2106  06:28:15"}, {"LL_TW1", u"23:59:59"}}},
        {">TW=x;y\r\n", {{"LL_TW0", u"01.01.1970  00:00:00"}, {"LL_TW1", u"0:00:00"}}},
        {">TW=86400;600\r\n", {{"LL_TW0", u"02.01.1970  00:00:00"}, {"LL_TW1", u"0:10:00"}}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(Identity, ClockFollowsTheUsersFormats) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    check({">TW=1700000000;0\r\n", {{"LL_TW0", u"11/14/23  10:13:20 PM"}}});
}

TEST_F(Identity, SelfTestFlags) {
    constexpr int allUsed = 462839; // bits 0-2, 4-11, 16-18
    const Case cases[] = {
        {">DS=0\r\n",
         {{"LL_DS0", u"нет настроек", kRed},
          {"LL_DS1", kFault, kRed},
          {"LL_DS2", kFault, kRed},
          {"LL_DS4", kFault, kRed},
          {"LL_DS6", u"Не обнаружена", kRed},
          {"LL_DS62", u"Не обнаружена", kRed},
          {"LL_DS8", kNotNeeded, kOlive},
          {"LL_DS82", kNotNeeded, kOlive},
          {"LL_DS10", u"<unset>", 0},
          {"LL_DS11", kFault, kRed}}},
        {">DS=" + QByteArray::number(allUsed) + "\r\n",
         {{"LL_DS0", kOk},
          {"LL_DS1", kOk},
          {"LL_DS2", kOk},
          {"LL_DS4", kOk},
          {"LL_DS6", kOkInUse},
          {"LL_DS62", kOk},
          {"LL_DS8", kOk},
          {"LL_DS82", kOk},
          {"LL_DS10", kOk},
          {"LL_DS11", kOk}}},
        // Bit 13: SIM2 is the working card.
        {">DS=" + QByteArray::number(allUsed | 1 << 13) + "\r\n", {{"LL_DS6", kOk}, {"LL_DS62", kOkInUse}}},
        {">DS=$2040\r\n", {{"LL_DS6", kOk}, {"LL_DS62", u"Не обнаружена", kRed}}},
        {">DS=-1\r\n", {{"LL_DS6", kOk}, {"LL_DS62", kOkInUse}, {"LL_DS10", kOk}}}, // every bit set
        {">DS=16\r\n", {{"LL_DS4", kFault, kRed}}},
        {">DS=32\r\n", {{"LL_DS4", kFault, kRed}}},
        {">DS=48\r\n", {{"LL_DS4", kOk}}},
        // PIN rows: not needed unless the first bit is set, then the second decides.
        {">DS=128\r\n", {{"LL_DS8", kFault, kRed}, {"LL_DS82", kNotNeeded, kOlive}}},
        {">DS=256\r\n", {{"LL_DS8", kNotNeeded, kOlive}}},
        {">DS=384\r\n", {{"LL_DS8", kOk}}},
        {">DS=131072\r\n", {{"LL_DS82", kFault, kRed}}},
        {">DS=393216\r\n", {{"LL_DS82", kOk}}},
        {">DS=512\r\n", {{"LL_DS10", u"Нет NMEA", kRed}}},
        {">DS=1024\r\n", {{"LL_DS10", u"Нет питания", kRed}}},
        {">DS=1536\r\n", {{"LL_DS10", kOk}}},
        // Both GPS bits clear (or no number at all): the row keeps what it showed.
        {">DS=2048\r\n", {{"LL_DS10", kOk}, {"LL_DS11", kOk}}},
        {">DS=x\r\n", {{"LL_DS10", kOk}, {"LL_DS0", u"нет настроек", kRed}}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(Identity, LookAlikeTextsAreExact) {
    check({">DS=" + QByteArray::number(462839) + "\r\n", {{"LL_DS6", kOkInUse}}});
    const QString ok = display.text("LL_DS6");
    EXPECT_EQ(ok.left(2).toLatin1(), "Ok");
    EXPECT_EQ(ok.mid(4, 1), QString(QChar(0x0412)));
    feed(decoder, ">DS=0\r\n");
    const QString notNeeded = display.text("LL_DS8");
    EXPECT_EQ(notNeeded[0], QChar(u'H'));
    EXPECT_EQ(notNeeded[1], QChar(0x0435));
}

TEST_F(Identity, ResetOnlyOnExactlyZeroAndBeforeOtherKeys) {
    for (const char* other : {">SERV=00\r\n", ">SERV=1\r\n", ">SERV= 0\r\n", ">SERV=\r\n", ">SERV=0 \r\n"}) {
        feed(decoder, other);
        EXPECT_EQ(display.resets, 0) << other;
    }
    feed(decoder, ">SERV=0\n"); // without CR the field still ends before the line feed
    EXPECT_EQ(display.resets, 1);

    // The reset runs first whatever the line order, so values of the same block survive it.
    feed(decoder, ">DN=77\r\n>SERV=0\r\n");
    EXPECT_EQ(display.resets, 2);
    EXPECT_EQ(display.text("LL_DN"), "77");
    EXPECT_EQ(display.text("LL_PIN"), "<unset>"); // the count row is reset after it was written
}

TEST_F(Identity, StatusBlockOfSeveralLines) {
    check({">DI=202;2;41\r\n>DN=100234\r\n>MN=861234567890123\r\n>TW=60;61\r\n>DF=0;1\r\n>DS=48\r\n"
           ">PB=13800;4100\r\n",
           {{"LL_DI0", u"Korvel CAN"},
            {"LL_DI1", u"2.41"},
            {"LL_DN", u"100234"},
            {"LL_MN", u"861234567890123"},
            {"LL_TW0", u"01.01.1970  00:01:00"},
            {"LL_TW1", u"0:01:01"},
            {"LL_DF0", u"нет заданий", kGray},
            {"LL_DF1", u"требуется", kRed},
            {"LL_DS4", kOk},
            {"LL_PB0", u"13,80 В"},
            {"LL_PB1", u" 4,10 В"}},
           {{"SB_PB", 3}}});
}

} // namespace
