#include "commands/PortCommandWriter.h"

#include "serial/SerialPort.h"

#include <cerrno>

namespace korvel {

bool PortCommandWriter::write(const QByteArray& bytes, QString* error) {
    const bool wasOpen = port_.isConnected();
    errno = 0;
    if (wasOpen && port_.sendString(bytes)) return true;
    const int code = errno;
    QString reason;
    // Commands go out only while the link is up: a port that is not open now, or whose
    // device is gone, lost its device under them (an unplugged adapter).
    if (!wasOpen || !port_.isConnected() || port_.linkLost())
        reason = QStringLiteral("устройство отключено");
    else if (code == 0 || code == EAGAIN)
        reason = QStringLiteral("порт не принял данные за отведённое время");
    else
        reason = qt_error_string(code);
    if (error) *error = reason;
    return false;
}

} // namespace korvel
