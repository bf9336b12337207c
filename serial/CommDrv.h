// Serial port component: opens one numbered port, polls it from a timer on the
// owner's thread, cuts the received bytes into packets ending with EndByte and
// hands each packet to OnReceiveData. Writes are synchronous.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum TPortBaudRate {
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200
};
enum TPortStopBits { sb1BITS, sb1HALFBITS, sb2BITS };
enum TPortParity { ptNONE, ptODD, ptEVEN, ptMARK, ptSPACE };
enum TPortHwHandshaking { hhNONE, hhRTSCTS };
enum TPortSwHandshaking { shNONE, shXONXOFF };

// Bits per second of a rate code; 9600 for a code outside the table.
int BaudRateValue(TPortBaudRate Rate);
// The rate for a number of bits per second, if it is one of the rates above.
std::optional<TPortBaudRate> BaudRateFromValue(int BitsPerSecond);

// What the line-settings step hands to the platform.
struct TPortLineSettings {
    int BitRate = 9600;
    int DataBits = 8; // 5..8
    TPortParity Parity = ptNONE;
    TPortStopBits StopBits = sb1BITS;
    TPortHwHandshaking HwHandshaking = hhNONE;
    TPortSwHandshaking SwHandshaking = shNONE;
    int XonLimit = 512;
    int XoffLimit = 1;
    char XonChar = 0x11;
    char XoffChar = 0x13;
    bool operator==(const TPortLineSettings&) const = default;
};

struct TPortTimeouts {
    int ReadIntervalMs = 1;
    int ReadTotalMultiplierMs = 0;
    int ReadTotalConstantMs = 1;
    int WriteTotalMultiplierMs = 0;
    int WriteTotalConstantMs = 0; // 0: no write time-out
};

// The operations the component needs from the system. One implementation per
// platform, plus a scripted one for tests.
class TCommPlatform {
  public:
    virtual ~TCommPlatform();

    // Opens the device; 0 on success, else an errno value.
    virtual int Open(const QString& Path) = 0;
    virtual void ApplyLineSettings(const TPortLineSettings& Settings) = 0;
    virtual void SetQueueSizes(int InSize, int OutSize) = 0;
    virtual void SetTimeouts(const TPortTimeouts& Timeouts) = 0;
    // Bytes read (0 when nothing has arrived), or -1 on failure.
    virtual qint64 Read(char* Buffer, qint64 MaxSize) = 0;
    // Bytes written, or -1 on failure (also when the port is not open).
    virtual qint64 Write(const char* Data, qint64 Size) = 0;
    virtual void Close() = 0;
    // True from a successful Open to Close, also while the device is lost.
    virtual bool IsOpen() const = 0;
    // Runs at the start of every poll tick. Returns true when the stream was
    // re-established after the device had been lost: buffered bytes from before
    // belong to a broken stream.
    virtual bool Tick() { return false; }

    // Periodic tick on the calling thread; the default uses a QTimer.
    virtual void StartTimer(int PeriodMs, std::function<void()> OnTick);
    virtual void StopTimer();

  private:
    std::unique_ptr<QTimer> Timer;
};

// Why an open failed, for a tooltip next to the port.
struct TPortOpenError {
    int Code = 0; // errno value; 0 when the last open did not fail
    QString Path;
    QString Text; // the system's text for Code
    QString Hint; // what the user can do about it, empty when nothing specific
    QString ToolTip() const;
};
TPortOpenError DescribePortOpenError(int Code, const QString& Path);

class TCommPortDriver;
using TPortReceiveDataEvent = std::function<void(TCommPortDriver* Sender, const char* DataPtr, int DataSize)>;
// Device path for a port number.
using TPortPathResolver = std::function<QString(int Port)>;

// "/dev/ttyS<n-1>": port 1 is the first on-board UART.
QString DefaultPortPath(int Port);

class TCommPortDriver : public QObject {
  public:
    // Without a platform the POSIX one is used.
    explicit TCommPortDriver(QObject* Owner = nullptr, std::unique_ptr<TCommPlatform> Platform = nullptr);
    ~TCommPortDriver() override;

    quint8 Port() const { return FPort; }
    void SetPort(quint8 Value);
    TPortBaudRate PortSpeed() const { return FSpeed; }
    void SetPortSpeed(TPortBaudRate Value);
    quint8 PortDataBits() const { return FDataBits; }
    void SetPortDataBits(quint8 Value);
    TPortStopBits PortStopBits() const { return FStopBits; }
    void SetPortStopBits(TPortStopBits Value);
    TPortParity PortParity() const { return FParity; }
    void SetPortParity(TPortParity Value);
    TPortHwHandshaking PortHwHandshaking() const { return FHw; }
    void SetPortHwHandshaking(TPortHwHandshaking Value);
    TPortSwHandshaking PortSwHandshaking() const { return FSw; }
    void SetPortSwHandshaking(TPortSwHandshaking Value);
    quint16 PortInBufSize() const { return FInBufSize; }
    void SetPortInBufSize(quint16 Value);
    quint16 PortOutBufSize() const { return FOutBufSize; }
    void SetPortOutBufSize(quint16 Value);
    quint16 PortPollingDelay() const { return FPollingDelay; }
    void SetPortPollingDelay(quint16 Value);
    qint32 EndByte() const { return FEndByte; }
    void SetEndByte(qint32 Value);

    TPortReceiveDataEvent OnReceiveData;

    bool Connect();
    void Disconnect();
    bool Connected() const;
    bool SendData(const char* DataPtr, qint32 DataSize);
    bool SendString(const QByteArray& Text);

    // One timer tick; public so that an owner or a test can drive it.
    void Poll();

    void SetPortPathResolver(TPortPathResolver Resolver);
    // The device path that Connect opens for the current Port.
    QString PortPath() const;
    // Reason of the last failed Connect; Code 0 after a successful one or Disconnect.
    const TPortOpenError& LastOpenError() const { return FOpenError; }
    // Bytes of the unfinished packet waiting for its end byte.
    int PendingBytes() const { return FFill; }
    TPortLineSettings LineSettings() const;

  private:
    void ApplySettings();
    void ReapplyIfOpen();
    void StartPollTimer();
    void DeliverPackets();
    bool Deliver(const char* Data, int Size);

    std::unique_ptr<TCommPlatform> FPlatform;
    TPortPathResolver FResolver;
    quint8 FPort = 2;
    TPortBaudRate FSpeed = br9600;
    quint8 FDataBits = 8;
    TPortStopBits FStopBits = sb1BITS;
    TPortParity FParity = ptNONE;
    TPortHwHandshaking FHw = hhNONE;
    TPortSwHandshaking FSw = shNONE;
    quint16 FInBufSize = 2048;
    quint16 FOutBufSize = 2048;
    quint16 FPollingDelay = 0;
    qint32 FEndByte = -1;
    std::vector<char> FBuffer;
    int FFill = 0;
    TPortOpenError FOpenError;
    // Guards against a tick re-entering itself and notices, after each event,
    // whether the handler replaced the buffer.
    bool FInPoll = false;
    unsigned FBufferGeneration = 0;
    bool FRescan = false;
};
