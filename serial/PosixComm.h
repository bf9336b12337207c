// The serial port through POSIX termios: raw 8-bit line, exclusive use,
// previous terminal settings restored on close. Arriving bytes are signalled
// by a socket notifier on the descriptor, so an idle port costs no wake-ups.
// A device that goes away (hang-up, EIO) is closed and reported lost; it is
// reopened only when the component asks, at the path it names.
#pragma once

#include "serial/SerialPort.h"

#include <chrono>
#include <memory>
#include <termios.h>

class QSocketNotifier;

namespace korvel {

class PosixCommPlatform : public CommPlatform {
  public:
    PosixCommPlatform();
    ~PosixCommPlatform() override;

    int open(const QString& path) override;
    void applyLineSettings(const LineSettings& Settings) override;
    qint64 read(char* buffer, qint64 maxSize) override;
    qint64 write(const char* data, qint64 size) override;
    WriteSpace writeSpace() override;
    void waitWritable(std::function<void()> onWritable) override;
    void cancelWaitWritable() override;
    bool awaitWritable(int timeoutMs) override;
    void close() override;
    bool isOpen() const override { return open_; }
    void startWatching(int periodMs, std::function<void()> onReady) override;
    void stopWatching() override;

    // True while the port is open but its device has gone away.
    bool deviceLost() const override { return open_ && fd_ < 0; }
    int lossError() const override { return lossError_; }
    int reopen(const QString& path) override;
    // What a terminal's output buffer is taken to hold until one is seen full (a UART's
    // buffer less one byte; a USB adapter's is as large or larger).
    static constexpr qint64 assumedOutputCapacity = 4095;
    // What a writable pseudo-terminal takes whole: the kernel stores a write in buffers of
    // up to this size and grants a new buffer whenever it has any room.
    static constexpr qint64 pseudoTerminalWholeWrite = 1792;
    // A run of reads that emptied the descriptor with fewer bytes than this waits
    // gatherInterval before the next read, so a slow stream is read in batches
    // rather than line by line.
    static constexpr qint64 gatherBelowBytes = 1024;
    static constexpr std::chrono::milliseconds gatherInterval{25};

  private:
    int openDevice(const QByteArray& path);
    void applyToDevice();
    void closeDevice();
    void loseDevice(int error);
    void arm();
    void disarm();
    void drain();
    // After a write found the device full: its queue now is what its buffer holds.
    void learnCapacity();

    QByteArray path_;
    int fd_ = -1;
    bool open_ = false;
    bool haveSettings_ = false;
    LineSettings settings_;
    int readWaitMs_ = 1;
    termios saved_{};
    int lossError_ = 0;
    std::function<void()> onReady_;
    std::unique_ptr<QSocketNotifier> notifier_;      // while the descriptor is open and watched
    std::unique_ptr<QTimer> gather_;                 // a trickle's pause between reads
    std::unique_ptr<QSocketNotifier> writeNotifier_; // while a write waits for the device
    std::function<void()> onWritable_;
    // A pseudo-terminal tells neither its queue nor its room (its queue always reads 0).
    bool pseudoTerminal_ = false;
    // The pseudo-terminal was found full: its reader may have stopped, and what room it
    // shows may be only what the kernel freed by itself (up to a few kilobytes).
    bool stalled_ = false;
    qint64 capacity_ = assumedOutputCapacity;
    qint64 runBytes_ = 0;  // bytes read since the descriptor was last empty
    bool drained_ = false; // a read of this wake-up found it empty
};

} // namespace korvel
