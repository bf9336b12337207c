// The serial port through POSIX termios: raw 8-bit line, exclusive use,
// previous terminal settings restored on close.
#pragma once

#include "CommDrv.h"

#include <chrono>
#include <termios.h>

class TPosixCommPlatform : public TCommPlatform {
  public:
    TPosixCommPlatform() = default;
    ~TPosixCommPlatform() override;

    int Open(const QString& Path) override;
    void ApplyLineSettings(const TPortLineSettings& Settings) override;
    void SetQueueSizes(int InSize, int OutSize) override;
    void SetTimeouts(const TPortTimeouts& Timeouts) override;
    qint64 Read(char* Buffer, qint64 MaxSize) override;
    qint64 Write(const char* Data, qint64 Size) override;
    void Close() override;
    bool IsOpen() const override { return FOpen; }
    bool Tick() override;

    // True while the port is open but its device has gone away.
    bool DeviceLost() const { return FOpen && FFd < 0; }
    // How long a write may wait for a line held off by flow control.
    static constexpr int WriteTimeoutMs = 2000;
    // Pause between quiet attempts to reopen a lost device.
    static constexpr std::chrono::milliseconds ReopenInterval{500};

  private:
    int OpenDevice(const QByteArray& Path);
    void ApplyToDevice();
    void CloseDevice();
    void LoseDevice();

    QByteArray FPath;
    int FFd = -1;
    bool FOpen = false;
    bool FHaveSettings = false;
    TPortLineSettings FSettings;
    int FReadWaitMs = 1;
    termios FSaved{};
    std::chrono::steady_clock::time_point FNextReopen{};
};
