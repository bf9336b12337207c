#include "serial/SerialPort.h"

#include "serial/NetworkComm.h"
#include "serial/PosixComm.h"

#include <QMetaMethod>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace korvel {

namespace {

qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A port that has room but not enough for the next write is asked again after this long.
constexpr int kRoomRetryMs = 10;

} // namespace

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

void CommPlatform::waitWritable(std::function<void()> onWritable) {
    onWritable_ = std::move(onWritable);
    if (!writeTimer) {
        writeTimer = std::make_unique<QTimer>();
        writeTimer->setSingleShot(true);
        QObject::connect(writeTimer.get(), &QTimer::timeout, writeTimer.get(), [this] {
            if (onWritable_) std::exchange(onWritable_, nullptr)();
        });
    }
    writeTimer->start(10);
}

void CommPlatform::cancelWaitWritable() {
    if (writeTimer) writeTimer->stop();
    onWritable_ = nullptr;
}

bool CommPlatform::awaitWritable(int timeoutMs) {
    if (!isOpen()) return false;
    QThread::msleep(std::clamp(timeoutMs, 0, 10));
    return true;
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
    case EINPROGRESS:
        return QStringLiteral("идёт подключение");
    case ECONNREFUSED:
        return QStringLiteral("в подключении отказано");
    case ECONNRESET:
        return QStringLiteral("соединение сброшено");
    case ESHUTDOWN:
        return QStringLiteral("соединение закрыто другой стороной");
    case ETIMEDOUT:
        return QStringLiteral("нет ответа (время ожидания истекло)");
    case EHOSTUNREACH:
    case ENETUNREACH:
        return QStringLiteral("адрес недоступен");
    case EADDRNOTAVAIL:
        return QStringLiteral("адрес не найден");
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
    : QObject(owner), ownPlatform_(!platform),
      platform_(platform ? std::move(platform) : std::make_unique<PosixCommPlatform>()), buffer_(inBufSize_) {
}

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
    if (ownPlatform_ &&
        isNetworkPath(path) != (dynamic_cast<NetworkCommPlatform*>(platform_.get()) != nullptr)) {
        if (isNetworkPath(path))
            platform_ = std::make_unique<NetworkCommPlatform>();
        else
            platform_ = std::make_unique<PosixCommPlatform>();
    }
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
    noteLinkState(); // a network port is down until its connection is made
    return true;
}

void SerialPort::disconnectPort() {
    if (isConnected() && !lost_) finishBegunWrite();
    if (isConnected()) platform_->close();
    platform_->stopWatching();
    dropWrites(ECANCELED);
    openError_ = {};
    lost_ = false;
    if (looker_) looker_->stop();
}

void SerialPort::setIdentityLookup(PortEnumerator lookup) {
    lookup_ = std::move(lookup);
}

void SerialPort::noteLinkState() {
    if (!platform_->isOpen()) return;
    if (platform_->deviceLost() != lost_) {
        setLost(!lost_);
    } else if (lost_ && platform_->lossError() != lossError_) {
        // A port that reconnects by itself: the last try failed for another reason.
        lossError_ = platform_->lossError();
        emit linkChanged(true);
    }
}

void SerialPort::setLost(bool lost) {
    lost_ = lost;
    if (lost) {
        lostAt_ = QDateTime::currentDateTime();
        lossError_ = platform_->lossError();
        dropWrites(lossError_ != 0 ? lossError_ : ENODEV);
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
    return queueWrite(QByteArray(data, size)).stage != WriteStage::NotSent;
}

bool SerialPort::sendString(const QByteArray& text) {
    return text.isEmpty() || sendData(text.constData(), qint32(text.size()));
}

SerialPort::WriteTicket SerialPort::queueWrite(const QByteArray& bytes) {
    if (!isConnected()) return {0, WriteStage::NotSent, ENOTCONN};
    if (lost_) return {0, WriteStage::NotSent, lossError_ != 0 ? lossError_ : ENODEV};
    const quint64 id = nextWriteId_++;
    if (bytes.isEmpty()) return {id, WriteStage::Sent, 0};
    writes_.push_back({id, bytes, 0, nowMs() + beginTimeoutMs});
    WriteTicket ticket{id, WriteStage::Waiting, 0};
    // Behind other writes it waits its turn; alone it is tried at once.
    if (inPump_) return ticket; // the pump under way arms for it
    if (writes_.size() > 1) {
        // Its time to begin runs from now even if the port never signals again.
        armWrites(true);
        return ticket;
    }
    std::vector<Progress> progress;
    const bool failed = pumpOnce(progress);
    for (auto it = progress.begin(); it != progress.end();) {
        if (it->id != id) {
            ++it;
            continue;
        }
        ticket.stage = it->stage;
        ticket.error = it->error;
        it = progress.erase(it);
    }
    report(progress);
    if (failed) noteLinkState();
    return ticket;
}

std::pair<qint64, qint64> SerialPort::writeInProgress() const {
    if (writes_.empty() || writes_.front().done == 0) return {0, 0};
    return {writes_.front().done, writes_.front().bytes.size()};
}

void SerialPort::pumpWrites() {
    if (inPump_) return;
    std::vector<Progress> progress;
    const bool failed = pumpOnce(progress);
    report(progress);
    if (failed) noteLinkState();
}

bool SerialPort::pumpOnce(std::vector<Progress>& progress) {
    inPump_ = true;
    bool waitForPort = false; // the port takes nothing now
    bool failed = false;
    const qint64 now = nowMs();
    while (!writes_.empty() && isConnected()) {
        QueuedWrite& head = writes_.front();
        const qint64 size = head.bytes.size();
        if (head.done == 0) {
            if (now >= head.beginBy) {
                progress.push_back({head.id, WriteStage::NotSent, ETIMEDOUT});
                writes_.pop_front();
                continue;
            }
            // Begun only when the whole of it fits, so that a port that stops taking
            // bytes holds either all of a write or nothing of it.
            const WriteSpace space = platform_->writeSpace();
            if (!space.writable) {
                waitForPort = true;
                break;
            }
            if (space.room >= 0 && size > space.room && !space.queueEmpty) break;
        }
        errno = 0;
        const qint64 count = platform_->write(head.bytes.constData() + head.done, size - head.done);
        if (count < 0) {
            const int error = errno != 0 ? errno : EIO;
            progress.push_back({head.id, head.done > 0 ? WriteStage::Cut : WriteStage::NotSent, error});
            writes_.pop_front();
            failed = true;
            break;
        }
        if (count > 0 && head.done == 0 && count < size)
            progress.push_back({head.id, WriteStage::Sending, 0});
        head.done += count;
        if (head.done == size) {
            progress.push_back({head.id, WriteStage::Sent, 0});
            writes_.pop_front();
            continue;
        }
        waitForPort = true; // it took part: full for now
        break;
    }
    // Writes behind the head whose time to begin is up (their times follow the queue's order).
    while (writes_.size() > 1 && writes_[1].done == 0 && now >= writes_[1].beginBy) {
        progress.push_back({writes_[1].id, WriteStage::NotSent, ETIMEDOUT});
        writes_.erase(writes_.begin() + 1);
    }
    inPump_ = false;
    armWrites(waitForPort);
    return failed;
}

void SerialPort::armWrites(bool waitForPort) {
    if (writes_.empty() || !isConnected()) {
        platform_->cancelWaitWritable();
        if (writeTimer_) writeTimer_->stop();
        return;
    }
    if (waitForPort)
        platform_->waitWritable([this] { pumpWrites(); });
    else
        platform_->cancelWaitWritable();
    // The first write not begun is dropped when its time is up, even if the port never
    // signals; one that waits for room is asked again shortly.
    qint64 wait = waitForPort ? -1 : kRoomRetryMs;
    for (const QueuedWrite& write : writes_) {
        if (write.done > 0) continue;
        const qint64 left = std::max<qint64>(write.beginBy - nowMs(), 0);
        wait = wait < 0 ? left : std::min(wait, left);
        break;
    }
    if (wait < 0) {
        if (writeTimer_) writeTimer_->stop();
        return;
    }
    if (!writeTimer_) {
        writeTimer_ = std::make_unique<QTimer>();
        writeTimer_->setSingleShot(true);
        QObject::connect(writeTimer_.get(), &QTimer::timeout, this, [this] { pumpWrites(); });
    }
    writeTimer_->start(int(wait));
}

void SerialPort::dropWrites(int error) {
    if (writes_.empty()) return;
    std::vector<Progress> progress;
    for (const QueuedWrite& write : writes_)
        progress.push_back({write.id, write.done > 0 ? WriteStage::Cut : WriteStage::NotSent, error});
    writes_.clear();
    platform_->cancelWaitWritable();
    if (writeTimer_) writeTimer_->stop();
    report(progress);
}

void SerialPort::finishBegunWrite() {
    if (writes_.empty() || writes_.front().done == 0) return;
    platform_->cancelWaitWritable();
    if (writeTimer_) writeTimer_->stop();
    QueuedWrite& head = writes_.front();
    const qint64 deadline = nowMs() + finishOnCloseMs;
    while (head.done < head.bytes.size()) {
        const qint64 left = deadline - nowMs();
        // Unfinished in time, or the device failed: reported cut when the queue is dropped.
        if (left <= 0 || !platform_->awaitWritable(int(left))) return;
        const qint64 count =
            platform_->write(head.bytes.constData() + head.done, head.bytes.size() - head.done);
        if (count < 0) return;
        head.done += count;
    }
    const Progress sent{head.id, WriteStage::Sent, 0};
    writes_.pop_front();
    report({sent});
}

void SerialPort::report(const std::vector<Progress>& progress) {
    for (const Progress& step : progress)
        emit writeProgress(step.id, step.stage, step.error);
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
    if (count < 0 || lost_) noteLinkState(); // lost, or back (a port that reconnects by itself)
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
