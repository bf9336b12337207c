#pragma once
// The five value colours and the window's light green, as 0xAARRGGBB (the same layout as
// the toolkit's colour values).

#include <QtGlobal>

namespace korvel {

using Rgb = quint32;

inline constexpr Rgb kBlack = 0xFF000000;
inline constexpr Rgb kOlive = 0xFF808000;
inline constexpr Rgb kRed = 0xFFFF0000;
inline constexpr Rgb kGreen = 0xFF008000;
inline constexpr Rgb kGray = 0xFF808080;

// RGB(192, 220, 192): section titles, the port strip, the bottom strip, calibration cells.
inline constexpr Rgb kThemeGreen = 0xFFC0DCC0;

} // namespace korvel
