// Port numbering over refreshes, with fake enumerations.
#include "PortRegistry.h"

#include <gtest/gtest.h>

namespace {

// Checks how ports get and keep their numbers when the set of devices changes, with a fake
// enumerator in place of the system. Set rewrites System, and the next Refresh picks the change up
// through Fake, which returns the list as it stands then. Every change therefore needs a Refresh
// before numbers or paths are looked up. The last two tests call the registry's static functions
// without the fixture, and the very last one lists the real machine's ports.
class Registry : public testing::Test {
  protected:
    QList<TFoundPort> System;
    TPortEnumerator Fake = [this] { return System; };

    static QList<QPair<int, QString>> Numbers(const TPortRegistry& R) {
        QList<QPair<int, QString>> L;
        for (const TPortInfo& P : R.Ports())
            L.append({P.Number, P.Path});
        return L;
    }
    void Set(const QStringList& Paths) {
        System.clear();
        for (const QString& P : Paths)
            System.append({P, {}});
    }
};

TEST_F(Registry, NumbersStayForTheWholeRun) {
    TPortRegistry R({}, Fake);
    Set({"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyACM0"});
    R.Refresh();
    using L = QList<QPair<int, QString>>;
    EXPECT_EQ(Numbers(R), (L{{1, "/dev/ttyUSB0"}, {2, "/dev/ttyS0"}, {3, "/dev/ttyACM0"}}));

    // Unplugged: the others keep their numbers; a new adapter does not take the gap.
    Set({"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB1"});
    R.Refresh();
    // The list is ordered by number, not by discovery: ttyACM0 is found first here but stands
    // after ttyS0.
    EXPECT_EQ(Numbers(R), (L{{2, "/dev/ttyS0"}, {3, "/dev/ttyACM0"}, {4, "/dev/ttyUSB1"}}));
    EXPECT_EQ(R.PathOf(1), "");
    EXPECT_EQ(R.NumberOf("/dev/ttyUSB0"), 0);

    // Plugged in again: its old number.
    Set({"/dev/ttyUSB1", "/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyACM0"});
    R.Refresh();
    // A second refresh with nothing changed must leave the numbers alone.
    R.Refresh();
    EXPECT_EQ(Numbers(R),
              (L{{1, "/dev/ttyUSB0"}, {2, "/dev/ttyS0"}, {3, "/dev/ttyACM0"}, {4, "/dev/ttyUSB1"}}));
    EXPECT_EQ(R.PathOf(4), "/dev/ttyUSB1");
    EXPECT_EQ(R.NumberOf("/dev/ttyS0"), 2);
}

TEST_F(Registry, LowestFreeNumberOnceAllAreHeld) {
    TPortRegistry R({}, Fake);
    QStringList Paths;
    // Path N gets number N + 1, so ttyUSB0 to ttyUSB98 use up 1 to 99. Removing ttyUSB4 and
    // ttyUSB6 below therefore frees 5 and 7.
    for (int I = 0; I < 99; ++I)
        Paths.append(QStringLiteral("/dev/ttyUSB%1").arg(I));
    Set(Paths);
    R.Refresh();
    ASSERT_EQ(R.Ports().size(), 99);
    EXPECT_EQ(R.Ports().last().Number, 99);

    // A hundredth port at once finds no number and is not listed.
    Set(Paths + QStringList{"/dev/ttyUSB99"});
    R.Refresh();
    EXPECT_EQ(R.NumberOf("/dev/ttyUSB99"), 0);

    // With two adapters gone, new ones take their numbers, lowest first.
    QStringList Fewer = Paths;
    Fewer.removeAll("/dev/ttyUSB4");
    Fewer.removeAll("/dev/ttyUSB6");
    Set(Fewer + QStringList{"/dev/ttyACM0", "/dev/ttyACM1"});
    R.Refresh();
    EXPECT_EQ(R.NumberOf("/dev/ttyACM0"), 5);
    EXPECT_EQ(R.NumberOf("/dev/ttyACM1"), 7);
    EXPECT_EQ(R.NumberOf("/dev/ttyUSB5"), 6);
}

TEST_F(Registry, ExtraPortsFirstAndCaptions) {
    System = {{"/dev/ttyUSB0", "CP2102 USB to UART"}, {"/tmp/korvel-sim", {}}, {"/dev/ttyS0", {}}};
    // The simulator path is given twice here and is also in System, yet it is listed once: two
    // extra ports and two system ones make 4.
    TPortRegistry R({"/tmp/korvel-sim", "/dev/pts/7", "/tmp/korvel-sim"}, Fake);
    R.Refresh();
    ASSERT_EQ(R.Ports().size(), 4);
    const TPortInfo& Usb = R.Ports()[2];
    EXPECT_EQ(R.Ports()[0].Path, "/tmp/korvel-sim");
    EXPECT_EQ(R.Ports()[0].Number, 1);
    EXPECT_EQ(R.Ports()[1].Path, "/dev/pts/7");
    // Without a description the caption is just the path.
    EXPECT_EQ(R.Ports()[1].Caption, "/dev/pts/7");
    EXPECT_EQ(Usb.Number, 3);
    EXPECT_EQ(Usb.Description, "CP2102 USB to UART");
    EXPECT_EQ(Usb.Caption, QString::fromUtf8("/dev/ttyUSB0 — CP2102 USB to UART"));
    EXPECT_EQ(R.NumberOf("/dev/ttyS0"), 4);

    // Extra ports stay listed even when the system does not list them.
    System.clear();
    R.Refresh();
    ASSERT_EQ(R.Ports().size(), 2);
    EXPECT_EQ(R.PathOf(2), "/dev/pts/7");
}

TEST(RegistryArguments, PortOptions) {
    // Both spellings are accepted, in the order given. Other options are passed over, and a final
    // "--port" with no value adds nothing.
    EXPECT_EQ(
        TPortRegistry::PortArguments({"app", "--port", "/dev/pts/3", "-x", "--port=/tmp/sim", "--port"}),
        (QStringList{"/dev/pts/3", "/tmp/sim"}));
    EXPECT_TRUE(TPortRegistry::PortArguments({"app"}).isEmpty());
}

TEST(RegistrySystem, ListsOnlyDeviceNodes) {
    // The result depends on the machine, so only the prefix is checked, and a machine without
    // ports passes.
    for (const TFoundPort& P : TPortRegistry::SystemPorts())
        EXPECT_TRUE(P.Path.startsWith("/dev/")) << qPrintable(P.Path);
}

} // namespace
