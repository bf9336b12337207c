// Satellite fix and record memory lines.

#include "decoder/Families.h"

#include <cmath>

namespace korvel {

namespace {

// Records the tracker's memory holds.
constexpr qint64 kMemoryRecords = 6592;

void showText(Decoder& d, std::string_view field, char delimiter) {
    d.setV(field, takeText(d, delimiter), clBlack);
}

Rgb satelliteColor(qint32 n) {
    if (n >= 0 && n <= 4) return clRed;
    if (n >= 5 && n <= 8) return clOlive;
    return clBlack;
}

// h is HDOP times ten.
Rgb hdopColor(qint32 h) {
    return h > 30 ? clRed : h > 20 ? clOlive : clBlack;
}

// Nearest integer, a half going to the even neighbour; independent of the FPU rounding mode.
qint64 roundHalfEven(double x) {
    const double below = std::floor(x);
    const double rest = x - below;
    const auto whole = static_cast<qint64>(below);
    if (rest > 0.5) return whole + 1;
    if (rest < 0.5) return whole;
    return whole % 2 == 0 ? whole : whole + 1;
}

} // namespace

bool decodeGK(Decoder& d) {
    showText(d, "LL_GK0", ';');
    showText(d, "LL_GK1", '\r');
    return true;
}

bool decodeGP(Decoder& d) {
    showText(d, "LL_RMC", ';');
    showText(d, "LL_GCA", '\r');
    return true;
}

bool decodeGS(Decoder& d) {
    const qint32 satellites = takeInt(d, ';');
    d.setV("LL_GS0", QString::number(satellites), satelliteColor(satellites));
    showText(d, "LL_GS1", ';');
    showText(d, "LL_GS2", ';');
    const qint32 hdop = takeInt(d, ';');
    d.setV("LL_GS3", formatFixed(hdop / 10.0, 1), hdopColor(hdop));
    showText(d, "LL_GS4", '\r');
    return true;
}

bool decodeRW(Decoder& d) {
    const qint32 read = takeInt(d, ';');
    const qint32 written = takeInt(d, '\r');
    d.setV("LL_RW0", QString::number(read), clBlack);
    d.setV("LL_RW1", QString::number(written), clBlack);
    // 64-bit: counters far apart must not overflow the difference times 100.
    const qint64 waiting = (qint64(written) - read) * 100;
    const qint64 percent = roundHalfEven(double(waiting) / double(kMemoryRecords));
    d.setV("LL_RWRES", QString::number(percent) + QStringLiteral(" %"), clBlack);
    return true;
}

} // namespace korvel
