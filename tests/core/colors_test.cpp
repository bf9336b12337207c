// The contrast rules behind the fixed colours of the window.

#include "core/Colors.h"

#include <gtest/gtest.h>

using namespace korvel;

TEST(Contrast, RatiosOfKnownPairs) {
    struct Case {
        Rgb a, b;
        double ratio;
    };
    const Case cases[] =
        {
            {kBlack, kWhite, 21.0},      {kWhite, kBlack, 21.0}, {kGray, kWhite, 3.95},
            {kRed, kWhite, 4.00},        {kWhite, kWhite, 1.0},  {kGreen, kLightGrey, 4.42},
            {kWhite, kThemeGreen, 1.47}, // a dark theme's white text on the title green
        };
    for (const Case& c : cases)
        EXPECT_NEAR(contrastRatio(c.a, c.b), c.ratio, 0.01) << std::hex << c.a << " on " << c.b;
}

TEST(Contrast, ReadableShadeKeepsTheHueAndReachesTheMinimum) {
    for (Rgb background : {kWhite, kLightGrey, kThemeGreen}) {
        for (Rgb color : {kBlack, kOlive, kRed, kGreen, kGray, Rgb(0xFFD06000)}) {
            const Rgb shown = readableOn(color, background);
            SCOPED_TRACE(testing::Message() << std::hex << color << " on " << background << " -> " << shown);
            EXPECT_GE(contrastRatio(shown, background), kMinTextContrast);
            if (contrastRatio(color, background) >= kMinTextContrast) {
                EXPECT_EQ(shown, color);
            }
            // Darkened, not replaced: each channel keeps its share of the colour.
            const auto channel = [](Rgb c, int shift) { return int((c >> shift) & 0xFF); };
            for (int shift : {16, 8, 0}) {
                EXPECT_LE(channel(shown, shift), channel(color, shift));
                if (channel(color, shift) == 0) {
                    EXPECT_EQ(channel(shown, shift), 0);
                }
            }
            // No darker than it needs.
            if (shown != color) {
                EXPECT_LT(contrastRatio(shown, background), kMinTextContrast + 0.5);
            }
        }
    }
}
