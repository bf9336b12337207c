/*
 * Turns a stamped text log into lines with relative delays. Each line is checked by stamp, which
 * reads its number groups through digits, and only the difference to the last accepted stamp is
 * kept.
 */
#include "tools/sim/ReplayLog.h"

namespace korvel {

namespace {

int digits(const QByteArray& L, int pos, int count) {
    int Value = 0;
    for (int I = pos; I < pos + count; ++I) {
        if (L[I] < '0' || L[I] > '9') return -1;
        Value = Value * 10 + (L[I] - '0');
    }
    return Value;
}

// Milliseconds since midnight of an "HH:MM:SS.mmm  " prefix, or -1.
int stamp(const QByteArray& L) {
    // The length test comes first, since it makes the fixed indexes here and in digits valid.
    if (L.size() < 14 || L[2] != ':' || L[5] != ':' || L[8] != '.' || L[12] != ' ' || L[13] != ' ') return -1;
    const int H = digits(L, 0, 2), M = digits(L, 3, 2), S = digits(L, 6, 2), ms = digits(L, 9, 3);
    if (H < 0 || H > 23 || M < 0 || M > 59 || S < 0 || S > 59 || ms < 0) return -1;
    return ((H * 60 + M) * 60 + S) * 1000 + ms;
}

} // namespace

QList<ReplayLine> parseReplayLog(const QByteArray& file) {
    constexpr int day = 24 * 3600 * 1000;
    QList<ReplayLine> lines;
    int previous = -1;
    for (QByteArray L : file.split('\n')) {
        if (L.endsWith('\r')) L.chop(1);
        const int at = stamp(L);
        if (at < 0) continue;
        // Adding a day before the remainder handles midnight: 23:59:59.900 to 00:00:00.100 is 100
        // - 86399900 + 86400000 = 200 ms.
        const int delay = previous < 0 ? 0 : (at - previous + day) % day;
        previous = at;
        lines.append({delay, L.mid(14) + "\r\n"});
    }
    return lines;
}

} // namespace korvel
