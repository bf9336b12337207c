// Serial port component: opens one numbered port, reads it on the owner's
// thread whenever the platform reports bytes, cuts them into packets ending with
// the end byte and emits each packet (dataReceived). Writes never wait on the port: each
// is queued and goes whole or not at all (queueWrite).
#pragma once

#include "core/Limits.h"
#include "serial/DeviceIdentity.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace korvel {

enum class BaudRate {
    Bps110,
    Bps300,
    Bps600,
    Bps1200,
    Bps2400,
    Bps4800,
    Bps9600,
    Bps14400,
    Bps19200,
    Bps38400,
    Bps56000,
    Bps57600,
    Bps115200
};
enum class StopBits { One, OneAndHalf, Two };
enum class Parity { None, Odd, Even, Mark, Space };
enum class HwHandshaking { None, RtsCts };
enum class SwHandshaking { None, XonXoff };

// Bits per second of a rate code; 9600 for a code outside the table.
int baudRateValue(BaudRate rate);
// The rate for a number of bits per second, if it is one of the rates above.
std::optional<BaudRate> baudRateFromValue(int bitsPerSecond);

// What the line-settings step hands to the platform.
struct LineSettings {
    int bitRate = 9600;
    int dataBits = 8; // 5..8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    HwHandshaking hwHandshaking = HwHandshaking::None;
    SwHandshaking swHandshaking = SwHandshaking::None;
    char xonChar = 0x11;
    char xoffChar = 0x13;
    bool operator==(const LineSettings&) const = default;
};

// Where a write is on its way to the port.
enum class WriteStage {
    Waiting, // queued, not begun: nothing of it has gone yet
    Sending, // begun: its first bytes went; the rest follows however long the port takes
    Sent,    // every byte went
    NotSent, // never begun: the port did not take it in time, or closed first; nothing went
    Cut,     // begun, but the port closed or its device went away before the rest went
};

// What a port takes now.
struct WriteSpace {
    bool writable = true;    // it takes at least one byte
    qint64 room = -1;        // bytes it takes without a short write; -1 when it cannot tell
    bool queueEmpty = false; // its own output queue is empty (known only where room is)
};

// The operations the component needs from the system. One implementation per
// platform, plus a scripted one for tests.
class CommPlatform {
  public:
    virtual ~CommPlatform();

    // Opens the device; 0 on success, else an errno value.
    virtual int open(const QString& path) = 0;
    virtual void applyLineSettings(const LineSettings& settings) = 0;
    // Bytes read (0 when nothing has arrived), or -1 on failure.
    virtual qint64 read(char* buffer, qint64 maxSize) = 0;
    // Bytes taken now, without waiting (0 when the port is full), or -1 on failure (also
    // when the port is not open).
    virtual qint64 write(const char* data, qint64 size) = 0;
    // What the port takes now. This default, for a platform that cannot tell: writable,
    // room unknown.
    virtual WriteSpace writeSpace() { return {}; }
    // Calls onWritable once, on the calling thread, when the port may take bytes again
    // (until cancelWaitWritable). This default, for a platform that cannot tell, calls it
    // after 10 ms.
    virtual void waitWritable(std::function<void()> onWritable);
    virtual void cancelWaitWritable();
    // Waits on the calling thread, up to timeoutMs, until the port may take bytes; false when
    // it did not become writable in time. This default, for a platform that cannot tell, sleeps
    // up to 10 ms.
    virtual bool awaitWritable(int timeoutMs);
    virtual void close() = 0;
    // True from a successful Open to Close, also while the device is lost.
    virtual bool isOpen() const = 0;
    // Runs at the start of every poll. Returns true when the stream was
    // re-established after the device had been lost: buffered bytes from before
    // belong to a broken stream.
    virtual bool tick() { return false; }
    // True while the port is open but its device has gone away (a read or write
    // saw the hang-up); the platform does not reopen it by itself unless
    // reconnectsByItself (then it calls onReady when the link is back or the reason changed).
    virtual bool deviceLost() const { return false; }
    // What the loss was: an errno value, or 0 for a plain hang-up.
    virtual int lossError() const { return 0; }
    // A network port: it connects again by itself while lost, whatever is at the far end.
    virtual bool reconnectsByItself() const { return false; }
    // Opens the lost device again at path (the device may have come back at
    // another node), with the line settings and watching it had. 0 on success,
    // else an errno value; the port stays lost on failure.
    virtual int reopen(const QString& path);

    // Calls onReady on the calling thread whenever a read may find bytes or
    // notice a lost device, until stopWatching. A platform that can wait on its
    // device signals only then; this default, for one that cannot, calls it
    // every periodMs from a QTimer.
    virtual void startWatching(int periodMs, std::function<void()> onReady);
    virtual void stopWatching();

  private:
    std::unique_ptr<QTimer> timer;
    std::unique_ptr<QTimer> writeTimer;
    std::function<void()> onWritable_;
};

// Why an open failed, for a tooltip next to the port.
struct PortOpenError {
    int code = 0; // errno value; 0 when the last open did not fail
    QString path;
    QString text; // the system's text for the code
    QString hint; // what the user can do about it, empty when nothing specific
    QString toolTip() const;
};
PortOpenError describePortOpenError(int code, const QString& path);

// Device path for a port number.
using PortPathResolver = std::function<QString(int port)>;

// "/dev/ttyS<n-1>": port 1 is the first on-board UART.
QString defaultPortPath(int port);

// Why a link was lost, for the user: "устройство отключено", or the system's text.
QString describeLoss(int error);

class SerialPort : public QObject {
    Q_OBJECT
  public:
    // Without a platform the one the path needs is used: the network one for "tcp://" and
    // "rfc2217://" addresses, else the POSIX one.
    explicit SerialPort(QObject* owner = nullptr, std::unique_ptr<CommPlatform> platform = nullptr);
    ~SerialPort() override;

    quint8 port() const { return port_; }
    void setPort(quint8 value);
    BaudRate portSpeed() const { return speed_; }
    void setPortSpeed(BaudRate value);
    quint8 portDataBits() const { return dataBits_; }
    void setPortDataBits(quint8 value);
    StopBits portStopBits() const { return stopBits_; }
    void setPortStopBits(StopBits value);
    Parity portParity() const { return parity_; }
    void setPortParity(Parity value);
    HwHandshaking portHwHandshaking() const { return hw_; }
    void setPortHwHandshaking(HwHandshaking value);
    SwHandshaking portSwHandshaking() const { return sw_; }
    void setPortSwHandshaking(SwHandshaking value);
    quint16 portInBufSize() const { return inBufSize_; }
    void setPortInBufSize(quint16 value);
    quint16 portPollingDelay() const { return pollingDelay_; }
    void setPortPollingDelay(quint16 value);
    qint32 endByte() const { return endByte_; }
    void setEndByte(qint32 value);

    bool connectPort();
    // Closes the port. A begun write is finished first, waiting on the port for at most
    // finishOnCloseMs (the caller's thread waits, so the bound is short); writes not begun
    // are dropped unwritten (NotSent, ECANCELED).
    void disconnectPort();
    static constexpr int finishOnCloseMs = 3000;
    bool isConnected() const;
    // Queues the bytes as one write (see queueWrite); true unless refused at once (the port
    // closed or lost, a negative size). An empty block writes nothing.
    bool sendData(const char* data, qint32 size);
    bool sendString(const QByteArray& text);

    // One write on its way: its id (0 when refused at once) and where it stands.
    struct WriteTicket {
        quint64 id = 0;
        WriteStage stage = WriteStage::NotSent;
        int error = 0; // errno value when not sent or cut: ETIMEDOUT, ECANCELED (closed), ...
    };
    // Hands `bytes` over as one write, which goes whole or not at all: it begins only when
    // the port takes all of it (or, for a write longer than the port's buffer, when that
    // buffer is empty), after every write queued before it, and once begun it is finished
    // however long the port takes. One that cannot begin within beginTimeoutMs of being
    // queued is dropped unwritten (NotSent, ETIMEDOUT). Never waits on the port: the
    // ticket says where the write stands now, writeProgress reports each later stage.
    WriteTicket queueWrite(const QByteArray& bytes);
    static constexpr int beginTimeoutMs = 2000;
    // Writes queued and not yet through: waiting, or begun and being finished.
    int queuedWrites() const { return int(writes_.size()); }
    // The begun write being finished: bytes gone and its size (0, 0 when none).
    std::pair<qint64, qint64> writeInProgress() const;

    // One read and the delivery of every complete packet. The platform's
    // readiness signal runs it; public so that an owner or a test can drive it.
    void poll();

    void setPortPathResolver(PortPathResolver resolver);
    // The device path that connectPort() opens for the current port().
    QString portPath() const;
    // The path actually open (a returned device may sit at another node).
    const QString& openedPath() const { return openedPath_; }

    // The link: an open port whose device went away is lost until it is back.
    // A device whose identity is known is looked for once a second while lost
    // and reopened when it is at hand, wherever it now sits; any other (a
    // pseudo-terminal, an adapter without a serial number) waits for the user,
    // since what now holds its path may be another device.
    bool linkLost() const { return lost_; }
    QDateTime lostAt() const { return lostAt_; }
    QString lossReason() const { return describeLoss(lossError_); }
    // The port connects again by itself while lost (a network port).
    bool reconnectsByItself() const { return platform_->reconnectsByItself(); }
    // What was opened, as the identity lookup gave it at connectPort().
    const DeviceIdentity& deviceIdentity() const { return identity_; }
    bool reopensByItself() const { return identity_.isKnown(); }
    // The system's ports with their identities (normally PortRegistry::systemPorts).
    void setIdentityLookup(PortEnumerator lookup);
    // One look for the lost device; true when it is open again.
    bool lookForDevice();
    static constexpr int lookIntervalMs = 1000;
    // Reason of the last failed connectPort(); code 0 after a successful one or disconnectPort().
    const PortOpenError& lastOpenError() const { return openError_; }
    // Bytes of the unfinished packet waiting for its end byte.
    int pendingBytes() const { return fill_; }
    LineSettings lineSettings() const;

  signals:
    // One packet: the bytes up to and with the end byte (a full buffer without one goes out
    // whole), or in raw mode (end byte -1) what one read gave. The bytes live only during
    // the call: connect directly. While nothing is connected, received bytes are dropped.
    // A receiver may close the port, change the end byte or the buffer, or disconnect.
    void dataReceived(const char* data, int size);
    // The link was lost (lost true) or came back.
    void linkChanged(bool lost);
    // A queued write moved on: Sending, then Sent or Cut; or NotSent. The stage at
    // queueing is the ticket's, not signalled.
    void writeProgress(quint64 id, korvel::WriteStage stage, int error);

  protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

  private:
    // Whether dataReceived has a receiver; asked of Qt only after a connection changed, not
    // for every packet.
    bool hasReceiver();
    void applySettings();
    void reapplyIfOpen();
    void startWatching();
    // Runs a poll from the event loop, for packets already buffered.
    void schedulePoll();
    void deliverPackets();
    bool deliver(const char* data, int size);
    // Notices a loss the platform saw during a read or write.
    void noteLinkState();
    void setLost(bool lost);
    struct Progress {
        quint64 id;
        WriteStage stage;
        int error;
    };
    // Writes what the port takes now, in order, drops writes whose time to begin is up,
    // arranges the next try and reports what moved on.
    void pumpWrites();
    // The same without reporting: what moved on is added to `progress`; true when a write
    // failed (the link may be lost).
    bool pumpOnce(std::vector<Progress>& progress);
    void armWrites(bool waitForPort);
    // Ends every queued write: those not begun NotSent, a begun one Cut.
    void dropWrites(int error);
    // Finishes the begun head write before the port closes (see disconnectPort).
    void finishBegunWrite();
    void report(const std::vector<Progress>& progress);

    bool ownPlatform_ = false; // chosen here by the path's kind, not given (declared first)
    std::unique_ptr<CommPlatform> platform_;
    PortPathResolver resolver_;
    quint8 port_ = 2;
    BaudRate speed_ = BaudRate::Bps9600;
    quint8 dataBits_ = 8;
    StopBits stopBits_ = StopBits::One;
    Parity parity_ = Parity::None;
    HwHandshaking hw_ = HwHandshaking::None;
    SwHandshaking sw_ = SwHandshaking::None;
    quint16 inBufSize_ = kMaxPacketBytes;
    quint16 pollingDelay_ = 0;
    qint32 endByte_ = -1;
    std::vector<char> buffer_;
    int fill_ = 0;
    PortOpenError openError_;
    QString openedPath_;
    PortEnumerator lookup_;
    DeviceIdentity identity_;
    bool lost_ = false;
    QDateTime lostAt_;
    int lossError_ = 0;
    std::unique_ptr<QTimer> looker_; // runs only while a known device is lost
    struct QueuedWrite {
        quint64 id;
        QByteArray bytes;
        qint64 done = 0;    // bytes gone; more than 0: begun
        qint64 beginBy = 0; // steady-clock milliseconds by which it must begin
    };
    std::deque<QueuedWrite> writes_;
    quint64 nextWriteId_ = 1;
    bool inPump_ = false;
    std::unique_ptr<QTimer> writeTimer_; // the next time-out, or a retry for room
    // Guards against a tick re-entering itself and notices, after each event,
    // whether a receiver replaced the buffer.
    bool inPoll_ = false;
    unsigned bufferGeneration_ = 0;
    bool rescan_ = false;
    std::atomic<bool> receiversChanged_ = true; // a connection was made or broken since last asked
    bool hasReceiver_ = false;
};

} // namespace korvel
