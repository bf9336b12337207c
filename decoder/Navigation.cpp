// Satellite fix and record memory lines.

#include "Families.h"

#include <cmath>

namespace korvel {

namespace {

// Records the tracker's memory holds.
constexpr qint64 kMemoryRecords = 6592;

void ShowText(TDecoder& d, std::string_view field, char delimiter) {
    d.SetV(field, TakeText(d, delimiter), clBlack);
}

QRgb SatelliteColor(qint32 n) {
    if (n >= 0 && n <= 4) return clRed;
    if (n >= 5 && n <= 8) return clOlive;
    return clBlack;
}

// h is HDOP times ten.
QRgb HdopColor(qint32 h) {
    return h > 30 ? clRed : h > 20 ? clOlive : clBlack;
}

// Nearest integer, a half going to the even neighbour; independent of the FPU rounding mode.
qint64 RoundHalfEven(double x) {
    const double below = std::floor(x);
    const double rest = x - below;
    const auto whole = static_cast<qint64>(below);
    if (rest > 0.5) return whole + 1;
    if (rest < 0.5) return whole;
    return whole % 2 == 0 ? whole : whole + 1;
}

} // namespace

bool DecodeGK(TDecoder& d) {
    ShowText(d, "LL_GK0", ';');
    ShowText(d, "LL_GK1", '\r');
    return true;
}

bool DecodeGP(TDecoder& d) {
    ShowText(d, "LL_RMC", ';');
    ShowText(d, "LL_GCA", '\r');
    return true;
}

bool DecodeGS(TDecoder& d) {
    const qint32 satellites = TakeInt(d, ';');
    d.SetV("LL_GS0", QString::number(satellites), SatelliteColor(satellites));
    ShowText(d, "LL_GS1", ';');
    ShowText(d, "LL_GS2", ';');
    const qint32 hdop = TakeInt(d, ';');
    d.SetV("LL_GS3", FormatFixed(hdop / 10.0, 1), HdopColor(hdop));
    ShowText(d, "LL_GS4", '\r');
    return true;
}

bool DecodeRW(TDecoder& d) {
    const qint32 read = TakeInt(d, ';');
    const qint32 written = TakeInt(d, '\r');
    d.SetV("LL_RW0", QString::number(read), clBlack);
    d.SetV("LL_RW1", QString::number(written), clBlack);
    // 64-bit: counters far apart must not overflow the difference times 100.
    const qint64 waiting = (qint64(written) - read) * 100;
    const qint64 percent = RoundHalfEven(double(waiting) / double(kMemoryRecords));
    d.SetV("LL_RWRES", QString::number(percent) + QStringLiteral(" %"), clBlack);
    return true;
}

} // namespace korvel
