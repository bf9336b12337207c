// A serial port reached over the network: "tcp://HOST:PORT" carries the bytes as they are
// (a serial server's raw TCP port, a Wi-Fi serial bridge), "rfc2217://HOST:PORT" speaks
// telnet with the COM-PORT option, so the bit rate and line settings are set on the far port.
// Connecting never waits: a connect that has no answer in connectTimeoutMs is given up. A
// connection that fails or is lost is tried again by itself after a growing delay
// (1, 2, 4 ... 30 s) until the port is closed; while it is down the port is lost.
#pragma once

#include "serial/SerialPort.h"
#include "serial/TelnetCodec.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QSocketNotifier;

namespace korvel {

struct NetworkAddress {
    bool telnet = false; // rfc2217://
    QByteArray host;     // without the brackets of an IPv6 address
    quint16 port = 0;
};
// The address in a port path, if the path is one ("tcp://" or "rfc2217://", a host and a port
// from 1 to 65535).
std::optional<NetworkAddress> parseNetworkAddress(const QString& path);
// The path names a network port (its scheme), well formed or not.
bool isNetworkPath(const QString& path);

class NetworkCommPlatform : public CommPlatform {
  public:
    NetworkCommPlatform();
    ~NetworkCommPlatform() override;

    // EINVAL for a malformed address; the connection itself is made afterwards.
    int open(const QString& path) override;
    void applyLineSettings(const LineSettings& settings) override;
    qint64 read(char* buffer, qint64 maxSize) override;
    qint64 write(const char* data, qint64 size) override;
    WriteSpace writeSpace() override;
    void waitWritable(std::function<void()> onWritable) override;
    void cancelWaitWritable() override;
    void close() override;
    bool isOpen() const override { return open_; }
    bool tick() override;
    bool deviceLost() const override { return open_ && !connected_; }
    int lossError() const override { return lossError_; }
    bool reconnectsByItself() const override { return true; }
    void startWatching(int periodMs, std::function<void()> onReady) override;
    void stopWatching() override;

    static constexpr int connectTimeoutMs = 5000;
    static constexpr int firstRetryMs = 1000;
    static constexpr int lastRetryMs = 30000;
    // The delay before the next try after this many failed ones in a row (from 1).
    static int retryDelayMs(int failures);

  private:
    void connectNow();
    void connected();
    void fail(int error);
    void closeSocket();
    void notify();
    // Sends what waits in out_; false when the socket failed.
    bool flush();
    void armWrite();

    NetworkAddress address_;
    bool open_ = false;
    bool connected_ = false;
    bool reestablished_ = false;
    int fd_ = -1;
    int lossError_ = 0;
    int failures_ = 0;
    bool haveSettings_ = false;
    LineSettings settings_;
    TelnetCodec telnet_;
    QByteArray out_; // negotiation, and the second half of a doubled 0xFF, not yet taken
    std::function<void()> onReady_;
    std::function<void()> onWritable_;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_; // the connect's end, or room to write
    std::unique_ptr<QTimer> connectTimer_;
    std::unique_ptr<QTimer> retryTimer_;
};

} // namespace korvel
