#include "ReplayLog.h"

namespace {

int Digits(const QByteArray& L, int Pos, int Count) {
    int Value = 0;
    for (int I = Pos; I < Pos + Count; ++I) {
        if (L[I] < '0' || L[I] > '9') return -1;
        Value = Value * 10 + (L[I] - '0');
    }
    return Value;
}

// Milliseconds since midnight of an "HH:MM:SS.mmm  " prefix, or -1.
int Stamp(const QByteArray& L) {
    if (L.size() < 14 || L[2] != ':' || L[5] != ':' || L[8] != '.' || L[12] != ' ' || L[13] != ' ') return -1;
    const int H = Digits(L, 0, 2), M = Digits(L, 3, 2), S = Digits(L, 6, 2), Ms = Digits(L, 9, 3);
    if (H < 0 || H > 23 || M < 0 || M > 59 || S < 0 || S > 59 || Ms < 0) return -1;
    return ((H * 60 + M) * 60 + S) * 1000 + Ms;
}

} // namespace

QList<TReplayLine> ParseReplayLog(const QByteArray& File) {
    constexpr int Day = 24 * 3600 * 1000;
    QList<TReplayLine> Lines;
    int Previous = -1;
    for (QByteArray L : File.split('\n')) {
        if (L.endsWith('\r')) L.chop(1);
        const int At = Stamp(L);
        if (At < 0) continue;
        const int Delay = Previous < 0 ? 0 : (At - Previous + Day) % Day;
        Previous = At;
        Lines.append({Delay, L.mid(14) + "\r\n"});
    }
    return Lines;
}
