// Connection control on the real window offscreen, against real pseudo-terminals
// and, end to end, the simulated tracker.

#include "LogView.h"
#include "MainForm.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace korvel;

namespace {

struct Pty {
    int master = -1, slave = -1;
    QString path;
    Pty() {
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLatin1(name);
        // The slave stays open here so the master keeps working between connects.
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    void Write(const QByteArray& bytes) const { ASSERT_EQ(::write(master, bytes.constData(), bytes.size()), bytes.size()); }
};

QList<TFoundPort> NoSystemPorts() { return {}; }

using test::WaitFor;

class WithApp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureApp(); }
};

class Connection : public WithApp {
protected:
    Pty a, b;
    TForm1 form{{a.path, b.path, QStringLiteral("/nonexistent/ttyUSB9")}, NoSystemPorts};
    TLoggerPage& page = form.Page();

    QString Text(const char* name) { return page.Get<QLabel>(name)->text(); }
    QList<QAction*> PortEntries() {
        QList<QAction*> out;
        for (QAction* a : form.DeviceItem->actions())
            if (a->property("Tag").toInt() > 0)
                out << a;
        return out;
    }
    bool RateEnabled(const char* name) { return form.Action(name)->isEnabled(); }
};

TEST_F(Connection, ListsGivenPortsFirstWithShortcutsAndButtons) {
    const QList<QAction*> entries = PortEntries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->property("Tag").toInt(), 1);
    EXPECT_TRUE(entries[0]->text().startsWith(a.path));
    EXPECT_EQ(entries[1]->shortcut(), QKeySequence("Ctrl+2"));
    auto* button = page.Panel0->findChild<QToolButton*>("PortButton3");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "3");
    EXPECT_TRUE(button->toolTip().startsWith("Порт COM3"));
    // Refreshing twice neither duplicates nor renumbers.
    form.FindActionExecute();
    form.FindActionExecute();
    EXPECT_EQ(PortEntries().size(), 3);
    EXPECT_EQ(page.Panel0->findChildren<QToolButton*>(QRegularExpression("^PortButton")).size(), 3);
    EXPECT_EQ(PortEntries()[1]->property("Tag").toInt(), 2);
}

TEST_F(Connection, ConnectReceiveStopAndSwitchPorts) {
    EXPECT_TRUE(RateEnabled("br3"));
    form.StartExecute(1);
    EXPECT_TRUE(form.Connected());
    EXPECT_EQ(Text("L_PSTAT"), "Ok");
    EXPECT_EQ(Text("L_PNUM"), "COM1");
    EXPECT_TRUE(form.Action("DoCommand")->isEnabled());
    EXPECT_FALSE(form.Action("SettingsPinWrite")->isEnabled()); // tag 1 keeps write actions off
    EXPECT_TRUE(page.Find("SpeedButton2")->isEnabled());
    EXPECT_FALSE(RateEnabled("br3"));
    EXPECT_TRUE(RateEnabled("br1")); // the marked entry stays as it is

    a.Write(">GK=55.1;37.2\r\n>DN=4711\r");
    ASSERT_TRUE(WaitFor([&] { return Text("LL_GK0") == "55.1"; }));
    EXPECT_EQ(Text("LL_PIN"), "15 B"); // the half line waits for its line feed
    a.Write("\n");
    ASSERT_TRUE(WaitFor([&] { return page.Memo->LineCount() == 2; }));

    // The same port again: display and log stay.
    form.StartExecute(1);
    EXPECT_EQ(Text("LL_GK0"), "55.1");
    EXPECT_EQ(page.Memo->LineCount(), 2);

    // Another port: display, log and count start afresh.
    form.StartExecute(2);
    EXPECT_TRUE(form.Connected());
    EXPECT_EQ(Text("LL_GK0"), "-");
    EXPECT_EQ(page.Memo->LineCount(), 0);
    EXPECT_EQ(Text("LL_PIN"), "0");
    EXPECT_EQ(Text("L_PNUM"), "COM2");

    form.Action("StopAction")->trigger();
    EXPECT_FALSE(form.Connected());
    EXPECT_EQ(Text("L_PNUM"), "-");
    EXPECT_EQ(Text("L_PSTAT"), "Нет подключения");
    EXPECT_FALSE(form.Action("DoCommand")->isEnabled());
    EXPECT_TRUE(RateEnabled("br3"));
}

TEST_F(Connection, FailedOpenShowsTheReasonAsTooltip) {
    form.StartExecute(3);
    EXPECT_FALSE(form.Connected());
    EXPECT_EQ(Text("L_PNUM"), "COM3");
    EXPECT_EQ(Text("L_PSTAT"), "Нет подключения");
    EXPECT_EQ(FontColor(page.Find("L_PSTAT")), 0xFFFF0000);
    EXPECT_TRUE(page.Find("L_PSTAT")->toolTip().contains("/nonexistent/ttyUSB9"));
    EXPECT_FALSE(RateEnabled("br2")); // until "Стоп"
    form.StopActionExecute();
    EXPECT_TRUE(RateEnabled("br2"));
}

TEST_F(Connection, BitRateChangesOnlyWhileIdle) {
    form.Action("br4")->trigger();
    EXPECT_EQ(form.Q.PortSpeed(), br9600);
    EXPECT_TRUE(form.Action("br4")->isChecked());
    form.Action("br4")->trigger(); // choosing the marked entry again does nothing
    EXPECT_TRUE(form.Action("br4")->isChecked());
    EXPECT_EQ(form.Q.PortSpeed(), br9600);
    form.StartExecute(1);
    EXPECT_FALSE(RateEnabled("br1"));
    EXPECT_TRUE(RateEnabled("br4"));
}

using EndToEnd = WithApp;

TEST_F(EndToEnd, SimulatedTrackerFillsThePage) {
    test::SimulatedTracker sim(KORVEL_SIM);
    ASSERT_TRUE(sim.Started());
    TForm1 form({sim.Link()}, NoSystemPorts);
    form.StartExecute(1);
    ASSERT_TRUE(form.Connected());
    auto* lat = form.Page().Get<QLabel>("LL_GK0");
    EXPECT_TRUE(WaitFor([&] { return lat->text() != "-"; }, 8000)) << "no position arrived";
    EXPECT_GT(form.Page().Memo->LineCount(), 0);
    EXPECT_NE(form.Page().Get<QLabel>("LL_GS0")->text(), "-");
}

} // namespace
