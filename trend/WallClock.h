#pragma once
// The time values are stamped with while they arrive live.

#include <QtGlobal>

namespace korvel {

// Milliseconds since the epoch from the system's coarse clock: read for every received
// block, it costs a few nanoseconds instead of a precise clock's tens, and is as fine as
// the port's reads are (a slow stream is read in batches 25 ms apart).
qint64 wallClockMs();

} // namespace korvel
