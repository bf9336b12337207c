// CAN bus values through the receive path: divisors, formats and the key pairs.

#include "tests/decoder/FakeDisplay.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace korvel;
using korvel::test::Case;

namespace {

using Can = korvel::test::FamilyTest;

TEST_F(Can, RowsDivisorsAndFormats) {
    const Case cases[] = {
        {">CV=12;1050;3\r\n", {{"LL_CV0", u"12"}, {"LL_CV1", u"1050/3"}}},
        {">CV=07;x;\r\n", {{"LL_CV0", u"07"}, {"LL_CV1", u"x/"}}}, // as received
        {">CA=123456\r\n", {{"LL_CA", u"1234,56"}}},
        {">CB=5\r\n", {{"LL_CA", u"0,05"}}},
        {">CC=9876543\r\n", {{"LL_CC", u"98765,43"}}},
        {">CD=100\r\n", {{"LL_CC", u"1,00"}}},
        {">CE=12345\r\n", {{"LL_CE", u"1234,5"}}},
        {">CF=-7\r\n", {{"LL_CE", u"-0,7"}}},
        {">CG=505\r\n", {{"LL_CG", u"50,5"}}},
        {">CR=1234\r\n", {{"LL_CR", u"123,4"}}},
        {">CQ=25\r\n", {{"LL_CT", u"2,5"}, {"LL_CQ", u"<unset>", 0}}},
        {">CH=1800\r\n", {{"LL_CH", u"1800"}}},
        {">CI=-5\r\n", {{"LL_CI", u"-5"}}},
        {">CJ=054\r\n", {{"LL_CJ", u"054"}}},
        {">CK=3200\r\n", {{"LL_CK", u"3200"}}},
        {">CL=4100\r\n", {{"LL_CL", u"4100"}}},
        {">CM=4050\r\n", {{"LL_CM", u"4050"}}},
        {">CN=0\r\n", {{"LL_CN", u"0"}}},
        {">CO=1\r\n", {{"LL_CO", u"1"}}},
        {">CP=abc\r\n", {{"LL_CP", u"abc"}}},
        {">CS=1\r\n", {{"LL_CS", u"1"}}},
        {">CU=78\r\n", {{"LL_CU", u"78"}}},
        // A scaled value that is not a number shows zero in its format.
        {">CA=12.5\r\n", {{"LL_CA", u"0,00"}}},
        {">CE=\r\n", {{"LL_CE", u"0,0"}}},
        {">CQ=x\r\n", {{"LL_CT", u"0,0"}}},
        // The second key of a pair is tested later and wins, whatever the line order.
        {">CB=200\r\n>CA=100\r\n", {{"LL_CA", u"2,00"}}},
        {">CD=300\r\n>CC=100\r\n", {{"LL_CC", u"3,00"}}},
        {">CF=40\r\n>CE=10\r\n", {{"LL_CE", u"4,0"}}},
    };
    for (const Case& c : cases)
        check(c);
}

// Only the decimal separator follows the locale: digits and minus stay ASCII, as in the
// gas values beside them, whatever minus sign (sv_SE) or digits (ar_EG) the locale has.
TEST_F(Can, OnlyTheDecimalSeparatorFollowsTheLocale) {
    struct LocaleCase {
        QLocale locale;
        std::u16string_view mileage, negative, gas;
    };
    const LocaleCase cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), u"1234567.89", u"-0.7", u"-18.30"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), u"1234567,89", u"-0,7", u"-18,30"},
        {QLocale(QLocale::Arabic, QLocale::Egypt), u"1234567\u066B89", u"-0\u066B7", u"-18\u066B30"},
    };
    for (const LocaleCase& c : cases) {
        QLocale::setDefault(c.locale);
        check({">CA=123456789\r\n>CF=-7\r\n>ML3=1;3247597158\r\n",
               {{"LL_CA", c.mileage}, {"LL_CE", c.negative}, {"LL_ML1", c.gas}}});
    }
}

} // namespace
