// Kept apart from PosixComm.cpp: the kernel's termios2 header clashes with the
// C library's <termios.h>.
#if defined(__linux__)
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace korvel {
#endif

bool setCustomBitRate(int fd, int bitRate) {
#if defined(__linux__) && defined(BOTHER) && defined(TCGETS2)
    struct termios2 T {};
    if (::ioctl(fd, TCGETS2, &T) != 0) return false;
    T.c_cflag &= ~CBAUD;
    T.c_cflag |= BOTHER;
    T.c_cflag &= ~(CBAUD << IBSHIFT);
    T.c_cflag |= BOTHER << IBSHIFT;
    T.c_ispeed = static_cast<speed_t>(bitRate);
    T.c_ospeed = static_cast<speed_t>(bitRate);
    return ::ioctl(fd, TCSETS2, &T) == 0;
#else
    (void)fd;
    (void)bitRate;
    return false;
#endif
}

} // namespace korvel
