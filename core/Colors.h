#pragma once
// The five value colours and the window's light green, as 0xAARRGGBB (the same layout as
// the toolkit's colour values), and the contrast rules that keep text on them readable.

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace korvel {

using Rgb = quint32;

inline constexpr Rgb kBlack = 0xFF000000;
inline constexpr Rgb kOlive = 0xFF808000;
inline constexpr Rgb kRed = 0xFFFF0000;
inline constexpr Rgb kGreen = 0xFF008000;
inline constexpr Rgb kGray = 0xFF808080;

// RGB(192, 220, 192): section titles, the port strip, the bottom strip, calibration cells.
inline constexpr Rgb kThemeGreen = 0xFFC0DCC0;
// The page's own surfaces: white, and the light grey of the second and fourth column
// and of the value edits.
inline constexpr Rgb kWhite = 0xFFFFFFFF;
inline constexpr Rgb kLightGrey = 0xFFEEEEEE;
// The face of buttons on those surfaces.
inline constexpr Rgb kButtonFace = 0xFFF0F0F0;

// What normal-size text needs against its background (WCAG 2 level AA).
inline constexpr double kMinTextContrast = 4.5;

// Relative luminance of a colour (WCAG 2), 0 for black to 1 for white.
inline double relativeLuminance(Rgb c) {
    auto channel = [](unsigned v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((c >> 16) & 0xFF) + 0.7152 * channel((c >> 8) & 0xFF) +
           0.0722 * channel(c & 0xFF);
}

// Contrast ratio of two colours, 1 (the same) to 21 (black on white).
inline double contrastRatio(Rgb a, Rgb b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour as text on a light background: itself when it reads there, else the same hue
// darkened just enough that it does (red stays red, grey stays grey).
inline Rgb readableOn(Rgb color, Rgb background, double minContrast = kMinTextContrast) {
    if (contrastRatio(color, background) >= minContrast) return color;
    const unsigned r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    for (int percent = 99; percent >= 0; --percent) {
        const auto scale = [percent](unsigned v) { return (v * unsigned(percent) + 50) / 100; };
        const Rgb darker = 0xFF000000 | (scale(r) << 16) | (scale(g) << 8) | scale(b);
        if (contrastRatio(darker, background) >= minContrast) return darker;
    }
    return kBlack;
}

} // namespace korvel
