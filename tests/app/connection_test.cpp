// Connection control on the real window offscreen, against real pseudo-terminals
// and, end to end, the simulated tracker.

#include "app/MainForm.h"
#include "display/Widgets.h"
#include "log/LogView.h"
#include "tests/common/Pty.h"
#include "tests/common/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace korvel;

namespace {

using test::Pty;

QList<FoundPort> noSystemPorts() {
    return {};
}

using test::waitFor;

class WithApp : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensureApp(); }
};

class Connection : public WithApp {
  protected:
    Pty a, b;
    MainWindow form{{a.path, b.path, QStringLiteral("/nonexistent/ttyUSB9")}, noSystemPorts};
    LoggerPage& page = form.page();

    QString text(const char* name) { return page.get<QLabel>(name)->text(); }
    QList<QAction*> portEntries() {
        // The entries as the menu shows them.
        QList<QAction*> out;
        for (QAction* entry : form.findChild<QMenu*>("DeviceItem")->actions())
            if (form.connection().portEntries().contains(entry)) out << entry;
        return out;
    }
    bool rateEnabled(const char* name) { return form.action(name)->isEnabled(); }
};

TEST_F(Connection, ListsGivenPortsFirstWithShortcutsAndButtons) {
    const QList<QAction*> entries = portEntries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->data().toInt(), 1);
    EXPECT_TRUE(entries[0]->text().startsWith(a.path));
    EXPECT_EQ(entries[1]->shortcut(), QKeySequence("Ctrl+2"));
    auto* button = page.panel0->findChild<QToolButton*>("PortButton3");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "3");
    EXPECT_TRUE(button->toolTip().startsWith("Порт COM3"));
    // Refreshing twice neither duplicates nor renumbers.
    form.connection().refreshPorts();
    form.connection().refreshPorts();
    EXPECT_EQ(portEntries().size(), 3);
    EXPECT_EQ(page.panel0->findChildren<QToolButton*>(QRegularExpression("^PortButton")).size(), 3);
    EXPECT_EQ(portEntries()[1]->data().toInt(), 2);
}

TEST_F(Connection, ConnectReceiveStopAndSwitchPorts) {
    EXPECT_TRUE(rateEnabled("br3"));
    form.connection().connectToPort(1);
    EXPECT_TRUE(form.connection().isConnected());
    EXPECT_EQ(text("L_PSTAT"), "Ok");
    EXPECT_EQ(text("L_PNUM"), "COM1");
    EXPECT_TRUE(form.action("DoCommand")->isEnabled());
    EXPECT_FALSE(form.action("SettingsPinWrite")->isEnabled()); // tag 1 keeps write actions off
    EXPECT_TRUE(page.find("SpeedButton2")->isEnabled());
    EXPECT_FALSE(rateEnabled("br3"));
    EXPECT_TRUE(rateEnabled("br1")); // the marked entry stays as it is

    ASSERT_TRUE(a.write(">GK=55.1;37.2\r\n>DN=4711\r"));
    ASSERT_TRUE(waitFor([&] { return text("LL_GK0") == "55.1"; }));
    EXPECT_EQ(text("LL_PIN"), "15 B"); // the half line waits for its line feed
    ASSERT_TRUE(a.write("\n"));
    ASSERT_TRUE(waitFor([&] { return page.memo->lineCount() == 2; }));

    // The same port again: display and log stay.
    form.connection().connectToPort(1);
    EXPECT_EQ(text("LL_GK0"), "55.1");
    EXPECT_EQ(page.memo->lineCount(), 2);

    // Another port: display, log and count start afresh.
    form.connection().connectToPort(2);
    EXPECT_TRUE(form.connection().isConnected());
    EXPECT_EQ(text("LL_GK0"), "-");
    EXPECT_EQ(page.memo->lineCount(), 0);
    EXPECT_EQ(text("LL_PIN"), "0");
    EXPECT_EQ(text("L_PNUM"), "COM2");

    form.action("StopAction")->trigger();
    EXPECT_FALSE(form.connection().isConnected());
    EXPECT_EQ(text("L_PNUM"), "-");
    EXPECT_EQ(text("L_PSTAT"), "Нет подключения");
    EXPECT_FALSE(form.action("DoCommand")->isEnabled());
    EXPECT_TRUE(rateEnabled("br3"));
}

TEST_F(Connection, FailedOpenShowsTheReasonAsTooltip) {
    form.connection().connectToPort(3);
    EXPECT_FALSE(form.connection().isConnected());
    EXPECT_EQ(text("L_PNUM"), "COM3");
    EXPECT_EQ(text("L_PSTAT"), "Нет подключения");
    EXPECT_EQ(fontColor(page.find("L_PSTAT")), 0xFFFF0000);
    EXPECT_TRUE(page.find("L_PSTAT")->toolTip().contains("/nonexistent/ttyUSB9"));
    EXPECT_FALSE(rateEnabled("br2")); // until "Стоп"
    form.connection().stop();
    EXPECT_TRUE(rateEnabled("br2"));
}

TEST_F(Connection, BitRateChangesOnlyWhileIdle) {
    form.action("br4")->trigger();
    EXPECT_EQ(form.connection().port().portSpeed(), BaudRate::Bps9600);
    EXPECT_TRUE(form.action("br4")->isChecked());
    form.action("br4")->trigger(); // choosing the marked entry again does nothing
    EXPECT_TRUE(form.action("br4")->isChecked());
    EXPECT_EQ(form.connection().port().portSpeed(), BaudRate::Bps9600);
    form.connection().connectToPort(1);
    EXPECT_FALSE(rateEnabled("br1"));
    EXPECT_TRUE(rateEnabled("br4"));
}

using EndToEnd = WithApp;

TEST_F(EndToEnd, SimulatedTrackerFillsThePage) {
    test::SimulatedTracker sim(KORVEL_SIM);
    ASSERT_TRUE(sim.started());
    MainWindow form({sim.link()}, noSystemPorts);
    form.connection().connectToPort(1);
    ASSERT_TRUE(form.connection().isConnected());
    QLocale::setDefault(QLocale::c());
    auto* lat = form.page().get<QLabel>("LL_GK0");
    EXPECT_TRUE(waitFor([&] { return lat->text() != "-"; }, 8000)) << "no position arrived";
    // The simulator's fuel sensors take their slots in the order they report: address 1
    // in slot 0, address 2 in slot 1.
    EXPECT_TRUE(waitFor([&] { return form.page().get<QLabel>("LLS1")->text() == "2:"; }, 8000));
    EXPECT_EQ(form.page().get<QLabel>("LLS0")->text(), "1:");
    // The satellite count and the HDOP (tenths) as the navigation line gives them.
    EXPECT_TRUE(QRegularExpression("^\\d+$").match(form.page().get<QLabel>("LL_GS0")->text()).hasMatch());
    EXPECT_TRUE(
        QRegularExpression("^\\d+\\.\\d$").match(form.page().get<QLabel>("LL_GS3")->text()).hasMatch());
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d{5}$").match(lat->text()).hasMatch())
        << lat->text().toStdString();
    EXPECT_EQ(form.page().get<QLabel>("L_PSTAT")->text(), "Ok");
    // Every received line is in the log, stamped.
    ASSERT_GT(form.page().memo->lineCount(), 0);
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  >")
                    .match(QString::fromLatin1(form.page().memo->line(0)))
                    .hasMatch());
    QLocale::setDefault(QLocale::system());
}

} // namespace
