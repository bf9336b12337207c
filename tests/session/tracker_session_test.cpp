// The session's wiring: what one tracker sent for the settings editors is never written to
// another one, over real pseudo-terminals.

#include "session/TrackerSession.h"
#include "tests/common/Pty.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

const QStringList kWrites = {"SettingsPinWrite", "SettinsPinWrite2", "SettingsStrWrite", "SettingsStrWrite2"};

// What the first tracker reports: its unit ID, PINs and access settings.
const QByteArray kFirstTracker = ">DN=1001\r\n>PIN1=1234\r\n>PIN2=5678\r\n"
                                 ">ISS1=apn.first;userA;passA\r\n>ISS2=apn2.first;userB;passB\r\n";
const QStringList kFirstValues = {"1234",  "5678",       "apn.first", "userA",
                                  "passA", "apn2.first", "userB",     "passB"};

class Session : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "session_tracker_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    Session() : session({a.path, b.path}, [] { return QList<FoundPort>(); }) {
        session.connection().refreshPorts();
    }

    TrackerCommands& commands() { return session.commands(); }
    // What the write actions would send now, all together.
    QByteArray writeBytes() {
        QByteArray all;
        for (const QString& write : kWrites)
            all += commands().bytes(write).bytes;
        return all;
    }
    // Port 1 open, its tracker's values in the editors, every write ready.
    void readFirstTracker() {
        session.connection().connectToPort(1);
        ASSERT_TRUE(session.connection().linkUp());
        ASSERT_TRUE(a.write(kFirstTracker));
        ASSERT_TRUE(QTest::qWaitFor([&] { return commands().editorText("LL_SS22") == "passB"; }, 5000));
        for (const QString& write : kWrites)
            ASSERT_TRUE(commands().isEnabled(write)) << write.toStdString();
    }

    test::Pty a, b;
    TrackerSession session;
};

TEST_F(Session, AnotherPortNeverGetsTheLastTrackersValues) {
    readFirstTracker();
    const QByteArray before = writeBytes();
    for (const QString& value : kFirstValues)
        ASSERT_TRUE(before.contains(value.toLatin1())) << value.toStdString();
    commands().typeEditorText("LL_SS12", "mylogin"); // typed over: the technician's own

    session.connection().connectToPort(2);
    ASSERT_TRUE(session.connection().linkUp());
    const QByteArray after = writeBytes();
    for (const QString& value : kFirstValues)
        EXPECT_FALSE(after.contains(value.toLatin1()))
            << value.toStdString() << " in " << after.toStdString();
    for (const QString& write : kWrites)
        EXPECT_FALSE(commands().isEnabled(write)) << write.toStdString();
    EXPECT_EQ(commands().trigger("SettingsPinWrite"), TrackerCommands::Outcome::Blocked);
    EXPECT_EQ(commands().editorText("LL_SS12"), "mylogin");
    EXPECT_EQ(session.model().editorText("LL_SS21"), ""); // the page's model follows
    EXPECT_EQ(b.read(50), QByteArray());                  // nothing went to the second tracker

    // Its own values fill the editors again, also before it reports its unit ID.
    ASSERT_TRUE(b.write(">ISS1=apn.second;userC;passC\r\n>DN=2002\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return commands().editorText("LL_SS21") == "passC"; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(commands().bytes("SettingsStrWrite").bytes, QByteArray("\r>S ISS1 apn.second;userC;passC\n"));
}

// The same port chosen again is the same tracker: its values stay. A tracker swapped on the
// same cable reports another unit ID, and the last one's values go.
TEST_F(Session, TheSamePortKeepsItsValuesUntilAnotherUnitReports) {
    readFirstTracker();
    session.connection().connectToPort(1);
    ASSERT_TRUE(session.connection().linkUp());
    EXPECT_EQ(commands().bytes("SettingsPinWrite").bytes, QByteArray("\r>S 6;1234\n"));
    EXPECT_TRUE(commands().isEnabled("SettingsStrWrite2"));

    ASSERT_TRUE(a.write(">DN=1001\r\n>GS=9;0;154;12;271\r\n")); // the same unit again
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.model().value("LL_GS0").written; }, 5000));
    EXPECT_EQ(commands().editorText("LL_SS21"), "passA");

    commands().typeEditorText("LL_SS01", "typed.apn");
    ASSERT_TRUE(a.write(">DN=3003\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.model().unitId() == "3003"; }, 5000));
    const QByteArray after = writeBytes();
    for (const QString& value : kFirstValues)
        EXPECT_FALSE(after.contains(value.toLatin1())) << value.toStdString();
    EXPECT_EQ(commands().editorText("LL_SS01"), "typed.apn");
}

} // namespace
