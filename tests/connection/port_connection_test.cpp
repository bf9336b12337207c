// The port connection without widgets: opening ports by number over real pseudo-terminals,
// the state fields it writes to a recording display, the link lost and back, and the
// silence of a port that sends nothing.

#include "connection/PortConnection.h"
#include "decoder/Convert.h"
#include "model/ReceivePipeline.h"
#include "tests/common/Pty.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace korvel;

namespace {

using test::Pty;

struct FieldValue {
    QString text;
    Rgb color = 0;
    bool operator==(const FieldValue&) const = default;
};

// The receive path the connection feeds, read through its model: a field not written since
// the last reset reads "<unset>".
struct PageProbe {
    PageProbe() {
        QObject::connect(&pipeline.model(), &PageModel::displayReset, [this] { ++resets; });
    }
    FieldValue field(const char* name) const {
        const PageModel::Value v = pipeline.model().value(name);
        return v.written ? FieldValue{v.text, v.color} : FieldValue{QStringLiteral("<unset>"), 0};
    }
    QString text(const char* name) const { return field(name).text; }

    ReceivePipeline pipeline;
    int resets = 0;
};

void ensureCoreApp() {
    static int argc = 1;
    static char name[] = "connection_port_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// A decoder over a recording display and a connection feeding it, with what the
// connection announced.
class Connection : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureCoreApp(); }

    explicit Connection(const QStringList& extraPorts = {})
        : connection(extraPorts, lookup(), display.pipeline) {
        QObject::connect(&connection, &PortConnection::fieldToolTipChanged,
                         [this](const QString& field, const QString& text) { tips[field] = text; });
        QObject::connect(&connection, &PortConnection::connectionChanged, [this](bool up) { changes << up; });
        QObject::connect(&connection, &PortConnection::linkWentDown, [this] { ++wentDown; });
        QObject::connect(&connection, &PortConnection::portsChanged, [this] { ++listChanges; });
        QObject::connect(&connection, &PortConnection::silenceChanged,
                         [this](bool silent) { silences << silent; });
    }
    PortEnumerator lookup() {
        return [this] { return listed; };
    }
    FieldValue field(const char* name) const { return display.field(name); }
    bool waitForState(const QString& state, int ms = 5000) {
        return QTest::qWaitFor([&] { return field("L_PSTAT").text == state; }, ms);
    }

    QList<FoundPort> listed; // what the system lists, changed by the test
    PageProbe display;
    PortConnection connection;
    std::map<QString, QString> tips; // the last tooltip of each state field
    QList<bool> changes;             // connectionChanged, in order
    QList<bool> silences;            // silenceChanged, in order
    int wentDown = 0;
    int listChanges = 0;
};

struct TwoPtys {
    Pty a, b;
};

// Two pseudo-terminals and a device that is not there, given as on the command line (the
// terminals come first: the connection takes their paths when it is built).
class GivenPorts : protected TwoPtys, public Connection {
  protected:
    GivenPorts() : Connection({a.path, b.path, QStringLiteral("/nonexistent/ttyUSB9")}) {}
};

TEST_F(GivenPorts, ListsThemByNumber) {
    EXPECT_TRUE(connection.ports().ports().isEmpty()); // until the first refresh
    connection.refreshPorts();
    EXPECT_EQ(listChanges, 1);
    ASSERT_EQ(connection.ports().ports().size(), 3);
    EXPECT_EQ(connection.ports().pathOf(1), a.path);
    EXPECT_EQ(connection.ports().pathOf(3), "/nonexistent/ttyUSB9");
    connection.refreshPorts();
    EXPECT_EQ(listChanges, 1); // nothing changed, nothing said
}

// The state fields through a life of connects, a failed open, a stop and a replay.
TEST_F(GivenPorts, StateFieldsFollowEachStep) {
    connection.refreshPorts();
    struct Step {
        const char* what;
        std::function<void()> act;
        FieldValue port, state;
        QString portTip;
        QString stateTipPart; // empty: no tooltip
        bool up;
    };
    const Step steps[] = {
        {"open 1", [&] { connection.connectToPort(1); }, {"COM1", kBlack}, {"Ok", kBlack}, a.path, {}, true},
        {"open 3, not there",
         [&] { connection.connectToPort(3); },
         {"COM3", kBlack},
         {"Нет подключения", kRed},
         "/nonexistent/ttyUSB9",
         "/nonexistent/ttyUSB9",
         false},
        {"stop", [&] { connection.stop(); }, {"-", kBlack}, {"Нет подключения", kRed}, {}, {}, false},
        {"a replay",
         [&] { connection.setReplaySource("/tmp/logs/capture.log"); },
         {"-", kBlack},
         {"Воспроизведение: capture.log", kBlack},
         {},
         {},
         false},
        {"open 2 during the replay",
         [&] { connection.connectToPort(2); },
         {"COM2", kBlack},
         {"Ok", kBlack},
         b.path,
         {},
         true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(field("L_PNUM"), s.port);
        EXPECT_EQ(field("L_PSTAT"), s.state);
        EXPECT_EQ(tips["L_PNUM"], s.portTip);
        if (s.stateTipPart.isEmpty())
            EXPECT_EQ(tips["L_PSTAT"], QString());
        else
            EXPECT_TRUE(tips["L_PSTAT"].contains(s.stateTipPart)) << tips["L_PSTAT"].toStdString();
        EXPECT_EQ(connection.linkUp(), s.up);
        EXPECT_EQ(changes.last(), s.up);
    }
    EXPECT_EQ(wentDown, 1); // only the open port 1 went down, at the failed open of 3
    EXPECT_TRUE(connection.portChosen());
    EXPECT_EQ(connection.chosenPortPath(), b.path);
}

TEST_F(GivenPorts, ReceivesLinesAndStartsAfreshOnAnotherPort) {
    connection.refreshPorts();
    connection.connectToPort(1);
    ASSERT_TRUE(a.write(">GK=55.1;37.2\r\n>DN=4711\r"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.text("LL_GK0") == "55.1"; }, 5000));
    EXPECT_EQ(display.pipeline.decoder().receivedByteCount(), 15); // the half line waits for its line feed
    const int resets = display.resets;

    connection.connectToPort(1); // the same port: values and count stay
    EXPECT_EQ(display.resets, resets);
    EXPECT_EQ(display.text("LL_GK0"), "55.1");
    EXPECT_EQ(display.pipeline.decoder().receivedByteCount(), 15);

    connection.connectToPort(2); // another port: the display is reset, the count starts again
    EXPECT_EQ(display.resets, resets + 1);
    EXPECT_EQ(display.text("LL_GK0"), "<unset>");
    EXPECT_EQ(display.pipeline.decoder().receivedByteCount(), 0);
    EXPECT_EQ(field("LL_PIN"), (FieldValue{formatByteCount(0), kGray}));
    ASSERT_TRUE(b.write(">DN=12\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.text("LL_DN") == "12"; }, 5000));
}

TEST_F(GivenPorts, ASilentPortIsNoticedUntilItsFirstByte) {
    EXPECT_EQ(connection.noDataAfterMs(), PortConnection::defaultNoDataAfterMs);
    connection.setNoDataAfterMs(50);
    connection.refreshPorts();
    connection.connectToPort(1);
    EXPECT_FALSE(connection.isSilent());
    ASSERT_TRUE(QTest::qWaitFor([&] { return connection.isSilent(); }, 10000));
    EXPECT_GE(connection.silentForMs(), 50);
    // A byte without a line end is data too: seen at the next look.
    ASSERT_TRUE(a.write(">"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !connection.isSilent(); }, 10000));
    EXPECT_EQ(connection.silentForMs(), 0);
    EXPECT_EQ(silences, (QList<bool>{true, false}));

    // Another port opened while the link is up is a new stream: its silence is counted
    // afresh and ends with its first line.
    connection.connectToPort(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return connection.isSilent(); }, 10000));
    ASSERT_TRUE(b.write(">DN=12\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !connection.isSilent(); }, 5000));
    EXPECT_EQ(display.text("LL_DN"), "12");
    EXPECT_EQ(connection.silentForMs(), 0);
    // Stopped: a silent port is silent no more.
    connection.connectToPort(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return connection.isSilent(); }, 10000));
    connection.stop();
    EXPECT_FALSE(connection.isSilent());
    EXPECT_EQ(silences, (QList<bool>{true, false, true, false, true, false}));
}

// Device nodes in the test's folder: symlinks to pseudo-terminals, as the system lists them.
class SystemPorts : public Connection {
  protected:
    QString plug(const char* name, const Pty& pty) {
        const QString node = dir.filePath(name);
        QFile::remove(node);
        EXPECT_TRUE(QFile::link(pty.path, node));
        return node;
    }
    QTemporaryDir dir;
};

TEST_F(SystemPorts, AnAdapterWithASerialNumberIsReopenedWhenItComesBack) {
    const DeviceIdentity cp2102{"10c4", "ea60", "0001", {}};
    auto first = std::make_unique<Pty>();
    const QString node = plug("ttyUSB0", *first);
    listed = {{node, "CP2102 USB to UART", cp2102}};
    connection.refreshPorts();
    connection.connectToPort(1);
    ASSERT_TRUE(connection.linkUp());

    first.reset();
    listed.clear();
    ASSERT_TRUE(waitForState("Нет связи"));
    EXPECT_EQ(field("L_PSTAT").color, kRed);
    EXPECT_TRUE(tips["L_PSTAT"].contains("Порт откроется сам")) << tips["L_PSTAT"].toStdString();
    EXPECT_EQ(wentDown, 1);
    EXPECT_TRUE(connection.isConnected()); // still the chosen, open port
    EXPECT_FALSE(connection.linkUp());
    EXPECT_EQ(field("L_PNUM").text, "COM1");

    Pty second;
    plug("ttyUSB0", second);
    listed = {{node, "CP2102 USB to UART", cp2102}};
    ASSERT_TRUE(waitForState("Ok"));
    EXPECT_EQ(tips["L_PSTAT"], QString());
    EXPECT_EQ(tips["L_PNUM"], node);
    EXPECT_TRUE(connection.linkUp());
    EXPECT_EQ(changes.last(), true);
    ASSERT_TRUE(second.write(">GK=56.2;37.2\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.text("LL_GK0") == "56.2"; }, 5000));
}

TEST_F(SystemPorts, ADeviceWithoutIdentityWaitsForTheUser) {
    auto first = std::make_unique<Pty>();
    listed = {{plug("tracker", *first), {}, {}}};
    connection.refreshPorts();
    connection.connectToPort(1);
    first->closeMaster();
    ASSERT_TRUE(waitForState("Нет связи"));
    EXPECT_TRUE(tips["L_PSTAT"].contains("«Подключить» (Ctrl+N)")) << tips["L_PSTAT"].toStdString();

    // Another device at the path: neither the list's refresh nor a look opens it.
    Pty other;
    plug("tracker", other);
    connection.refreshPorts();
    EXPECT_FALSE(connection.port().lookForDevice());
    QCoreApplication::processEvents();
    EXPECT_EQ(field("L_PSTAT").text, "Нет связи");

    connection.reconnect(); // the user's own choice
    EXPECT_EQ(field("L_PSTAT").text, "Ok");
    ASSERT_TRUE(other.write(">GK=57.3;37.2\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.text("LL_GK0") == "57.3"; }, 5000));
}

} // namespace

namespace {

// A listening socket on a free local port, accepting while the event loop runs.
struct LocalServer {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    quint16 port = 0;
    LocalServer() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 4) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~LocalServer() { ::close(fd); }
    int accept() const {
        int client = -1;
        (void)QTest::qWaitFor(
            [&] {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 0) > 0) client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                return client >= 0;
            },
            5000);
        return client;
    }
};

} // namespace

// A network port connects again by itself; the same unit ID keeps the page, another one
// starts it afresh with the new tracker's ID.
class NetworkPortConnection : public Connection {
  protected:
    NetworkPortConnection() : Connection({QStringLiteral("tcp://127.0.0.1:%1").arg(server().port)}) {}
    static LocalServer& server() {
        static LocalServer s;
        return s;
    }
    // The far end closes, the port is lost and connects again: the new client.
    int comeBack(int client) {
        ::close(client);
        EXPECT_TRUE(waitForState(QStringLiteral("Нет связи")));
        EXPECT_TRUE(tips["L_PSTAT"].contains(describeLoss(ESHUTDOWN))) << tips["L_PSTAT"].toStdString();
        EXPECT_TRUE(tips["L_PSTAT"].contains(QStringLiteral("Порт подключится сам")))
            << tips["L_PSTAT"].toStdString();
        const int next = server().accept();
        EXPECT_TRUE(waitForState(QStringLiteral("Ok")));
        return next;
    }
};

TEST_F(NetworkPortConnection, AnotherUnitIdAfterALossStartsThePageAfresh) {
    ASSERT_NE(server().port, 0);
    connection.refreshPorts();
    connection.connectToPort(1);
    int client = server().accept();
    ASSERT_GE(client, 0);
    ASSERT_TRUE(waitForState(QStringLiteral("Ok")));
    const auto send = [&](const char* text) { ::send(client, text, std::strlen(text), MSG_NOSIGNAL); };
    send(">DN=4711\r\n>GK=55.1;37.2\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.text("LL_GK0") == "55.1"; }, 5000));
    EXPECT_NE(tips["L_PNUM"].indexOf("tcp://127.0.0.1"), -1);
    const int resets = display.resets;

    client = comeBack(client);
    ASSERT_GE(client, 0);
    send(">DN=4711\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.pipeline.decoder().receivedByteCount() > 25; }, 5000));
    EXPECT_EQ(display.resets, resets); // the same tracker: its page stays
    EXPECT_EQ(display.text("LL_GK0"), "55.1");

    client = comeBack(client);
    ASSERT_GE(client, 0);
    send(">DN=12\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.text("LL_DN") == "12"; }, 5000));
    EXPECT_EQ(display.resets, resets + 1);
    EXPECT_EQ(display.text("LL_GK0"), "<unset>"); // nothing of the last tracker stays
    ::close(client);
}
