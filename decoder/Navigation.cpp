// Satellite fix and record memory lines.

#include "decoder/Families.h"

#include <cmath>

namespace korvel {

namespace {

// Records the tracker's memory holds.
constexpr qint64 kMemoryRecords = 6592;

void showText(Decoder& d, std::string_view field, char delimiter) {
    d.setValue(field, takeText(d, delimiter), kBlack);
}

Rgb satelliteColor(qint32 n) {
    if (n >= 0 && n <= 4) return kRed;
    if (n >= 5 && n <= 8) return kOlive;
    return kBlack;
}

// h is HDOP times ten.
Rgb hdopColor(qint32 h) {
    return h > 30 ? kRed : h > 20 ? kOlive : kBlack;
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
    d.setValue("LL_GS0", QString::number(satellites), satelliteColor(satellites));
    showText(d, "LL_GS1", ';');
    showText(d, "LL_GS2", ';');
    const qint32 hdop = takeInt(d, ';');
    d.setValue("LL_GS3", formatFixed(hdop / 10.0, 1), hdopColor(hdop));
    showText(d, "LL_GS4", '\r');
    return true;
}

bool decodeRW(Decoder& d) {
    const qint32 read = takeInt(d, ';');
    const qint32 written = takeInt(d, '\r');
    d.setValue("LL_RW0", QString::number(read), kBlack);
    d.setValue("LL_RW1", QString::number(written), kBlack);
    // 64-bit: counters far apart must not overflow the difference times 100.
    const qint64 waiting = (qint64(written) - read) * 100;
    const qint64 percent = roundHalfEven(double(waiting) / double(kMemoryRecords));
    d.setValue("LL_RWRES", QString::number(percent) + QStringLiteral(" %"), kBlack);
    return true;
}

} // namespace korvel
