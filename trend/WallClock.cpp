/*
 * Reads the system's real-time clock, coarse where available.
 */
#include "trend/WallClock.h"

#include <ctime>

namespace korvel {

qint64 wallClockMs() {
    timespec t{};
#ifdef CLOCK_REALTIME_COARSE
    clock_gettime(CLOCK_REALTIME_COARSE, &t);
#else
    clock_gettime(CLOCK_REALTIME, &t);
#endif
    // Nanoseconds are truncated, not rounded: 1'999'999 adds 1 ms.
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

} // namespace korvel
