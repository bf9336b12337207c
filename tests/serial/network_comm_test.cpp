// A serial port reached over the network: the telnet codec of rfc2217:// on its own, and the
// port against a listening socket of the test's own (the far end closes and comes back).
#include "serial/NetworkComm.h"
#include "serial/SerialPort.h"
#include "serial/TelnetCodec.h"
#include "tests/serial/test_app.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace korvel;

namespace {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// A listening socket on a free local port.
struct Listener {
    int fd = -1;
    quint16 port = 0;
    explicit Listener(quint16 wanted = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(wanted);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0) return;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }
    // The next client, or -1 when none came while the event loop ran for ms.
    int accept(int ms = 3000) const {
        int client = -1;
        runEventsUntil(
            [&] {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 0) > 0) client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                return client >= 0;
            },
            ms);
        return client;
    }
};

QByteArray readAvailable(int fd, int ms) {
    QByteArray out;
    runEventsUntil(
        [&] {
            pollfd p{fd, POLLIN, 0};
            char buffer[256];
            while (::poll(&p, 1, 0) > 0) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                out.append(buffer, n);
            }
            return false;
        },
        ms);
    return out;
}

} // namespace

TEST(NetworkAddress, ParsesSchemesHostsAndPorts) {
    struct Case {
        const char* path;
        bool valid;
        bool telnet;
        const char* host;
        int port;
    };
    for (const Case& c :
         {Case{"tcp://127.0.0.1:4001", true, false, "127.0.0.1", 4001},
          Case{"rfc2217://bridge.local:2217", true, true, "bridge.local", 2217},
          Case{"RFC2217://[::1]:7000/", true, true, "::1", 7000},
          Case{"tcp://127.0.0.1", false, false, "", 0}, // no port
          Case{"tcp://127.0.0.1:0", false, false, "", 0}, Case{"tcp://127.0.0.1:65536", false, false, "", 0},
          Case{"tcp://:4001", false, false, "", 0}, Case{"tcp://host:4001/dev/ttyS0", false, false, "", 0},
          Case{"/dev/ttyUSB0", false, false, "", 0}}) {
        const auto address = parseNetworkAddress(QString::fromLatin1(c.path));
        ASSERT_EQ(address.has_value(), c.valid) << c.path;
        if (!c.valid) continue;
        EXPECT_EQ(address->telnet, c.telnet) << c.path;
        EXPECT_EQ(address->host, QByteArray(c.host)) << c.path;
        EXPECT_EQ(address->port, c.port) << c.path;
    }
    EXPECT_TRUE(isNetworkPath("tcp://nonsense"));
    EXPECT_FALSE(isNetworkPath("/dev/ttyS0"));
}

TEST(NetworkAddress, RetryDelayGrowsToHalfAMinute) {
    const int expected[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
    for (int i = 0; i < int(std::size(expected)); ++i)
        EXPECT_EQ(NetworkCommPlatform::retryDelayMs(i + 1), expected[i]);
    EXPECT_EQ(NetworkCommPlatform::retryDelayMs(1000), 30000);
}

TEST(TelnetCodec, DataBytesFFAreDoubledBothWays) {
    EXPECT_EQ(TelnetCodec::escape("a\xff"
                                  "b\xff\xff",
                                  5),
              bytes({'a', 255, 255, 'b', 255, 255, 255, 255}));
    TelnetCodec codec;
    QByteArray data, replies;
    const QByteArray wire = bytes({'a', 255, 255, 'b', 255, 255});
    // Cut after every byte: the state carries across reads.
    for (char byte : wire)
        codec.decode(&byte, 1, data, replies);
    EXPECT_EQ(data, bytes({'a', 255, 'b', 255}));
    EXPECT_TRUE(replies.isEmpty());
}

TEST(TelnetCodec, SubNegotiationsAndCommandsAreNotData) {
    TelnetCodec codec;
    QByteArray data, replies;
    // The server's answer to a bit rate (with a doubled 0xFF in the value), a NOP, then data.
    const QByteArray wire =
        bytes({'x', 255, 250, 44, 101, 0, 0, 255, 255, 255, 240, 255, 241, 'y', '\r', '\n'});
    codec.decode(wire.constData(), wire.size(), data, replies);
    EXPECT_EQ(data, QByteArray("xy\r\n"));
}

TEST(TelnetCodec, NegotiationIsAnsweredOnceAndOnlyTheNeededOptionsAgreed) {
    TelnetCodec codec;
    QByteArray data, replies;
    // DO SGA -> WILL SGA; WILL ECHO -> DONT ECHO; DO TERMINAL-TYPE -> WONT; DO COM-PORT and
    // WILL BINARY were offered already; a repeat is not answered again (no loop).
    const QByteArray wire =
        bytes({255, 253, 3, 255, 251, 1, 255, 253, 24, 255, 253, 44, 255, 251, 0, 255, 251, 1});
    codec.decode(wire.constData(), wire.size(), data, replies);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_EQ(replies, bytes({255, 251, 3, 255, 254, 1, 255, 252, 24}));
}

TEST(TelnetCodec, LineSettingsGoAsComPortCommands) {
    LineSettings settings;
    settings.bitRate = 9600;
    settings.dataBits = 7;
    settings.parity = Parity::Even;
    settings.stopBits = StopBits::Two;
    settings.hwHandshaking = HwHandshaking::RtsCts;
    EXPECT_EQ(TelnetCodec::lineSettings(settings),
              bytes({255, 250, 44,  1,   0,   0,   0x25, 0x80, 255, 240, 255, 250, 44,
                     2,   7,   255, 240, 255, 250, 44,   3,    3,   255, 240, 255, 250,
                     44,  4,   2,   255, 240, 255, 250,  44,   5,   3,   255, 240}));
    settings.bitRate = 0xFF; // a value byte 0xFF is doubled inside the sub-negotiation
    EXPECT_TRUE(TelnetCodec::lineSettings(settings).startsWith(
        bytes({255, 250, 44, 1, 0, 0, 0, 255, 255, 255, 240})));
}

// The far end closes: the port is lost with the reason, connects again by itself, and the
// stream goes on; a write goes byte for byte. Nothing of it blocks the event loop.
TEST(NetworkPort, LostConnectionComesBackByItself) {
    ensureCoreApp();
    Listener listener;
    ASSERT_NE(listener.port, 0);
    SerialPort port;
    port.setPortPathResolver([&](int) { return QStringLiteral("tcp://127.0.0.1:%1").arg(listener.port); });
    port.setEndByte('\n');
    QList<QByteArray> packets;
    QObject::connect(&port, &SerialPort::dataReceived, &port,
                     [&](const char* data, int size) { packets.append(QByteArray(data, size)); });
    ASSERT_TRUE(port.connectPort());
    EXPECT_TRUE(port.reconnectsByItself());
    int client = listener.accept();
    ASSERT_GE(client, 0);
    ASSERT_TRUE(runEventsUntil([&] { return !port.linkLost(); }));
    ::send(client, "one\n", 4, 0);
    ASSERT_TRUE(runEventsUntil([&] { return packets.size() == 1; }));
    const QByteArray command("\xff>S 1\r\n", 7);
    EXPECT_EQ(port.queueWrite(command).stage == WriteStage::NotSent, false);
    EXPECT_EQ(readAvailable(client, 200), command); // raw TCP: nothing escaped

    ::send(client, "torn", 4, 0);
    ::close(client);
    ASSERT_TRUE(runEventsUntil([&] { return port.linkLost(); }));
    EXPECT_EQ(port.lossReason(), describeLoss(ESHUTDOWN));
    EXPECT_EQ(port.queueWrite("x").stage, WriteStage::NotSent);

    client = listener.accept(4000);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(runEventsUntil([&] { return !port.linkLost(); }));
    ::send(client, "two\n", 4, 0);
    ASSERT_TRUE(runEventsUntil([&] { return packets.size() == 2; }));
    EXPECT_EQ(packets.last(), QByteArray("two\n")); // the torn line is not glued on
    ::close(client);
    port.disconnectPort();
}

// Nobody listens: the port opens (the connect never waits), is lost as refused, and a
// malformed address does not open at all.
TEST(NetworkPort, RefusedAndMalformedAddresses) {
    ensureCoreApp();
    quint16 free = 0;
    {
        Listener probe;
        free = probe.port;
    }
    SerialPort port;
    QString path = QStringLiteral("tcp://127.0.0.1:%1").arg(free);
    port.setPortPathResolver([&](int) { return path; });
    ASSERT_TRUE(port.connectPort());
    ASSERT_TRUE(
        runEventsUntil([&] { return port.linkLost() && port.lossReason() == describeLoss(ECONNREFUSED); }));
    port.disconnectPort();
    path = QStringLiteral("tcp://127.0.0.1");
    EXPECT_FALSE(port.connectPort());
    EXPECT_EQ(port.lastOpenError().code, EINVAL);
}
