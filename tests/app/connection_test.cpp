// Connection control on the real window offscreen, against real pseudo-terminals
// and, end to end, the simulated tracker.

#include "app/MainWindow.h"
#include "display/Widgets.h"
#include "log/LogView.h"
#include "tests/common/Pty.h"
#include "tests/common/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <numeric>

#include <termios.h>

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
    // "COM1", two spaces, the node's own name; the full path as its tooltip.
    EXPECT_EQ(entries[0]->text(), "COM1  " + QFileInfo(a.path).fileName());
    EXPECT_EQ(entries[0]->toolTip(), a.path);
    EXPECT_EQ(entries[2]->text(), "COM3  ttyUSB9");
    EXPECT_EQ(entries[1]->shortcut(), QKeySequence("Ctrl+2"));
    auto* button = page.container()->findChild<QToolButton*>("PortButton3");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "3");
    EXPECT_EQ(button->toolTip(), "Порт COM3\n/nonexistent/ttyUSB9");
    // Refreshing twice neither duplicates nor renumbers.
    form.connection().refreshPorts();
    form.connection().refreshPorts();
    EXPECT_EQ(portEntries().size(), 3);
    EXPECT_EQ(page.container()->findChildren<QToolButton*>(QRegularExpression("^PortButton")).size(), 3);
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
    ASSERT_TRUE(waitFor([&] { return page.logView()->lineCount() == 2; }));

    // The same port again: display and log stay.
    form.connection().connectToPort(1);
    EXPECT_EQ(text("LL_GK0"), "55.1");
    EXPECT_EQ(page.logView()->lineCount(), 2);

    // Another port: display, log and count start afresh.
    form.connection().connectToPort(2);
    EXPECT_TRUE(form.connection().isConnected());
    EXPECT_EQ(text("LL_GK0"), "-");
    EXPECT_EQ(page.logView()->lineCount(), 0);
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

// The page as the technician sees it while the device is gone and when it is back.
struct LinkView {
    QString state;
    QRgb colour;
    bool commands;
};

class LinkLife : public WithApp {
  protected:
    QTemporaryDir dir;
    QList<FoundPort> listed; // what the system lists, changed by the test
    MainWindow form{{}, [this] { return listed; }};
    LoggerPage& page = form.page();

    QString text(const char* name) { return page.get<QLabel>(name)->text(); }
    LinkView view() {
        return {text("L_PSTAT"), fontColor(page.find("L_PSTAT")), form.action("DoCommand")->isEnabled()};
    }
    void expectView(const LinkView& want) {
        const LinkView got = view();
        EXPECT_EQ(got.state, want.state);
        EXPECT_EQ(got.colour, want.colour);
        EXPECT_EQ(got.commands, want.commands);
        EXPECT_EQ(page.find("SpeedButton2")->isEnabled(), want.commands);
    }
    // A device node in the test's folder: a symlink to a pseudo-terminal.
    QString plug(const char* name, const Pty& pty) {
        const QString node = dir.filePath(name);
        QFile::remove(node);
        EXPECT_TRUE(QFile::link(pty.path, node));
        return node;
    }
    QAction* entry(int number) {
        for (QAction* e : form.connection().portEntries())
            if (e->data().toInt() == number) return e;
        return nullptr;
    }
    QList<int> numbers() {
        QList<int> out;
        for (QAction* e : form.connection().portEntries())
            out << e->data().toInt();
        return out;
    }
    QRgb buttonTextColour(int number) {
        auto* button = page.container()->findChild<QToolButton*>(QStringLiteral("PortButton%1").arg(number));
        return button ? button->parentWidget()->palette().color(QPalette::ButtonText).rgba() : 0;
    }
    // The colour a bar's fill is painted in.
    QRgb barFill(const char* bar) { return page.find(bar)->palette().color(QPalette::Highlight).rgba(); }
    QRgb buttonColour(int number) {
        auto* button = page.container()->findChild<QToolButton*>(QStringLiteral("PortButton%1").arg(number));
        return button ? button->parentWidget()->palette().color(QPalette::Window).rgb() : 0;
    }
};

const LinkView kOk{"Ok", 0xFF000000, true};
const LinkView kNoLink{"Нет связи", 0xFFFF0000, false};

// An adapter with a serial number: lost, shown as lost with the last values kept,
// and back by itself when the same adapter returns.
TEST_F(LinkLife, LostAndBackWithTheSameAdapter) {
    const DeviceIdentity cp2102{"10c4", "ea60", "0001", {}};
    auto first = std::make_unique<Pty>();
    const QString node = plug("ttyUSB0", *first);
    listed = {{node, "CP2102 USB to UART", cp2102}};
    form.connection().refreshPorts();
    form.connection().connectToPort(1);
    expectView(kOk);
    ASSERT_TRUE(first->write(">GK=55.1;37.2\r\n>GS=7;7.0;152;30;97\r\n>ML=20\r\n>PB=12695;3951\r\n"));
    ASSERT_TRUE(
        waitFor([&] { return text("LL_GK0") == "55.1" && text("LL_GS3") != "-" && text("LL_PB1") != "-"; }));
    const QRgb liveFill = barFill("SB_ML");
    ASSERT_NE(liveFill, 0xFF808080u);
    ASSERT_EQ(barFill("SB_PB"), liveFill);
    const QRgb hdopColour = fontColor(page.find("LL_GS3"));
    ASSERT_EQ(hdopColour, 0xFF808000u); // doubtful: olive
    QAction* chosen = entry(1);

    first.reset();
    listed.clear(); // the system no longer lists it
    ASSERT_TRUE(waitFor([&] { return view().state == kNoLink.state; }, 1000)); // the loss is seen at once
    expectView(kNoLink);
    const QString tip = page.find("L_PSTAT")->toolTip();
    EXPECT_TRUE(tip.contains("устройство отключено")) << tip.toStdString();
    EXPECT_TRUE(QRegularExpression("в \\d\\d:\\d\\d:\\d\\d").match(tip).hasMatch()) << tip.toStdString();
    EXPECT_TRUE(tip.contains("сам")) << tip.toStdString();
    EXPECT_EQ(text("LL_GK0"), "55.1"); // the last known values stay, grey, saying since when
    for (const char* field : {"LL_GK0", "LL_GS3"}) {
        EXPECT_EQ(fontColor(page.find(field)), 0xFF808080u) << field;
        const QString note = page.find(field)->toolTip();
        EXPECT_TRUE(
            QRegularExpression("^Получено до потери связи в \\d\\d:\\d\\d:\\d\\d$").match(note).hasMatch())
            << note.toStdString();
    }
    // The bars grey with the values, saying since when, their positions kept.
    for (const char* bar : {"SB_ML", "SB_PB"}) {
        EXPECT_EQ(barFill(bar), 0xFF808080u) << bar;
        EXPECT_TRUE(page.find(bar)->toolTip().startsWith("Получено до потери связи в")) << bar;
    }
    EXPECT_EQ(page.get<QProgressBar>("SB_ML")->value(), 20);
    EXPECT_EQ(fontColor(page.find("LL_DN")), 0xFF808080u); // nothing received: still the empty look
    EXPECT_TRUE(page.find("LL_DN")->toolTip().isEmpty());
    EXPECT_EQ(buttonTextColour(1), 0xFFFF0000u); // the port's button says it is lost
    EXPECT_EQ(text("L_PNUM"), "COM1");           // still the chosen port
    EXPECT_TRUE(form.action("StopAction")->isEnabled());
    // Shown whole in its field.
    auto* state = page.get<QLabel>("L_PSTAT");
    EXPECT_GE(state->contentsRect().width(), state->fontMetrics().horizontalAdvance(state->text()));
    // A refresh that no longer finds it leaves its entry alone.
    form.connection().refreshPorts();
    EXPECT_EQ(entry(1), chosen);

    // The same adapter again: reopened by itself, the values still there until new ones come.
    Pty second;
    plug("ttyUSB0", second);
    listed = {{node, "CP2102 USB to UART", cp2102}};
    ASSERT_TRUE(waitFor([&] { return view().state == kOk.state; }, 4000));
    expectView(kOk);
    EXPECT_TRUE(page.find("L_PSTAT")->toolTip().isEmpty());
    EXPECT_NE(buttonTextColour(1), 0xFFFF0000u);
    EXPECT_EQ(text("LL_GK0"), "55.1");
    // Grey until the tracker sends each again; then the decoder's colour is back.
    EXPECT_EQ(fontColor(page.find("LL_GS3")), 0xFF808080u);
    ASSERT_TRUE(second.write(">GK=56.2;37.2\r\n"));
    ASSERT_TRUE(waitFor([&] { return text("LL_GK0") == "56.2"; }));
    EXPECT_EQ(fontColor(page.find("LL_GK0")), 0xFF000000u);
    EXPECT_TRUE(page.find("LL_GK0")->toolTip().isEmpty());
    EXPECT_EQ(fontColor(page.find("LL_GS3")), 0xFF808080u);
    ASSERT_TRUE(second.write(">GS=7;7.0;152;30;97\r\n"));
    ASSERT_TRUE(waitFor([&] { return fontColor(page.find("LL_GS3")) == hdopColour; }));
    EXPECT_TRUE(page.find("LL_GS3")->toolTip().isEmpty());
    // A bar takes its colour back with its next position, the same one included.
    EXPECT_EQ(barFill("SB_ML"), 0xFF808080u);
    ASSERT_TRUE(second.write(">ML=20\r\n"));
    ASSERT_TRUE(waitFor([&] { return barFill("SB_ML") == liveFill; }));
    EXPECT_TRUE(page.find("SB_ML")->toolTip().isEmpty());
    EXPECT_EQ(barFill("SB_PB"), 0xFF808080u);
}

// An open port that stays silent says so beside "Ok" after a few seconds, until the first byte.
TEST_F(LinkLife, ASilentPortSaysNoData) {
    EXPECT_EQ(form.connection().portConnection().noDataAfterMs(), 5000);
    form.connection().portConnection().setNoDataAfterMs(200); // the test need not wait the 5 s
    Pty silent;
    listed = {{plug("ttyS0", silent), {}, {}}};
    form.connection().refreshPorts();
    form.connection().connectToPort(1);
    expectView(kOk);
    auto* note = page.container()->findChild<QLabel*>("NoDataNote");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isHidden());
    ASSERT_TRUE(waitFor([&] { return !note->isHidden(); }, 10000));
    EXPECT_EQ(note->text(), "нет данных");
    EXPECT_EQ(text("L_PSTAT"), "Ok");
    QHelpEvent hover(QEvent::ToolTip, QPoint(1, 1), note->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(note, &hover);
    EXPECT_TRUE(
        QRegularExpression("^Порт открыт; от трекера нет данных \\d+ с — проверьте кабель и скорость$")
            .match(note->toolTip())
            .hasMatch())
        << note->toolTip().toStdString();
    // A byte without a line end is data too.
    ASSERT_TRUE(silent.write(">"));
    ASSERT_TRUE(waitFor([&] { return note->isHidden(); }));
    EXPECT_EQ(text("L_PSTAT"), "Ok");
}

// A pseudo-terminal has no identity: whatever takes its path later is not
// opened by itself, only when the user says so (Ctrl+N).
TEST_F(LinkLife, AnotherDeviceAtThePathWaitsForTheUser) {
    EXPECT_FALSE(form.action("ReconnectAction")->isEnabled()); // nothing chosen yet
    EXPECT_EQ(form.action("ReconnectAction")->shortcut(), QKeySequence("Ctrl+N"));
    auto first = std::make_unique<Pty>();
    listed = {{plug("tracker", *first), {}, {}}};
    form.connection().refreshPorts();
    form.connection().connectToPort(1);
    expectView(kOk);
    EXPECT_TRUE(form.action("ReconnectAction")->isEnabled());
    ASSERT_TRUE(first->write(">GK=55.1;37.2\r\n"));
    ASSERT_TRUE(waitFor([&] { return text("LL_GK0") == "55.1"; }));

    first->closeMaster();
    ASSERT_TRUE(waitFor([&] { return view().state == kNoLink.state; }, 1000));
    expectView(kNoLink);
    EXPECT_TRUE(page.find("L_PSTAT")->toolTip().contains("«Подключить» (Ctrl+N)"));

    Pty other;
    plug("tracker", other);
    termios before{};
    ::tcgetattr(other.slave, &before);
    // What runs by itself while the device is away runs now, instead of waiting for its
    // timer: the port list's refresh and the look for the lost device.
    form.connection().refreshPorts();
    EXPECT_FALSE(form.connection().port().lookForDevice());
    QCoreApplication::processEvents();
    expectView(kNoLink);
    termios after{};
    ::tcgetattr(other.slave, &after);
    EXPECT_EQ(after.c_cflag, before.c_cflag); // never opened, never set up
    EXPECT_EQ(after.c_lflag, before.c_lflag);

    form.action("ReconnectAction")->trigger();
    expectView(kOk);
    EXPECT_EQ(text("LL_GK0"), "55.1"); // the same port: display and log stay
    ASSERT_TRUE(other.write(">GK=57.3;37.2\r\n"));
    ASSERT_TRUE(waitFor([&] { return text("LL_GK0") == "57.3"; }));
}

// Adapters come and go without a click; numbers stay for the run and the open
// port's entry is never touched.
TEST_F(LinkLife, PortListFollowsTheSystem) {
    Pty usb0, acm0, usb1, acm1;
    const FoundPort cp2102{plug("ttyUSB0", usb0), "CP2102 USB to UART", {"10c4", "ea60", "0001", {}}};
    const FoundPort modem{plug("ttyACM0", acm0), {}, {}};
    const FoundPort ftdi{plug("ttyUSB1", usb1), "FT232R", {"0403", "6001", "A5", {}}};
    const FoundPort another{plug("ttyACM1", acm1), {}, {}};
    listed = {cp2102, modem};
    form.connection().refreshPorts();
    ASSERT_EQ(numbers(), (QList<int>{1, 2}));
    EXPECT_EQ(entry(1)->text(), "COM1  ttyUSB0 — CP2102 USB to UART");
    EXPECT_EQ(entry(1)->toolTip(), cp2102.path);
    EXPECT_EQ(entry(2)->text(), "COM2  ttyACM0");
    QAction* open = entry(1);
    open->trigger(); // chosen from the menu: marked

    // Plugged in: shows up by itself.
    listed = {cp2102, modem, ftdi};
    ASSERT_TRUE(waitFor([&] { return numbers().size() == 3; }, 5000));
    EXPECT_EQ(numbers(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(entry(1), open);
    EXPECT_TRUE(open->isChecked());
    EXPECT_EQ(buttonColour(1), 0xFF000000u); // still shown as the connected one
    ASSERT_TRUE(page.container()->findChild<QToolButton*>("PortButton3"));

    // Pulled out, the open one too: the open entry stays, the others go.
    listed = {ftdi};
    form.connection().refreshPorts();
    EXPECT_EQ(numbers(), (QList<int>{1, 3}));
    EXPECT_EQ(entry(1), open);
    EXPECT_FALSE(page.container()->findChild<QToolButton*>("PortButton2"));
    EXPECT_EQ(text("L_PNUM"), "COM1");

    // Back again with their numbers; a new one takes the next free number.
    listed = {another, ftdi, modem};
    form.connection().refreshPorts();
    EXPECT_EQ(numbers(), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(entry(4)->text(), "COM4  ttyACM1");
    // The entries stand in number order in the menu and in the strip.
    QList<int> menuOrder;
    for (QAction* a : form.findChild<QMenu*>("DeviceItem")->actions())
        if (form.connection().portEntries().contains(a)) menuOrder << a->data().toInt();
    EXPECT_EQ(menuOrder, (QList<int>{1, 2, 3, 4}));
    int last = -1;
    for (int n : {1, 2, 3, 4}) {
        const int at = page.container()
                           ->findChild<QToolButton*>(QStringLiteral("PortButton%1").arg(n))
                           ->parentWidget()
                           ->x();
        EXPECT_GT(at, last) << n;
        last = at;
    }

    // Once stopped, the absent adapter's entry goes too.
    form.connection().stop();
    form.connection().refreshPorts();
    EXPECT_EQ(numbers(), (QList<int>{2, 3, 4}));
}

// The connection strip with 1 to 20 ports at the narrowest and a wide window: the buttons
// stand 28 px apart without overlapping, those that do not fit are in the "…" menu, and Stop
// keeps its place at the strip's right end, where a click reaches it.
TEST_F(WithApp, PortButtonsFitTheStripAndStopStaysWithinReach) {
    QList<FoundPort> listed;
    Pty twentieth; // the one port that opens
    const PortEnumerator enumerate = [&] { return listed; };
    MainWindow form({}, enumerate, WindowOptions{.keepJournal = false});
    LoggerPage& page = form.page();
    QWidget* strip = page.find("PanelCOM");
    QWidget* stop = page.find("SpeedButton9");
    auto* caption = page.get<QLabel>("Panel289");
    auto* more = page.container()->findChild<QToolButton*>("PortMore");
    auto* menu = page.container()->findChild<QMenu*>("PortMoreMenu");
    ASSERT_TRUE(more && menu);
    auto within = [&](QWidget* w) { return QRect(w->mapTo(strip, QPoint(0, 0)), w->size()); };
    for (int width : {1024, 1920}) {
        form.resize(width, 600);
        form.show();
        for (int count = 1; count <= 20; ++count) {
            SCOPED_TRACE(testing::Message() << width << " px, " << count << " ports");
            listed.clear();
            for (int i = 0; i < count; ++i)
                listed.append(
                    {i == 19 ? twentieth.path : QStringLiteral("/nonexistent/ttyUSB%1").arg(i), {}, {}});
            form.connection().refreshPorts();
            QApplication::processEvents();
            QApplication::processEvents();

            // The cells shown, left to right, and the ports each way reaches.
            QList<QWidget*> cells;
            QList<int> reached;
            for (int n = 1; n <= count; ++n) {
                auto* button =
                    page.container()->findChild<QToolButton*>(QStringLiteral("PortButton%1").arg(n));
                ASSERT_TRUE(button) << n;
                if (!button->isVisibleTo(&form)) continue;
                cells << button->parentWidget();
                reached << n;
            }
            if (more->isVisibleTo(&form)) {
                cells << more->parentWidget();
                for (QAction* entry : menu->actions())
                    reached << entry->data().toInt();
            }
            QList<int> all(count);
            std::iota(all.begin(), all.end(), 1);
            EXPECT_EQ(reached, all) << "every port once, in number order";
            ASSERT_FALSE(cells.isEmpty());

            const QRect stopCell = within(stop->parentWidget());
            EXPECT_TRUE(strip->rect().contains(stopCell));
            EXPECT_LE(strip->width() - stopCell.right() - 1, 2) << "Stop at the strip's right end";
            EXPECT_GT(within(cells.first()).left(), within(caption).right());
            for (qsizetype i = 0; i < cells.size(); ++i) {
                const QRect cell = within(cells[i]);
                EXPECT_EQ(cell.width(), 28);
                if (i > 0) {
                    EXPECT_EQ(cell.left() - within(cells[i - 1]).left(), 28) << "pitch";
                }
                EXPECT_LE(cell.right() + 4, stopCell.left() - 1) << "a 4 px gap before Stop";
            }
            // The caption keeps its short form readable.
            EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance("COM") + caption->indent());
            // Whatever lies at Stop's centre is Stop.
            const QPoint centre = stop->mapTo(&form, stop->rect().center());
            QWidget* hit = form.childAt(centre);
            EXPECT_TRUE(hit == stop || stop->isAncestorOf(hit))
                << (hit ? hit->objectName().toStdString() : "");
        }
    }
    // A port in the menu is chosen from it, and the "…" shows it is the open one.
    ASSERT_TRUE(more->isVisibleTo(&form));
    QAction* last = menu->actions().last();
    EXPECT_EQ(last->data().toInt(), 20);
    last->trigger();
    ASSERT_TRUE(form.connection().isConnected());
    EXPECT_EQ(page.get<QLabel>("L_PNUM")->text(), "COM20");
    EXPECT_EQ(more->parentWidget()->palette().color(QPalette::Window).rgb(), 0xFF000000u);
    form.connection().stop();
    // Fewer ports again: all of them buttons, no "…".
    listed = listed.mid(0, 3);
    form.connection().refreshPorts();
    QApplication::processEvents();
    EXPECT_FALSE(more->isVisibleTo(&form));
    EXPECT_TRUE(page.container()->findChild<QToolButton*>("PortButton3")->isVisibleTo(&form));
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
    ASSERT_GT(form.page().logView()->lineCount(), 0);
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  >")
                    .match(QString::fromLatin1(form.page().logView()->line(0)))
                    .hasMatch());
    QLocale::setDefault(QLocale::system());
}

} // namespace
