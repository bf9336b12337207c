// Port numbering over refreshes, with fake enumerations.
#include "serial/PortRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvel;

namespace {

class Registry : public testing::Test {
  protected:
    QList<FoundPort> system;
    PortEnumerator fake = [this] { return system; };

    static QList<QPair<int, QString>> numbers(const PortRegistry& R) {
        QList<QPair<int, QString>> L;
        for (const PortInfo& P : R.ports())
            L.append({P.number, P.path});
        return L;
    }
    void set(const QStringList& paths) {
        system.clear();
        for (const QString& P : paths)
            system.append({P, {}, {}});
    }
};

TEST_F(Registry, NumbersStayForTheWholeRun) {
    PortRegistry R({}, fake);
    set({"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyACM0"});
    R.refresh();
    using L = QList<QPair<int, QString>>;
    EXPECT_EQ(numbers(R), (L{{1, "/dev/ttyUSB0"}, {2, "/dev/ttyS0"}, {3, "/dev/ttyACM0"}}));

    // Unplugged: the others keep their numbers; a new adapter does not take the gap.
    set({"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB1"});
    R.refresh();
    EXPECT_EQ(numbers(R), (L{{2, "/dev/ttyS0"}, {3, "/dev/ttyACM0"}, {4, "/dev/ttyUSB1"}}));
    EXPECT_EQ(R.pathOf(1), "");
    EXPECT_EQ(R.numberOf("/dev/ttyUSB0"), 0);

    // Plugged in again: its old number.
    set({"/dev/ttyUSB1", "/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyACM0"});
    R.refresh();
    R.refresh();
    EXPECT_EQ(numbers(R),
              (L{{1, "/dev/ttyUSB0"}, {2, "/dev/ttyS0"}, {3, "/dev/ttyACM0"}, {4, "/dev/ttyUSB1"}}));
    EXPECT_EQ(R.pathOf(4), "/dev/ttyUSB1");
    EXPECT_EQ(R.numberOf("/dev/ttyS0"), 2);
}

TEST_F(Registry, LowestFreeNumberOnceAllAreHeld) {
    PortRegistry R({}, fake);
    QStringList paths;
    for (int I = 0; I < 99; ++I)
        paths.append(QStringLiteral("/dev/ttyUSB%1").arg(I));
    set(paths);
    R.refresh();
    ASSERT_EQ(R.ports().size(), 99);
    EXPECT_EQ(R.ports().last().number, 99);

    // A hundredth port at once finds no number and is not listed.
    set(paths + QStringList{"/dev/ttyUSB99"});
    R.refresh();
    EXPECT_EQ(R.numberOf("/dev/ttyUSB99"), 0);

    // With two adapters gone, new ones take their numbers, lowest first.
    QStringList fewer = paths;
    fewer.removeAll("/dev/ttyUSB4");
    fewer.removeAll("/dev/ttyUSB6");
    set(fewer + QStringList{"/dev/ttyACM0", "/dev/ttyACM1"});
    R.refresh();
    EXPECT_EQ(R.numberOf("/dev/ttyACM0"), 5);
    EXPECT_EQ(R.numberOf("/dev/ttyACM1"), 7);
    EXPECT_EQ(R.numberOf("/dev/ttyUSB5"), 6);
}

TEST_F(Registry, ExtraPortsFirstAndCaptions) {
    system = {
        {"/dev/ttyUSB0", "CP2102 USB to UART", {}}, {"/tmp/korvel-sim", {}, {}}, {"/dev/ttyS0", {}, {}}};
    PortRegistry R({"/tmp/korvel-sim", "/dev/pts/7", "/tmp/korvel-sim"}, fake);
    R.refresh();
    ASSERT_EQ(R.ports().size(), 4);
    const PortInfo& usb = R.ports()[2];
    EXPECT_EQ(R.ports()[0].path, "/tmp/korvel-sim");
    EXPECT_EQ(R.ports()[0].number, 1);
    EXPECT_EQ(R.ports()[1].path, "/dev/pts/7");
    EXPECT_EQ(R.ports()[0].caption, "COM1  korvel-sim");
    EXPECT_EQ(R.ports()[1].caption, "COM2  7");
    EXPECT_EQ(usb.number, 3);
    EXPECT_EQ(usb.description, "CP2102 USB to UART");
    EXPECT_EQ(usb.caption, QString::fromUtf8("COM3  ttyUSB0 — CP2102 USB to UART"));
    EXPECT_EQ(R.numberOf("/dev/ttyS0"), 4);
    // A network port is named by its whole address, not its last piece.
    EXPECT_EQ(portCaption(5, "rfc2217://10.0.0.5:2217", {}), "COM5  rfc2217://10.0.0.5:2217");

    // Extra ports stay listed even when the system does not list them.
    system.clear();
    R.refresh();
    ASSERT_EQ(R.ports().size(), 2);
    EXPECT_EQ(R.pathOf(2), "/dev/pts/7");
}

// An adapter with a serial number keeps its number by what it is, not where it
// sits; another adapter at its old node gets a number of its own. The open
// port stays listed while the system does not list it.
TEST_F(Registry, IdentityKeepsTheNumberAndTheKeptPortStays) {
    const DeviceIdentity cp2102{"10c4", "ea60", "0001", {}};
    const DeviceIdentity ftdi{"0403", "6001", "A50285BI", {}};
    const DeviceIdentity ch340{"1a86", "7523", {}, {}}; // no serial number: known by its path only
    PortRegistry R({}, fake);
    system = {{"/dev/ttyUSB0", "CP2102 USB to UART", cp2102}, {"/dev/ttyUSB1", "FT232R", ftdi}};
    R.refresh();
    using L = QList<QPair<int, QString>>;
    EXPECT_EQ(numbers(R), (L{{1, "/dev/ttyUSB0"}, {2, "/dev/ttyUSB1"}}));

    // Both pulled; the FTDI one is open, so it stays; another adapter takes ttyUSB0.
    R.keep(2);
    system = {{"/dev/ttyUSB0", "USB Serial", ch340}};
    R.refresh();
    EXPECT_EQ(numbers(R), (L{{2, "/dev/ttyUSB1"}, {3, "/dev/ttyUSB0"}}));
    EXPECT_EQ(R.ports()[0].caption, "COM2  ttyUSB1 — FT232R");
    EXPECT_EQ(R.ports()[0].identity, ftdi);

    // The CP2102 comes back at another node: its own number, the new node.
    R.keep(0);
    system = {{"/dev/ttyUSB0", "USB Serial", ch340}, {"/dev/ttyUSB2", "CP2102 USB to UART", cp2102}};
    R.refresh();
    EXPECT_EQ(numbers(R), (L{{1, "/dev/ttyUSB2"}, {3, "/dev/ttyUSB0"}}));
    EXPECT_EQ(R.ports()[0].caption, QString::fromUtf8("COM1  ttyUSB2 — CP2102 USB to UART"));
}

// Finding a lost device again: by its link without enumerating, else by the
// one listed port with the same identity; never by a look-alike or an ambiguity.
TEST(DeviceLookup, LocatesOnlyTheSameDevice) {
    QTemporaryDir dir;
    QFile node(dir.filePath("ttyUSB3"));
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();
    const QString link = dir.filePath("usb-FTDI_FT232R_A50285BI-if00-port0");
    const DeviceIdentity ftdi{"0403", "6001", "A50285BI", {}};
    DeviceIdentity linked = ftdi;
    linked.stableLink = link;
    int calls = 0;
    QList<FoundPort> listed;
    const PortEnumerator enumerate = [&] {
        ++calls;
        return listed;
    };

    EXPECT_EQ(locateDevice(linked, enumerate), ""); // the link is not there yet
    ASSERT_TRUE(QFile::link(node.fileName(), link));
    EXPECT_EQ(locateDevice(linked, enumerate), QFileInfo(node.fileName()).canonicalFilePath());
    EXPECT_EQ(calls, 0);

    const DeviceIdentity otherSerial{"0403", "6001", "A9999999", {}};
    listed = {{"/dev/ttyUSB0", {}, otherSerial}, {"/dev/ttyUSB1", {}, ftdi}};
    EXPECT_EQ(locateDevice(ftdi, enumerate), "/dev/ttyUSB1");
    listed.append({"/dev/ttyUSB2", {}, ftdi}); // two claim it: open neither
    EXPECT_EQ(locateDevice(ftdi, enumerate), "");
    const DeviceIdentity noSerial{"1a86", "7523", {}, {}};
    listed = {{"/dev/ttyUSB0", {}, noSerial}};
    EXPECT_EQ(locateDevice(noSerial, enumerate), "");
    EXPECT_FALSE(noSerial.sameDevice(noSerial));

    // What was opened, found by its path or by the node a symlink leads to.
    listed = {{node.fileName(), "FT232R", ftdi}};
    const QString alias = dir.filePath("tracker");
    ASSERT_TRUE(QFile::link(node.fileName(), alias));
    EXPECT_EQ(identityOf(alias, listed), ftdi);
    EXPECT_EQ(identityOf(dir.filePath("absent"), listed), DeviceIdentity{});
}

TEST(RegistryArguments, PortOptions) {
    EXPECT_EQ(PortRegistry::portArguments({"app", "--port", "/dev/pts/3", "-x", "--port=/tmp/sim", "--port"}),
              (QStringList{"/dev/pts/3", "/tmp/sim"}));
    EXPECT_TRUE(PortRegistry::portArguments({"app"}).isEmpty());
}

TEST(RegistrySystem, ListsOnlyDeviceNodes) {
    for (const FoundPort& P : PortRegistry::systemPorts())
        EXPECT_TRUE(P.path.startsWith("/dev/")) << qPrintable(P.path);
    // The reused answer is the fresh one while nothing was plugged in or out.
    QStringList cached, fresh;
    for (const FoundPort& P : PortRegistry::systemPorts())
        cached << P.path + P.description + P.identity.serialNumber;
    for (const FoundPort& P : PortRegistry::enumerateSystemPorts())
        fresh << P.path + P.description + P.identity.serialNumber;
    EXPECT_EQ(cached, fresh);
}

} // namespace
