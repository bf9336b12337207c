// The simulated tracker's stream decodes cleanly and fills the sensor area as a vehicle would.

#include "tests/decoder/FakeDisplay.h"
#include "tools/sim/TrackerModel.h"

#include <gtest/gtest.h>
#include <set>

using namespace korvel;
using korvel::test::feed;

namespace {

using SimStream = korvel::test::FamilyTest;

TEST_F(SimStream, FillsInputsCanAndSensorsWithoutErrors) {
    TrackerModel tracker(3);
    for (const QByteArray& line : tracker.boot())
        feed(decoder, line);
    std::set<std::pair<QString, QString>> sources;
    std::vector<QString> fuelLevels;
    for (int second = 0; second < 60; ++second) {
        for (const QByteArray& line : tracker.nextSecond()) {
            calibration.calls.clear();
            feed(decoder, line);
            for (const auto& call : calibration.calls) {
                sources.insert({call.kind, call.index});
                if (call.kind == "Y" && call.index == "0") fuelLevels.push_back(call.value);
            }
        }
    }
    EXPECT_TRUE(display.errors.isEmpty()) << display.errors.join('\n').toStdString();
    EXPECT_TRUE(display.unslotted.empty());

    // Three fuel sensors in the first slots, two 1-wire probes.
    EXPECT_EQ(display.caption("LLS0"), "1:");
    EXPECT_EQ(display.caption("LLS1"), "2:");
    EXPECT_EQ(display.caption("LLS2"), "12:");
    EXPECT_EQ(display.caption("LLS3"), ":");
    EXPECT_NE(display.caption("LLOWT0"), ":");
    EXPECT_NE(display.caption("LLOWT1"), ":");
    EXPECT_EQ(display.caption("LLOWT2"), ":");

    // The first sensor's level rises, so a calibration can be tried against it.
    ASSERT_GE(fuelLevels.size(), 2u);
    EXPECT_GT(fuelLevels.back().toInt(), fuelLevels.front().toInt() + 200);
    const std::set<std::pair<QString, QString>> expected{{"A", "2"}, {"F", "3"}, {"Y", "0"}, {"Z", "0"},
                                                         {"Y", "1"}, {"Z", "1"}, {"Y", "2"}, {"Z", "2"}};
    EXPECT_EQ(sources, expected);

    // Every row of the sensor area and every input row has a value.
    for (const char* field :
         {"LL_CV0",    "LL_CV1",     "LL_CA",    "LL_CC",    "LL_CE",    "LL_CG",      "LL_CR",
          "LL_CH",     "LL_CI",      "LL_CJ",    "LL_CP",    "LL_CS",    "LL_CK",      "LL_CL",
          "LL_CM",     "LL_CN",      "LL_CO",    "LL_CT",    "LL_CU",    "LL_ICT0",    "LL_ICT1",
          "LL_ICT2",   "LL_GAS1480", "LL_GAS10", "LL_GAS20", "LL_GAS70", "LL_GAS1520", "LL_GAS340",
          "LL_GAS960", "LL_GAS1460", "LL_OW0",   "LL_OW1",   "LL_ML0",   "LL_ML1",     "LL_ML2",
          "LL_ML3",    "LL_ML5",     "LL_LS0T",  "LL_LS2Z",  "LL_I0",    "LL_I1",      "LL_I2",
          "LL_I3",     "LL_I4",      "LL_I5",    "LL_I6",    "LL_I7"})
        EXPECT_NE(display.text(field), "<unset>") << field;
    EXPECT_EQ(display.text("LL_ML3"), "ABCU1234567");
}

} // namespace
