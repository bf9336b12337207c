// Input and output lines through the receive path: row captions, value words, rejects
// and the readings handed to calibration.

#include "tests/decoder/FakeDisplay.h"

#include <gtest/gtest.h>

using namespace korvel;
using korvel::test::Case;
using korvel::test::feed;

namespace {

using Inputs = korvel::test::FamilyTest;

TEST_F(Inputs, TypesCaptionsWordsAndCalibration) {
    const Case cases[] = {
        {">IF2=1530\r\n", {{"LL_I2", u"1530"}}, {}, {{"LL2", u"Частотный 2:"}}, {{"2", "F", "1530"}}},
        {">IA3=12345\r\n", {{"LL_I3", u"12345"}}, {}, {{"LL3", u"Аналоговый 3:"}}, {{"3", "A", "12345"}}},
        {">ID0=1\r\n", {{"LL_I0", u"замкнут"}}, {}, {{"LL0", u"Дискретный 0:"}}},
        {">ID0=0\r\n", {{"LL_I0", u"разомкнут"}}, {}, {{"LL0", u"Дискретный 0:"}}},
        {">ID1=01\r\n", {{"LL_I1", u"01"}}, {}, {{"LL1", u"Дискретный 1:"}}}, // words match exactly
        {">ID1=\r\n", {{"LL_I1", u""}}, {}, {{"LL1", u"Дискретный 1:"}}},
        {">II4=77\r\n", {{"LL_I4", u"77"}}, {}, {{"LL4", u"Импульсный 4:"}}},
        {">IU5=7\r\n", {{"LL_I5", u"7"}}, {}, {{"LL5", u"5:"}}},
        {">IA6=1\r\n",
         {{"LL_I6", u"1"}},
         {},
         {{"LL6", u"Аналоговый 6:"}},
         {{"6", "A", "1"}}}, // no words for A
        {">IF7=\r\n", {{"LL_I7", u""}}, {}, {{"LL7", u"Частотный 7:"}}, {{"7", "F", ""}}},
        {">IF2=1499\n", {{"LL_I2", u"1499"}}, {}, {}, {{"2", "F", "1499"}}}, // no CR
        // Outputs: "Выход [М" with a Cyrillic М; words for every type; never calibrated.
        {">O10=1\r\n", {{"LL_I0", u"активирован"}}, {}, {{"LL0", u"Выход [\u041C1] 0:"}}},
        {">OD2=0\r\n", {{"LL_I2", u"не активирован"}}, {}, {{"LL2", u"Дискретный Выход [\u041CD] 2:"}}},
        {">OF3=1\r\n", {{"LL_I3", u"активирован"}}, {}, {{"LL3", u"Частотный Выход [\u041CF] 3:"}}},
        {">OA4=2500\r\n", {{"LL_I4", u"2500"}}, {}, {{"LL4", u"Аналоговый Выход [\u041CA] 4:"}}},
        {">OU5=0\r\n", {{"LL_I5", u"не активирован"}}, {}, {{"LL5", u"Выход [\u041CU] 5:"}}},
        {">O37=01\r\n", {{"LL_I7", u"01"}}, {}, {{"LL7", u"Выход [\u041C3] 7:"}}},
        {">II6=3\r\n>O26=1\r\n", {{"LL_I6", u"активирован"}}, {}, {{"LL6", u"Выход [\u041C2] 6:"}}},
        // Inputs and outputs share the rows; the output key is tested after the input key.
        {">O11=1\r\n>ID1=0\r\n", {{"LL_I1", u"активирован"}}, {}, {{"LL1", u"Выход [\u041C1] 1:"}}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(Inputs, LinesThatDoNotFitChangeNothing) {
    feed(decoder, ">ID0=1\r\n>O11=1\r\n");
    for (const char* block : {">ID8=1\r\n", ">IX0=1\r\n", ">I10=1\r\n", ">O40=1\r\n", ">OX0=1\r\n",
                              ">O18=1\r\n", ">ID0-1\r\n", ">ID0\n", ">ID\n", ">I\n", ">O", ">id0=1\r\n",
                              // The first ">I" or ">O" of a block decides: here it belongs to another key.
                              ">ISS7=a\r\n>ID0=0\r\n", ">OWX=1\r\n>O10=0\r\n"})
        checkIgnored(block);
}

TEST_F(Inputs, AnotherKeyFirstRejectsTheWholeBlock) {
    // ">ICT=" and ">OWT=" are decoded; the input and output lines after them are not.
    check({">ICT=100;1500;12\r\n>IF2=1530\r\n", {{"LL_ICT0", u"100"}, {"LL_I2", u"<unset>", 0}}});
    check({">OWT=28FF;21.5\r\n>O12=1\r\n",
           {{"LL_OW0", u"21.5"}, {"LL_I2", u"<unset>", 0}},
           {},
           {{"LL2", u"2:"}}});
    // The line before the other key is the first occurrence and is decoded.
    check({">IF2=1530\r\n>ICT=100;1500;12\r\n", {{"LL_I2", u"1530"}}, {}, {}, {{"2", "F", "1530"}}});
}

} // namespace
