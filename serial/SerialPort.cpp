#include "serial/SerialPort.h"

#include "serial/PosixComm.h"

#include <QMetaMethod>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvel {

int baudRateValue(BaudRate rate) {
    static constexpr int rates[] = {110,   300,   600,   1200,  2400,  4800,  9600,
                                    14400, 19200, 38400, 56000, 57600, 115200};
    const int index = static_cast<int>(rate);
    return index >= 0 && index < int(std::size(rates)) ? rates[index] : 9600;
}

std::optional<BaudRate> baudRateFromValue(int bitsPerSecond) {
    for (int i = int(BaudRate::Bps110); i <= int(BaudRate::Bps115200); ++i)
        if (baudRateValue(BaudRate(i)) == bitsPerSecond) return BaudRate(i);
    return std::nullopt;
}

CommPlatform::~CommPlatform() = default;

void CommPlatform::startWatching(int periodMs, std::function<void()> onReady) {
    timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(onReady));
    timer->start(periodMs);
}

void CommPlatform::stopWatching() {
    timer.reset();
}

int CommPlatform::reopen(const QString&) {
    return ENOTSUP;
}

QString describeLoss(int error) {
    switch (error) {
    case 0: // hang-up
    case EIO:
    case ENXIO:
    case ENODEV:
        return QStringLiteral("устройство отключено");
    default:
        return qt_error_string(error);
    }
}

QString PortOpenError::toolTip() const {
    if (code == 0) return {};
    QString tip = path.isEmpty() ? text : path + QStringLiteral(": ") + text;
    if (!hint.isEmpty()) tip += QLatin1Char('\n') + hint;
    return tip;
}

PortOpenError describePortOpenError(int code, const QString& path) {
    PortOpenError error;
    error.code = code;
    error.path = path;
    error.text = qt_error_string(code);
    switch (code) {
    case EACCES:
    case EPERM:
        error.hint = QStringLiteral("Нет прав на порт. Пользователь должен входить в группу dialout: "
                                    "sudo usermod -aG dialout $USER, затем войти в систему заново.");
        break;
    case EBUSY:
    case EWOULDBLOCK:
        error.hint = QStringLiteral("Порт занят другой программой.");
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        error.hint = QStringLiteral("Устройство не найдено: адаптер отключён или порт отсутствует.");
        break;
    case ENOTTY:
        error.hint = QStringLiteral("Это устройство не является последовательным портом.");
        break;
    default:
        break;
    }
    return error;
}

QString defaultPortPath(int port) {
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

SerialPort::SerialPort(QObject* owner, std::unique_ptr<CommPlatform> platform)
    : QObject(owner), platform_(platform ? std::move(platform) : std::make_unique<PosixCommPlatform>()),
      buffer_(inBufSize_) {}

SerialPort::~SerialPort() {
    disconnectPort();
}

void SerialPort::setPort(quint8 value) {
    if (isConnected()) return;
    port_ = std::clamp<quint8>(value, 1, 99);
}

void SerialPort::setPortSpeed(BaudRate value) {
    speed_ = value;
    reapplyIfOpen();
}

void SerialPort::setPortDataBits(quint8 value) {
    dataBits_ = std::clamp<quint8>(value, 5, 8);
    reapplyIfOpen();
}

void SerialPort::setPortStopBits(StopBits value) {
    stopBits_ = value;
    reapplyIfOpen();
}

void SerialPort::setPortParity(Parity value) {
    parity_ = value;
    reapplyIfOpen();
}

void SerialPort::setPortHwHandshaking(HwHandshaking value) {
    hw_ = value;
    reapplyIfOpen();
}

void SerialPort::setPortSwHandshaking(SwHandshaking value) {
    sw_ = value;
    reapplyIfOpen();
}

void SerialPort::setPortInBufSize(quint16 value) {
    // A zero-sized buffer could never take a byte and the stream would stall.
    inBufSize_ = std::max<quint16>(value, 1);
    buffer_.assign(inBufSize_, 0);
    buffer_.shrink_to_fit();
    fill_ = 0;
    ++bufferGeneration_;
    reapplyIfOpen();
}

void SerialPort::setPortPollingDelay(quint16 value) {
    if (value == pollingDelay_) return;
    if (!isConnected()) {
        pollingDelay_ = value;
        return;
    }
    platform_->stopWatching();
    pollingDelay_ = value;
    startWatching();
}

void SerialPort::setEndByte(qint32 value) {
    const qint32 clamped = value < 0 ? -1 : std::min(value, 255);
    if (clamped == endByte_) return;
    endByte_ = clamped;
    // Bytes already buffered are cut by the new end byte on the next poll,
    // even when no new byte arrives.
    rescan_ = fill_ > 0;
    if (rescan_ && !inPoll_) schedulePoll();
}

void SerialPort::schedulePoll() {
    if (isConnected())
        QMetaObject::invokeMethod(
            this, [this] { poll(); }, Qt::QueuedConnection);
}

LineSettings SerialPort::lineSettings() const {
    LineSettings settings;
    settings.bitRate = baudRateValue(speed_);
    settings.dataBits = dataBits_;
    settings.parity = parity_;
    settings.stopBits = stopBits_;
    settings.hwHandshaking = hw_;
    settings.swHandshaking = sw_;
    return settings;
}

void SerialPort::applySettings() {
    platform_->applyLineSettings(lineSettings());
}

void SerialPort::reapplyIfOpen() {
    if (isConnected()) applySettings();
}

void SerialPort::startWatching() {
    // The period matters only to a platform that cannot signal arriving bytes.
    platform_->startWatching(std::max<int>(pollingDelay_, 10), [this] { poll(); });
}

bool SerialPort::connectPort() {
    if (isConnected() && !lost_) return true;
    if (lost_) disconnectPort(); // the user's own choice: open whatever the path holds now
    const QString path = portPath();
    const int code = path.isEmpty() ? ENODEV : platform_->open(path);
    if (code != 0 || !platform_->isOpen()) {
        openError_ = describePortOpenError(code != 0 ? code : EIO, path);
        return false;
    }
    openError_ = {};
    openedPath_ = path;
    // Resolved now, while the device is surely the one the user chose.
    identity_ = lookup_ ? identityOf(path, lookup_()) : DeviceIdentity{};
    // Bytes left from an earlier connection cannot be completed by this one:
    // whatever followed them was lost while the port was closed.
    fill_ = 0;
    ++bufferGeneration_;
    applySettings();
    startWatching();
    return true;
}

void SerialPort::disconnectPort() {
    if (isConnected()) platform_->close();
    platform_->stopWatching();
    openError_ = {};
    lost_ = false;
    if (looker_) looker_->stop();
}

void SerialPort::setIdentityLookup(PortEnumerator lookup) {
    lookup_ = std::move(lookup);
}

void SerialPort::noteLinkState() {
    if (platform_->isOpen() && platform_->deviceLost() != lost_) setLost(!lost_);
}

void SerialPort::setLost(bool lost) {
    lost_ = lost;
    if (lost) {
        lostAt_ = QDateTime::currentDateTime();
        lossError_ = platform_->lossError();
        if (identity_.isKnown()) {
            if (!looker_) {
                looker_ = std::make_unique<QTimer>();
                // Whole seconds: shares its wake-up with the other slow timers of the program.
                looker_->setTimerType(Qt::VeryCoarseTimer);
                QObject::connect(looker_.get(), &QTimer::timeout, this, [this] { lookForDevice(); });
            }
            looker_->start(lookIntervalMs);
        }
    } else if (looker_) {
        looker_->stop();
    }
    emit linkChanged(lost);
}

bool SerialPort::lookForDevice() {
    if (!lost_) return isConnected();
    const QString path = locateDevice(identity_, lookup_);
    if (path.isEmpty() || platform_->reopen(path) != 0) return false;
    openedPath_ = path;
    // The torn line from before the loss is not glued to the new stream.
    fill_ = 0;
    ++bufferGeneration_;
    setLost(false);
    return true;
}

bool SerialPort::isConnected() const {
    return platform_->isOpen();
}

bool SerialPort::sendData(const char* data, qint32 size) {
    if (size < 0 || (size > 0 && !data)) return false;
    if (size == 0) return isConnected() && !lost_;
    const qint64 written = platform_->write(data, size);
    if (written != size) noteLinkState();
    return written == size;
}

bool SerialPort::sendString(const QByteArray& text) {
    return text.isEmpty() || sendData(text.constData(), text.size());
}

void SerialPort::setPortPathResolver(PortPathResolver resolver) {
    resolver_ = std::move(resolver);
}

QString SerialPort::portPath() const {
    return resolver_ ? resolver_(port_) : defaultPortPath(port_);
}

void SerialPort::poll() {
    if (inPoll_ || !isConnected()) return;
    inPoll_ = true;
    if (platform_->tick()) fill_ = 0;
    const qint64 room = qint64(buffer_.size()) - fill_;
    const qint64 count = room > 0 ? platform_->read(buffer_.data() + fill_, room) : 0;
    if (count < 0) noteLinkState();
    if ((count > 0 || rescan_) && hasReceiver()) {
        rescan_ = false;
        const int read = int(std::max<qint64>(count, 0));
        if (endByte_ < 0) {
            // Raw: one event per read. Bytes kept from packet mode go first so
            // the stream stays in order.
            const int size = fill_ + read;
            fill_ = 0;
            if (size > 0) deliver(buffer_.data(), size);
        } else {
            fill_ += read;
            deliverPackets();
        }
    }
    inPoll_ = false;
}

void SerialPort::connectNotify(const QMetaMethod&) {
    receiversChanged_ = true;
}

// Also runs while a receiver is being destroyed (with Qt's locks held, before its connection
// is gone): the receivers are counted again at the next packet.
void SerialPort::disconnectNotify(const QMetaMethod&) {
    receiversChanged_ = true;
}

bool SerialPort::hasReceiver() {
    if (receiversChanged_.load(std::memory_order_relaxed) && receiversChanged_.exchange(false)) {
        static const QMetaMethod received = QMetaMethod::fromSignal(&SerialPort::dataReceived);
        hasReceiver_ = isSignalConnected(received);
    }
    return hasReceiver_;
}

bool SerialPort::deliver(const char* data, int size) {
    const unsigned generation = bufferGeneration_;
    emit dataReceived(data, size);
    return generation == bufferGeneration_;
}

void SerialPort::deliverPackets() {
    int start = 0;
    // A receiver may close the port, disconnect or change the end byte; the end
    // byte is read afresh for every packet.
    while (endByte_ >= 0 && hasReceiver() && isConnected()) {
        char* base = buffer_.data() + start;
        const int avail = fill_ - start;
        const void* hit = avail > 0 ? std::memchr(base, endByte_, avail) : nullptr;
        int size = hit ? int(static_cast<const char*>(hit) - base) + 1 : 0;
        // A full buffer without an end byte goes out whole rather than stall.
        if (!hit && start == 0 && fill_ == int(buffer_.size())) size = fill_;
        if (size == 0) break;
        start += size;
        if (!deliver(base, size)) return; // a receiver emptied or replaced the buffer
    }
    if (start == 0) return;
    std::memmove(buffer_.data(), buffer_.data() + start, size_t(fill_ - start));
    fill_ -= start;
    // Packets left behind by a receiver that switched to raw mode follow on the next poll.
    rescan_ = fill_ > 0 && endByte_ < 0;
    if (rescan_) schedulePoll();
}

} // namespace korvel
