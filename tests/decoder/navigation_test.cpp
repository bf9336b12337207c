// Satellite fix and record memory lines through the receive path.

#include "tests/decoder/FakeDisplay.h"

#include <QLocale>

#include <gtest/gtest.h>
#include <vector>

using namespace korvel;
using korvel::test::Case;
using korvel::test::Expect;
using korvel::test::feed;

namespace {

using Navigation = korvel::test::FamilyTest;

TEST_F(Navigation, FixAndMemoryRows) {
    const Case cases[] = {
        {">GK=55.75123;37.61456\r\n", {{"LL_GK0", u"55.75123"}, {"LL_GK1", u"37.61456"}}},
        {">GP=1200;1199\r\n", {{"LL_RMC", u"1200"}, {"LL_GCA", u"1199"}}},
        {">GS=9;54;154;12;271\r\n",
         {{"LL_GS0", u"9"}, {"LL_GS1", u"54"}, {"LL_GS2", u"154"}, {"LL_GS3", u"1,2"}, {"LL_GS4", u"271"}}},

        // Satellites: red up to 4, olive 5 to 8, black otherwise.
        {">GS=0;0;0;0;0\r\n", {{"LL_GS0", u"0", kRed}}},
        {">GS=4;0;0;0;0\r\n", {{"LL_GS0", u"4", kRed}}},
        {">GS=5;0;0;0;0\r\n", {{"LL_GS0", u"5", kOlive}}},
        {">GS=8;0;0;0;0\r\n", {{"LL_GS0", u"8", kOlive}}},
        {">GS=-1;0;0;0;0\r\n", {{"LL_GS0", u"-1", kBlack}}},
        {">GS=x;0;0;y;0\r\n", {{"LL_GS0", u"0", kRed}, {"LL_GS3", u"0,0", kBlack}}},

        // HDOP times ten: black up to 20, olive to 30, red above.
        {">GS=9;0;0;20;0\r\n", {{"LL_GS3", u"2,0", kBlack}}},
        {">GS=9;0;0;21;0\r\n", {{"LL_GS3", u"2,1", kOlive}}},
        {">GS=9;0;0;30;0\r\n", {{"LL_GS3", u"3,0", kOlive}}},
        {">GS=9;0;0;31;0\r\n", {{"LL_GS3", u"3,1", kRed}}},
        {">GS=9;0;0;-15;0\r\n", {{"LL_GS3", u"-1,5", kBlack}}},

        // Memory use: (written - read) * 100 / 6592, a half going to the even neighbour.
        {">RW=100;3396\r\n", {{"LL_RW0", u"100"}, {"LL_RW1", u"3396"}, {"LL_RWRES", u"50 %"}}},
        {">RW=0;6592\r\n", {{"LL_RWRES", u"100 %"}}},
        {">RW=3396;100\r\n", {{"LL_RWRES", u"-50 %"}}},
        {">RW=0;824\r\n", {{"LL_RWRES", u"12 %"}}},  // 12.5
        {">RW=0;2472\r\n", {{"LL_RWRES", u"38 %"}}}, // 37.5
        {">RW=824;0\r\n", {{"LL_RWRES", u"-12 %"}}}, // -12.5
        {">RW=0;33\r\n", {{"LL_RWRES", u"1 %"}}},    // just over a half
        {">RW=0;32\r\n", {{"LL_RWRES", u"0 %"}}},    // just under a half
        {">RW=x;\r\n", {{"LL_RW0", u"0"}, {"LL_RW1", u"0"}, {"LL_RWRES", u"0 %"}}},
        // Counters at opposite ends of their range must not overflow.
        {">RW=-2147483648;2147483647\r\n", {{"LL_RWRES", u"65154237 %"}}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(Navigation, DecimalSeparatorFollowsTheLocale) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    check({">GS=9;0;0;12345;0\r\n", {{"LL_GS3", u"1234.5", kRed}}}); // no group separator
}

TEST_F(Navigation, FixBlockOfSeveralLines) {
    check({">GP=10;11\r\n>GK=55.1;37.2\r\n>RW=10;10\r\n>GS=12;60;140;9;90\r\n",
           {{"LL_RMC", u"10"},
            {"LL_GCA", u"11"},
            {"LL_GK0", u"55.1"},
            {"LL_GK1", u"37.2"},
            {"LL_RWRES", u"0 %"},
            {"LL_GS0", u"12"},
            {"LL_GS3", u"0,9"},
            {"LL_GS4", u"90"}}});
}

} // namespace
