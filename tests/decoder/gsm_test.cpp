// GSM, server link and SIM settings lines through the receive path.

#include "tests/decoder/FakeDisplay.h"

#include <QLocale>

#include <gtest/gtest.h>
#include <vector>

using namespace korvel;
using korvel::test::Case;
using korvel::test::Expect;
using korvel::test::feed;

namespace {

using Gsm = korvel::test::FamilyTest;

// The AT row's "Оk" is a Cyrillic О and a Latin k; the confirmation row's "Ok" is Latin.
constexpr QStringView kAtOk = u"\u041Ek";
constexpr QStringView kConfirmOk = u"Ok";

TEST_F(Gsm, StageRows) {
    struct Stage {
        const char* n;
        Expect at, registration, gprs, server, confirmation;
    };
    const Expect searching{"LL_MS2", u"Поиск", kGreen};
    const Expect registered{"LL_MS2", u"Пройдена"};
    const Expect none4{"LL_MS4", u"-"}, none6{"LL_MS6", u"-"}, none7{"LL_MS7", u"-"};
    const Expect active{"LL_MS4", u"Активирован"}, connected{"LL_MS6", u"Установлено"};
    const Expect atOk{"LL_MS1", kAtOk}, atFault{"LL_MS1", u"Ошибка", kRed};
    const Stage stages[] = {
        {"0", atFault, searching, none4, none6, none7},
        {"-3", atFault, searching, none4, none6, none7},
        {"x", atFault, searching, none4, none6, none7},
        {"1", atOk, searching, none4, none6, none7},
        {"2", atOk, registered, none4, none6, none7},
        {"3", atOk, registered, {"LL_MS4", u"Проверка", kGreen}, none6, none7},
        {"4", atOk, registered, active, none6, none7},
        {"5", atOk, registered, active, {"LL_MS6", u"Устанавливается", kGreen}, none7},
        {"6", atOk, registered, active, connected, {"LL_MS7", u"Ожидается", kGreen}},
        {"7", atOk, registered, active, connected, {"LL_MS7", kConfirmOk}},
        {"8", atOk, registered, active, connected, none7},
        {"100", atOk, registered, active, connected, none7},
    };
    for (const Stage& s : stages)
        check({">MS=" + QByteArray(s.n) + "\r\n", {s.at, s.registration, s.gprs, s.server, s.confirmation}});
}

TEST_F(Gsm, LinkTrafficAndSettings) {
    const Case cases[] = {
        {">MO=MegaFon;25002\r\n", {{"LL_MO", u"MegaFon [25002]"}}},
        {">MO=\xCC\xD2\xD1;1\r\n", {{"LL_MO", u"МТС [1]"}}}, // Windows-1251
        {">MD=srv.example.org;20629;3\r\n", {{"LL_MD0", u"srv.example.org:20629"}, {"LL_MD2", u"3"}}},

        // The bar stops at its range, the text shows the level as sent.
        {">ML=31\r\n", {{"LL_ML", u"[31]"}}, {{"SB_ML", 31}}},
        {">ML=99\r\n", {{"LL_ML", u"[99]"}}, {{"SB_ML", 31}}},
        {">ML=-1\r\n", {{"LL_ML", u"[-1]"}}, {{"SB_ML", 0}}},
        {">ML=017\r\n", {{"LL_ML", u"[17]"}}, {{"SB_ML", 17}}},
        {">ML=x\r\n", {{"LL_ML", u"[0]"}}, {{"SB_ML", 0}}},

        {">MT=10239;10240;350\r\n",
         {{"LL_MT1", u"10239 B"}, {"LL_MT2", u"10,0 KB"}, {"LL_MT3", u"350 мс"}, {"LL_MB", u"0 [0] B"}}},
        {">MT=1048576;-4;x\r\n", {{"LL_MT1", u"1,0 MB"}, {"LL_MT2", u"0"}, {"LL_MT3", u"0 мс"}}},
        {">MB=3;1024\r\n", {{"LL_MB", u"3[1024] B"}}},
        {">MB=x;\xC0\r\n", {{"LL_MB", u"0[А] B"}}}, // the size goes as received

        {">SMS=5;3;2\r\n", {{"LL_SMSIN", u"5/3"}, {"LL_SMSOUT", u"2"}}},
        {">SMS=a;;b\r\n", {{"LL_SMSIN", u"0/0"}, {"LL_SMSOUT", u"0"}}},
        {">MW=15;\r\n", {{"LL_MW1", u"15 сек"}}},
        {">MW=15\r\n", {{"LL_MW1", u"0 сек"}}}, // no ';': the field takes the CR
        {">SA=OK 12\r\n", {{"LL_SA", u"OK 12"}}},
        {">SS=12;34\r\n", {{"LL_SS", u"12 [34]"}}},

        // Settings editors get the stored values themselves; only the log is masked.
        {">PIN1=1234\r\n>PIN2=0000\r\n", {{"LL_SP", u"1234"}, {"LL_SP2", u"0000"}}},
        {">ISS1=internet;user1;p;w\r\n>ISS2=\xEA\xEE\xE4;;secret\r\n",
         {{"LL_SS01", u"internet"},
          {"LL_SS11", u"user1"},
          {"LL_SS21", u"p;w"}, // the password runs to the CR
          {"LL_SS02", u"код"},
          {"LL_SS12", u""},
          {"LL_SS22", u"secret"}}},
    };
    for (const Case& c : cases)
        check(c);
    EXPECT_FALSE(display.log.back().contains("secret"));
}

TEST_F(Gsm, QueueLineWinsOverTheTrafficResetInOneBlock) {
    // Line order in the block does not matter: the queue key is tested after the traffic key.
    check({">MB=3;1024\r\n>MT=100;200;5\r\n", {{"LL_MB", u"3[1024] B"}, {"LL_MT1", u"100 B"}}});
    check({">MT=100;200;5\r\n", {{"LL_MB", u"0 [0] B"}}});
}

TEST_F(Gsm, LookAlikeKeysDoNotTrigger) {
    feed(decoder, ">SMS=1;2;3\r\n>ML3=5\r\n");
    EXPECT_EQ(display.text("LL_MS1"), "<unset>");
    EXPECT_EQ(display.text("LL_ML"), "<unset>");
    EXPECT_EQ(display.text("LL_SMSIN"), "1/2");
}

} // namespace
