// Reads the output bit rate the kernel holds for a terminal, rates without a
// B-constant included; apart because the kernel header clashes with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

int kernelOutputBitRate(int fd) {
    struct termios2 T {};
    return ::ioctl(fd, TCGETS2, &T) == 0 ? int(T.c_ospeed) : -1;
}
