/*
 * Drives one serial port through a TCommPlatform, which does the system calls. Connect opens the
 * path for the port number, applies the line settings and starts a timer whose ticks run Poll.
 * Poll reads into FBuffer behind the FFill bytes already waiting, then delivers either everything
 * at once or packets cut at the end byte. Handlers run inside the tick and may change the driver,
 * so FBufferGeneration, FInPoll and FRescan keep the buffer's state consistent across those calls.
 * Setters for line settings take effect at once on an open port; the port number can change only
 * while it is closed.
 */
#include "CommDrv.h"

#include "PosixComm.h"

#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

// The enum value is the index into the table, so both lists must keep the same order: br9600 is 6
// and Rates[6] is 9600.
int BaudRateValue(TPortBaudRate Rate) {
    static constexpr int Rates[] = {110,   300,   600,   1200,  2400,  4800,  9600,
                                    14400, 19200, 38400, 56000, 57600, 115200};
    const int Index = static_cast<int>(Rate);
    return Index >= 0 && Index < int(std::size(Rates)) ? Rates[Index] : 9600;
}

// Searches through BaudRateValue rather than a second table, so the two directions cannot
// disagree.
std::optional<TPortBaudRate> BaudRateFromValue(int BitsPerSecond) {
    for (int I = br110; I <= br115200; ++I)
        if (BaudRateValue(TPortBaudRate(I)) == BitsPerSecond)
            return TPortBaudRate(I);
    return std::nullopt;
}

TCommPlatform::~TCommPlatform() = default;

// Assigning the new timer destroys the previous one, so at most one runs. The timer is also the
// connection's context, which ends the callback together with it.
void TCommPlatform::StartTimer(int PeriodMs, std::function<void()> OnTick) {
    Timer = std::make_unique<QTimer>();
    QObject::connect(Timer.get(), &QTimer::timeout, Timer.get(), std::move(OnTick));
    Timer->start(PeriodMs);
}

void TCommPlatform::StopTimer() {
    Timer.reset();
}

// The path and system text share the first line; the hint, if there is one, takes the second.
QString TPortOpenError::ToolTip() const {
    if (Code == 0) return {};
    QString Tip = Path.isEmpty() ? Text : Path + QStringLiteral(": ") + Text;
    if (!Hint.isEmpty()) Tip += QLatin1Char('\n') + Hint;
    return Tip;
}

TPortOpenError DescribePortOpenError(int Code, const QString& Path) {
    TPortOpenError Error;
    Error.Code = Code;
    Error.Path = Path;
    Error.Text = qt_error_string(Code);
    switch (Code) {
    case EACCES:
    case EPERM:
        Error.Hint = QStringLiteral("Нет прав на порт. Пользователь должен входить в группу dialout: "
                                    "sudo adduser $USER dialout, затем войти в систему заново.");
        break;
    case EBUSY:
    case EWOULDBLOCK:
        Error.Hint = QStringLiteral("Порт занят другой программой.");
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        Error.Hint = QStringLiteral("Устройство не найдено: адаптер отключён или порт отсутствует.");
        break;
    case ENOTTY:
        Error.Hint = QStringLiteral("Это устройство не является последовательным портом.");
        break;
    default:
        break;
    }
    return Error;
}

QString DefaultPortPath(int Port) {
    return QStringLiteral("/dev/ttyS%1").arg(Port - 1);
}

// FBuffer takes its size from FInBufSize, which works because the header declares FInBufSize first
// and members are initialised in that order.
TCommPortDriver::TCommPortDriver(QObject* Owner, std::unique_ptr<TCommPlatform> Platform)
    : QObject(Owner), FPlatform(Platform ? std::move(Platform) : std::make_unique<TPosixCommPlatform>()),
      FBuffer(FInBufSize) {}

// The timer's callback holds this, so it is stopped before the members go.
TCommPortDriver::~TCommPortDriver() {
    Disconnect();
}

// Ignored while connected, unlike the line settings. Otherwise the value is clamped: 0 becomes 1
// and 200 becomes 99.
void TCommPortDriver::SetPort(quint8 Value) {
    if (Connected()) return;
    FPort = std::clamp<quint8>(Value, 1, 99);
}

void TCommPortDriver::SetPortSpeed(TPortBaudRate Value) {
    FSpeed = Value;
    ReapplyIfOpen();
}

void TCommPortDriver::SetPortDataBits(quint8 Value) {
    FDataBits = std::clamp<quint8>(Value, 5, 8);
    ReapplyIfOpen();
}

void TCommPortDriver::SetPortStopBits(TPortStopBits Value) {
    FStopBits = Value;
    ReapplyIfOpen();
}

void TCommPortDriver::SetPortParity(TPortParity Value) {
    FParity = Value;
    ReapplyIfOpen();
}

void TCommPortDriver::SetPortHwHandshaking(TPortHwHandshaking Value) {
    FHw = Value;
    ReapplyIfOpen();
}

void TCommPortDriver::SetPortSwHandshaking(TPortSwHandshaking Value) {
    FSw = Value;
    ReapplyIfOpen();
}

// Drops the bytes waiting in the old buffer. A handler's DataPtr points into that buffer, so
// calling this from a handler makes the pointer stale; the new generation tells the delivery loop
// to stop using it as well.
void TCommPortDriver::SetPortInBufSize(quint16 Value) {
    // A zero-sized buffer could never take a byte and the stream would stall.
    FInBufSize = std::max<quint16>(Value, 1);
    FBuffer.assign(FInBufSize, 0);
    FBuffer.shrink_to_fit();
    FFill = 0;
    ++FBufferGeneration;
    ReapplyIfOpen();
}

void TCommPortDriver::SetPortOutBufSize(quint16 Value) {
    FOutBufSize = Value;
    ReapplyIfOpen();
}

// A running timer keeps its old period, so on an open port it is stopped and started again.
void TCommPortDriver::SetPortPollingDelay(quint16 Value) {
    if (Value == FPollingDelay) return;
    if (!Connected()) {
        FPollingDelay = Value;
        return;
    }
    FPlatform->StopTimer();
    FPollingDelay = Value;
    StartPollTimer();
}

// Any negative value means raw mode and is stored as -1; values above 255 become 255.
void TCommPortDriver::SetEndByte(qint32 Value) {
    const qint32 Clamped = Value < 0 ? -1 : std::min(Value, 255);
    if (Clamped == FEndByte) return;
    FEndByte = Clamped;
    // Bytes already buffered are cut by the new end byte on the next tick,
    // even when no new byte arrives.
    FRescan = FFill > 0;
}

TPortLineSettings TCommPortDriver::LineSettings() const {
    TPortLineSettings Settings;
    Settings.BitRate = BaudRateValue(FSpeed);
    Settings.DataBits = FDataBits;
    Settings.Parity = FParity;
    Settings.StopBits = FStopBits;
    Settings.HwHandshaking = FHw;
    Settings.SwHandshaking = FSw;
    // A quarter of the input buffer: the default 2048 gives 512. This is why a change of buffer
    // size reapplies the line settings.
    Settings.XonLimit = FInBufSize / 4;
    Settings.XoffLimit = 1;
    return Settings;
}

void TCommPortDriver::ApplySettings() {
    FPlatform->ApplyLineSettings(LineSettings());
    FPlatform->SetQueueSizes(FInBufSize, FOutBufSize);
}

void TCommPortDriver::ReapplyIfOpen() {
    if (Connected()) ApplySettings();
}

void TCommPortDriver::StartPollTimer() {
    // The period is never below 10 ms, so the default delay of 0 polls every 10 ms while the
    // property still reads 0.
    FPlatform->StartTimer(std::max<int>(FPollingDelay, 10), [this] { Poll(); });
}

// On an open port this succeeds without reopening or touching the buffer. An empty path is
// reported as ENODEV without asking the platform.
bool TCommPortDriver::Connect() {
    if (Connected()) return true;
    const QString Path = PortPath();
    const int Code = Path.isEmpty() ? ENODEV : FPlatform->Open(Path);
    // A platform that answers 0 but is not open counts as a failure too, reported as EIO.
    if (Code != 0 || !FPlatform->IsOpen()) {
        FOpenError = DescribePortOpenError(Code != 0 ? Code : EIO, Path);
        return false;
    }
    FOpenError = {};
    // Bytes left from an earlier connection cannot be completed by this one:
    // whatever followed them was lost while the port was closed.
    FFill = 0;
    // If a handler disconnects and reconnects during delivery, the changed generation stops the
    // packet loop from moving bytes of the earlier connection.
    ++FBufferGeneration;
    ApplySettings();
    FPlatform->SetTimeouts(TPortTimeouts{});
    StartPollTimer();
    return true;
}

// Waiting bytes stay counted in PendingBytes until the next Connect clears them. The last open
// error is forgotten even if the port was not open.
void TCommPortDriver::Disconnect() {
    if (Connected()) FPlatform->Close();
    FPlatform->StopTimer();
    FOpenError = {};
}

bool TCommPortDriver::Connected() const {
    return FPlatform->IsOpen();
}

// A partial write counts as failure, though some bytes may have gone out. With size 0 nothing is
// written and the answer only tells whether the port is open.
bool TCommPortDriver::SendData(const char* DataPtr, qint32 DataSize) {
    if (DataSize < 0 || (DataSize > 0 && !DataPtr)) return false;
    if (DataSize == 0) return Connected();
    return FPlatform->Write(DataPtr, DataSize) == DataSize;
}

// An empty text succeeds even on a closed port, where SendData with size 0 would answer false.
bool TCommPortDriver::SendString(const QByteArray& Text) {
    return Text.isEmpty() || SendData(Text.constData(), Text.size());
}

void TCommPortDriver::SetPortPathResolver(TPortPathResolver Resolver) {
    FResolver = std::move(Resolver);
}

QString TCommPortDriver::PortPath() const {
    return FResolver ? FResolver(FPort) : DefaultPortPath(FPort);
}

// A handler that runs an event loop can let the timer fire again; FInPoll makes that nested tick
// return before it touches the buffer.
void TCommPortDriver::Poll() {
    if (FInPoll || !Connected()) return;
    FInPoll = true;
    if (FPlatform->Tick()) FFill = 0;
    const qint64 Room = qint64(FBuffer.size()) - FFill;
    const qint64 Count = Room > 0 ? FPlatform->Read(FBuffer.data() + FFill, Room) : 0;
    // A failed read (-1) is treated as no bytes. FRescan lets a tick without new bytes deliver
    // those already waiting. With no handler set, FFill does not advance, so the next read
    // overwrites what was just read.
    if ((Count > 0 || FRescan) && OnReceiveData) {
        FRescan = false;
        const int Read = int(std::max<qint64>(Count, 0));
        if (FEndByte < 0) {
            // Raw: one event per read. Bytes kept from packet mode go first so
            // the stream stays in order.
            const int Size = FFill + Read;
            // Cleared before the call, so the handler sees nothing pending. Three kept bytes and
            // five new ones go out as one event of eight.
            FFill = 0;
            if (Size > 0) Deliver(FBuffer.data(), Size);
        } else {
            FFill += Read;
            DeliverPackets();
        }
    }
    FInPoll = false;
}

bool TCommPortDriver::Deliver(const char* Data, int Size) {
    // A copy, so that a handler may reassign OnReceiveData while it runs.
    const TPortReceiveDataEvent Handler = OnReceiveData;
    // Answers false when the handler resized the buffer or reconnected; the caller's offsets then
    // no longer describe what the buffer holds.
    const unsigned Generation = FBufferGeneration;
    Handler(this, Data, Size);
    return Generation == FBufferGeneration;
}

// With end byte 10 and "AB\nCD\nEF" waiting (8 bytes), packets of 3 and 3 go out, end byte
// included, and "EF" moves to the front with FFill 2. A full buffer is flushed whole only if
// nothing was cut in this call; otherwise the move below makes room for the rest.
void TCommPortDriver::DeliverPackets() {
    int Start = 0;
    // The handler may close the port, drop itself or change EndByte; the end
    // byte is read afresh for every packet.
    while (FEndByte >= 0 && OnReceiveData && Connected()) {
        char* Base = FBuffer.data() + Start;
        const int Avail = FFill - Start;
        const void* Hit = Avail > 0 ? std::memchr(Base, FEndByte, Avail) : nullptr;
        int Size = Hit ? int(static_cast<const char*>(Hit) - Base) + 1 : 0;
        // A full buffer without an end byte goes out whole rather than stall.
        if (!Hit && Start == 0 && FFill == int(FBuffer.size())) Size = FFill;
        if (Size == 0) break;
        Start += Size;
        if (!Deliver(Base, Size)) return; // the handler emptied or replaced the buffer
    }
    if (Start == 0) return;
    // Poll appends at FFill, so the unfinished packet has to start at offset 0. The two ranges may
    // overlap, which memcpy does not allow.
    std::memmove(FBuffer.data(), FBuffer.data() + Start, size_t(FFill - Start));
    FFill -= Start;
    // Packets left behind by a handler that switched to raw mode follow on the next tick.
    FRescan = FFill > 0 && FEndByte < 0;
}
