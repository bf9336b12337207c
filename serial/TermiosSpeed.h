#pragma once
// The termios speed constant of a bit rate, for the serial component and the simulator.

#include <termios.h>

namespace korvel {

// B0 for a rate without a constant of its own (14400, 56000 are set another way).
constexpr speed_t termiosSpeed(int bitRate) {
    struct Rate {
        int bitsPerSecond;
        speed_t speed;
    };
    constexpr Rate rates[] = {{110, B110},     {300, B300},     {600, B600},      {1200, B1200},
                              {2400, B2400},   {4800, B4800},   {9600, B9600},    {19200, B19200},
                              {38400, B38400}, {57600, B57600}, {115200, B115200}};
    for (const Rate& r : rates)
        if (r.bitsPerSecond == bitRate) return r.speed;
    return B0;
}

} // namespace korvel
