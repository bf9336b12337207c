// The main window offscreen: start-up state, the value setter, the reset and the
// sensor area, all through the real widgets.

#include "app/MainWindow.h"
#include "core/AppFolders.h"
#include "core/Version.h"
#include "decoder/Decoder.h"
#include "log/LogView.h"
#include "tests/common/TestSupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace korvel;

namespace {

constexpr QRgb kGrey = 0xFF808080;

class Window : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensureApp(); }
    MainWindow form;
    LoggerPage& page = form.page();

    QLabel* Label(const char* name) { return page.get<QLabel>(name); }
    int rowHeight(const char* field) { return panelHeight(LoggerPage::rowOf(page.find(field))); }
    void feed(const QByteArray& block) { form.receiveData(block.constData(), int(block.size())); }
};

// Runs write inside the event loop, as a read does, then waits for the refresh that
// follows to take the model's changes, and lets the paint and relayout it asks for run.
void writeThenRefresh(const PageModel& model, const std::function<void()>& write) {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        write();
        loop.quit();
    });
    loop.exec();
    ASSERT_TRUE(test::waitFor([&] { return !model.hasChanges(); }));
    QApplication::processEvents();
    QApplication::processEvents();
}

TEST_F(Window, StartsWithTheEmptyPage) {
    for (QWidget* w : page.valueFields()) {
        const QString name = w->objectName();
        SCOPED_TRACE(name.toStdString());
        if (qobject_cast<MaskEdit*>(w)) {
            EXPECT_EQ(static_cast<QLineEdit*>(w)->text(), "");
        } else if (!name.startsWith("LL_")) {
            continue;
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            EXPECT_EQ(edit->text(), "-");
            EXPECT_EQ(fontColor(edit), kGrey);
        } else {
            EXPECT_EQ(static_cast<QLabel*>(w)->text(), "-");
            EXPECT_EQ(fontColor(w), kGrey);
        }
    }
    EXPECT_EQ(Label("L_PNUM")->text(), "---");
    EXPECT_EQ(Label("L_PSTAT")->text(), "Нет подключения");
    EXPECT_EQ(fontColor(Label("L_PSTAT")), 0xFFFF0000);
    EXPECT_FALSE(page.sensorsNotice()->isHidden());
    for (const char* header :
         {"Panel366", "Panel375", "Panel365", "Panel364", "Panel363", "Panel332", "Panel42"})
        EXPECT_EQ(panelHeight(page.find(header)), 1) << header;
    EXPECT_EQ(rowHeight("LL_CV0"), 1);
    EXPECT_EQ(rowHeight("LL_LS9T"), 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Label(QStringLiteral("LLS%1").arg(i).toLatin1())->text(),
                  i < 6 ? ":" : QStringLiteral("%1:").arg(i));
    EXPECT_EQ(Label("LLOWT5")->text(), ":");
    EXPECT_EQ(Label("LL3")->text(), "3:");
    EXPECT_FALSE(form.action("DoCommand")->isEnabled());
    EXPECT_FALSE(form.action("DeviceRestart")->isEnabled());
    EXPECT_TRUE(form.action("SaveAction")->isEnabled());
    EXPECT_EQ(form.action("DeviceRestart")->text(),
              QString::fromUtf8("P\xD0\xB5старт устройства")); // Latin P
    EXPECT_EQ(form.pages()->currentIndex(), 0);
}

TEST_F(Window, SetVActsByKindOfControl) {
    form.pipeline().model().setValue("LL_DI0", "Korvel 3", 0xFFFF0000);
    EXPECT_EQ(Label("LL_DI0")->text(), "Korvel 3");
    EXPECT_EQ(fontColor(Label("LL_DI0")), 0xFFFF0000);

    form.pipeline().model().setValue("LL_DN", "12345", 0xFF000000);
    EXPECT_EQ(page.get<QLineEdit>("LL_DN")->text(), "12345");
    EXPECT_EQ(fontColor(page.find("LL_DN")), 0xFF000000);
    EXPECT_TRUE(page.get<QLineEdit>("LL_DN")->isReadOnly());

    const QRgb before = fontColor(page.find("LL_SP"));
    form.pipeline().model().setValue("LL_SP", "1234", 0xFFFF0000);
    EXPECT_EQ(page.get<QLineEdit>("LL_SP")->text(), "1234");
    EXPECT_EQ(fontColor(page.find("LL_SP")), before);

    form.resetDisplay();
    EXPECT_EQ(page.get<QLineEdit>("LL_DN")->text(), "-");
    EXPECT_EQ(fontColor(page.find("LL_DN")), kGrey);
    EXPECT_EQ(page.get<QLineEdit>("LL_SP")->text(), "1234"); // masked edits are not cleared
}

TEST_F(Window, TrackerTextIsNeverMarkup) {
    for (QLabel* label : page.container()->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

// With the window shown and its event loop running, values, captions and bar
// positions wait for the next refresh and only the newest of each is painted; the
// receive log is refreshed in the same pass; the decoder already reads the caption it
// wrote, and a reset lets nothing stale through.
TEST_F(Window, WritesWhileShownWaitForOneRefresh) {
    form.show();
    PageModel& display = form.pipeline().model();
    struct Seen {
        QString value, caption, captionRead, afterReset;
        int bar = -1;
        int logRange = -1;
    } before, after;
    QScrollBar* logBar = page.logView()->verticalScrollBar();
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        for (int i = 0; i < 200; ++i)
            display.writeLog(">DI0=1");
        display.setValue("LL_DI0", "1", 0xFF000000);
        display.setValue("LL_DI0", "2", 0xFFFF0000);
        display.setCaption("LLS0", "17:");
        display.setBarPosition("SB_ML", 20);
        before = {Label("LL_DI0")->text(),
                  Label("LLS0")->text(),
                  display.caption("LLS0"),
                  {},
                  page.get<QProgressBar>("SB_ML")->value(),
                  logBar->maximum()};
        // The first refresh, whichever asked for it, brings both up to date: seen as soon as
        // the model's changes were taken.
        auto* poll = new QTimer(&loop);
        poll->setInterval(1);
        QObject::connect(poll, &QTimer::timeout, &loop, [&, poll] {
            if (display.hasChanges()) return;
            poll->stop();
            after = {Label("LL_DI0")->text(),
                     Label("LLS0")->text(),
                     display.caption("LLS0"),
                     {},
                     page.get<QProgressBar>("SB_ML")->value(),
                     logBar->maximum()};
            display.setValue("LL_DI0", "3", 0xFF000000);
            form.resetDisplay();
            after.afterReset = Label("LL_DI0")->text();
            loop.quit();
        });
        poll->start();
        QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a refresh that never comes fails below
    });
    loop.exec();
    EXPECT_EQ(before.value, "-");
    EXPECT_EQ(before.caption, ":");
    EXPECT_EQ(before.captionRead, "17:");
    EXPECT_EQ(before.bar, 0);
    EXPECT_EQ(before.logRange, 0);
    EXPECT_EQ(after.value, "2");
    EXPECT_GT(after.logRange, 0);
    EXPECT_EQ(fontColor(Label("LL_DI0")), kGrey);
    EXPECT_EQ(after.caption, "17:");
    EXPECT_EQ(after.captionRead, "17:");
    EXPECT_EQ(after.bar, 20);
    EXPECT_EQ(after.afterReset, "-");
}

// A new value relays out only what it may move: labels sized by their text still get
// the room a longer text needs, labels in a given width show it whole or cut with "…".
TEST_F(Window, LongerValuesGetTheirRoomAfterARefresh) {
    form.resize(1280, 800);
    form.show();
    PageModel& display = form.pipeline().model();
    const struct {
        const char* field;
        const char* shortText;
        const char* longText;
    } cases[] = {
        {"LL_PIN", "14 B", "1023.9 MB"},             // sized by its text
        {"LL_PB1", "3.9 В", "12.70 В (заряжается)"}, // sized by its text, beside a bar
        {"LL_DI0", "Korvel 3", "Korvel 3 rev. 2 / build 20261215 / long model name"}, // width given
        {"LL_LS0Y", "1", "123456.789 l / 98765 Hz"},                                  // fixed width
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        for (const char* text : {c.shortText, c.longText}) {
            writeThenRefresh(form.pipeline().model(),
                             [&] { display.setValue(c.field, QString::fromUtf8(text), 0xFF000000); });
            auto* label = static_cast<ValueLabel*>(Label(c.field));
            ASSERT_EQ(label->text(), QString::fromUtf8(text));
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            const bool whole = needed <= label->contentsRect().width();
            const bool sizedByText = label->sizePolicy().horizontalPolicy() == QSizePolicy::Preferred;
            if (sizedByText) {
                EXPECT_TRUE(whole) << needed << " px in " << label->contentsRect().width();
            }
            if (!whole) {
                EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026)));
                EXPECT_EQ(label->toolTip(), label->text());
            }
        }
    }
}

// A new value that takes the room the old one had repaints its label alone: the row
// beneath it is neither painted nor laid out again.
TEST_F(Window, ANewValueOfTheSameSizeRepaintsOnlyItsLabel) {
    form.resize(1280, 800);
    form.show();
    PageModel& display = form.pipeline().model();
    const struct {
        const char* field;
        const char* first;
        const char* second;
    } cases[] = {
        {"LL_DI0", "Korvel 3", "Korvel 3 rev. 2"}, // width given by the row
        {"LL_PIN", "14 B", "28 B"},                // sized by its text, same digits' width
    };
    auto show = [&](const char* field, const char* text) {
        writeThenRefresh(form.pipeline().model(),
                         [&] { display.setValue(field, QString::fromUtf8(text), 0xFF000000); });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        show(c.field, c.first);
        QWidget* label = page.find(c.field);
        const test::EventCounter onLabel(label), onRow(LoggerPage::rowOf(label));
        show(c.field, c.second);
        EXPECT_EQ(static_cast<QLabel*>(label)->text(), QString::fromUtf8(c.second));
        EXPECT_GT(onLabel.count(QEvent::Paint), 0);
        EXPECT_EQ(onRow.count(QEvent::Paint), 0);
        EXPECT_EQ(onRow.count(QEvent::LayoutRequest), 0);
    }
}

// A value label paints a whole value from the text it measured; what it shows is what a
// plain label with its font shows, pixel for pixel, in every alignment, colour and state.
TEST(ValueLabelPainting, AWholeValueLooksAsInAPlainLabel) {
    test::ensureApp();
    const Qt::Alignment alignments[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,
                                        Qt::AlignCenter};
    const QString texts[] = {QStringLiteral("55.75123"), QStringLiteral("Пройдена  "),
                             QStringLiteral("<b>12</b> В"), QStringLiteral(" 3[1024] B")};
    for (Qt::Alignment align : alignments)
        for (const QString& text : texts)
            for (bool enabled : {true, false}) {
                SCOPED_TRACE(
                    QStringLiteral("%1 / %2 / %3").arg(int(align)).arg(text).arg(enabled).toStdString());
                ValueLabel value(text);
                QLabel plain(text);
                plain.setTextFormat(Qt::PlainText);
                plain.setFont(value.font());
                for (QLabel* label : {static_cast<QLabel*>(&plain), static_cast<QLabel*>(&value)}) {
                    label->setAlignment(align);
                    label->setAutoFillBackground(true);
                    setFontColor(label, 0xFFFF0000);
                    label->setEnabled(enabled);
                    label->resize(160, 20);
                }
                ASSERT_FALSE(value.isElided());
                EXPECT_EQ(value.grab().toImage(), plain.grab().toImage());
                // An alignment set after the value was measured and painted counts too.
                for (QLabel* label : {static_cast<QLabel*>(&plain), static_cast<QLabel*>(&value)})
                    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                EXPECT_EQ(value.grab().toImage(), plain.grab().toImage());
            }
}

// A bar moved by a refresh is painted with the rest of that refresh, not on its own
// at once, and it is painted.
TEST_F(Window, ABarIsPaintedWithTheRefreshThatMovedIt) {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* bar = page.get<QProgressBar>("SB_ML");
    const test::EventCounter counter(bar);
    int paintsAtFlush = -1;
    writeThenRefresh(form.pipeline().model(), [&] {
        form.pipeline().model().setBarPosition("SB_ML", 20);
        form.page().render();
        paintsAtFlush = counter.count(QEvent::Paint);
    });
    EXPECT_EQ(bar->value(), 20);
    EXPECT_EQ(paintsAtFlush, 0);
    EXPECT_GT(counter.count(QEvent::Paint), 0);
}

TEST_F(Window, ResetClearsOnlyNamesStartingWithLL_) {
    form.pipeline().model().setValue("L_PSTAT", "Ok", 0xFF000000);
    form.pipeline().model().setCaption("LL0", "A0:");
    form.pipeline().model().setCaption("LLS0", "17:");
    form.pipeline().model().setCaption("LLS7", "33:");
    form.pipeline().model().setBarPosition("SB_ML", 20);
    form.pipeline().model().setBarPosition("SB_PB", 3);
    form.resetDisplay();
    EXPECT_EQ(Label("L_PSTAT")->text(), "Ok");
    EXPECT_EQ(fontColor(Label("L_PSTAT")), 0xFF000000);
    EXPECT_EQ(Label("LL0")->text(), "0:");
    EXPECT_EQ(Label("LLS0")->text(), ":");
    EXPECT_EQ(Label("LLS7")->text(), "33:"); // slots 6 to 9 keep their captions
    EXPECT_EQ(page.get<QProgressBar>("SB_ML")->value(), 0);
    EXPECT_EQ(page.get<QProgressBar>("SB_PB")->value(), 0);
}

TEST_F(Window, FirstValueOpensItsRowAndGroupHeaderOnly) {
    form.pipeline().model().setValue("LL_OW0", "21.5", 0xFF000000);
    EXPECT_EQ(rowHeight("LL_OW0"), 20);
    EXPECT_EQ(panelHeight(page.find("Panel364")), 20);
    EXPECT_TRUE(page.sensorsNotice()->isHidden());
    for (const char* other : {"Panel366", "Panel375", "Panel365", "Panel363", "Panel332", "Panel42"})
        EXPECT_EQ(panelHeight(page.find(other)), 1) << other;

    form.pipeline().model().setValue("LL_LS4Z", "1200", 0xFF000000);
    EXPECT_EQ(rowHeight("LL_LS4Y"), 20);
    EXPECT_EQ(panelHeight(page.find("Panel332")), 20);
    EXPECT_EQ(panelHeight(page.find("Panel42")), 20);

    // A Tag-1 field's row opens once; a non-sensor field never changes its row.
    form.pipeline().model().setValue("LL_DI0", "x", 0xFF000000);
    EXPECT_EQ(rowHeight("LL_DI0"), 20);

    // The reset closes rows and headers but leaves "Датчики не обнаружены" hidden
    // until the sensor area is arranged again.
    form.resetDisplay();
    EXPECT_EQ(rowHeight("LL_OW0"), 1);
    EXPECT_EQ(panelHeight(page.find("Panel364")), 1);
    EXPECT_EQ(panelHeight(page.find("Panel42")), 1);
    EXPECT_TRUE(page.sensorsNotice()->isHidden());
    form.page().arrangeSensorArea();
    EXPECT_FALSE(page.sensorsNotice()->isHidden());
}

TEST_F(Window, NoSensorsNoticeReturnsWhenTheSensorAreaIsResizedAfterAReset) {
    form.resize(1280, 800);
    form.show();
    QApplication::processEvents();
    feed(">OWT=28FF6A1B64160312;21.5\r\n");
    QApplication::processEvents();
    EXPECT_FALSE(page.sensorsNotice()->isVisible());
    form.resetDisplay();
    QApplication::processEvents();
    EXPECT_FALSE(page.sensorsNotice()->isVisible()); // the reset alone does not arrange the area
    // Any resize of the sensor area arranges it: a lower window is one.
    const int before = page.sensorArea()->height();
    form.resize(1280, 700);
    QApplication::processEvents();
    ASSERT_NE(page.sensorArea()->height(), before);
    EXPECT_TRUE(page.sensorsNotice()->isVisible());
    EXPECT_EQ(rowHeight("LL_OW0"), 1);
}

TEST_F(Window, SensorsWithoutASlotAreListedInTheirGroupUntilTheReset) {
    struct Case {
        const char* line;       // %1: the sensor address, %2: its reading
        QStringList addresses;  // reported in this order; only the first six get a slot
        const char* row;        // the list of refused sensors
        const char* otherRow;   // the other group's list
        const char* firstValue; // slot 0 keeps the first sensor's reading
        const char* firstCaption;
    } cases[] = {
        {">LLS=0;%1;%2;500;20\r\n",
         {"11", "12", "13", "14", "15", "16", "31", "32", "31"},
         "UnslottedLls",
         "UnslottedOneWire",
         "LL_LS0Y",
         "LLS0"},
        {">OWT=%1;%2\r\n",
         {"A1", "A2", "A3", "A4", "A5", "A6", "28FF0C2D71150355", "7"},
         "UnslottedOneWire",
         "UnslottedLls",
         "LL_OW0",
         "LLOWT0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        form.resetDisplay();
        QWidget* row = page.find(c.row);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isHidden());
        for (int i = 0; i < c.addresses.size(); ++i) {
            // Each refused report carries other values: none of them may reach slot 0.
            const char* reading = i < 6 ? "100" : "999";
            feed(QString::fromLatin1(c.line).arg(c.addresses[i], reading).toLatin1());
        }
        QStringList refused = c.addresses.mid(6);
        refused.removeDuplicates();
        EXPECT_FALSE(row->isHidden());
        const QList<QLabel*> labels = row->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 2);
        EXPECT_EQ(labels[0]->text(), "Датчики без слота:");
        EXPECT_EQ(labels[1]->text(), refused.join(", "));
        EXPECT_EQ(fontColor(labels[1]), 0xFFFF0000);
        EXPECT_TRUE(page.find(c.otherRow)->isHidden());
        EXPECT_EQ(Label(c.firstCaption)->text(), c.addresses[0] + ':');
        EXPECT_EQ(Label(c.firstValue)->text(), "100");

        form.findChild<QAction*>("N7")->trigger(); // "Очистить лог-файл"
        EXPECT_TRUE(row->isHidden());
        EXPECT_EQ(labels[1]->text(), "");
    }
}

TEST_F(Window, ReceivedBlocksAreCountedLoggedAndClearedByTheReset) {
    QLocale::setDefault(QLocale::c());
    feed(">XX=1\r\n");
    feed(">PIN1=4321\r\n");
    EXPECT_EQ(Label("LL_PIN")->text(), "19 B");
    ASSERT_EQ(page.logView()->lineCount(), 2);
    EXPECT_TRUE(page.logView()->line(0).endsWith("  >XX=1"));
    EXPECT_FALSE(page.logView()->line(1).contains("4321"));
    form.findChild<QAction*>("N7")->trigger(); // "Файл" → "Очистить лог-файл": the full reset
    EXPECT_EQ(page.logView()->lineCount(), 0);
    EXPECT_EQ(Label("LL_PIN")->text(), "-");
    EXPECT_EQ(form.pipeline().decoder().receivedByteCount(), 19); // the count itself stays
}

TEST_F(Window, SaveOffersANameFromTheTrackerIdentity) {
    QString proposed;
    page.logView()->setFileChooser([&](QWidget*, const QString& name) {
        proposed = name;
        return QString(); // cancelled: nothing is written
    });
    form.action("SaveAction")->trigger();
    // After the reset both fields read "-": the leading dashes are dropped, the date comes first.
    ASSERT_GT(proposed.size(), 4);
    EXPECT_TRUE(proposed[0].isDigit()) << proposed.toStdString();
    form.pipeline().model().setValue("LL_DN", "12345", 0xFF000000);
    form.pipeline().model().setValue("LL_MN", "352099001761481", 0xFF000000);
    form.action("SaveAction")->trigger();
    EXPECT_TRUE(proposed.startsWith("12345-352099001761481-")) << proposed.toStdString();
    EXPECT_TRUE(proposed.endsWith(".log"));
}

// Declining a very large copy for a saved file goes through the window's own save
// action, so the file name offered carries the tracker's identity.
TEST_F(Window, LargeCopySavedInsteadGetsTheTrackerName) {
    const QByteArray packet(64 * 1024, 'x');
    for (qint64 bytes = 0; bytes <= LogView::kLargeCopyBytes; bytes += packet.size())
        form.pipeline().log().appendReceived(packet, QDateTime::currentMSecsSinceEpoch());
    form.pipeline().model().setValue("LL_DN", "12345", 0xFF000000);
    form.pipeline().model().setValue("LL_MN", "352099001761481", 0xFF000000);
    page.logView()->setLargeCopyQuestion([](QWidget*, qint64) { return LogView::LargeCopyChoice::Save; });
    QString proposed;
    page.logView()->setFileChooser([&](QWidget*, const QString& name) {
        proposed = name;
        return QString();
    });
    page.logView()->selectAll();
    page.logView()->copySelection();
    EXPECT_TRUE(proposed.startsWith("12345-352099001761481-")) << proposed.toStdString();
}

// The title bar shows the name once: the window "Korvel Diagnost 0.91", its message boxes
// "Korvel Diagnost". Qt appends a display name to every window's title unless the title
// already ends with it, so the program sets none.
TEST(Titles, TheNameStandsOnceInEveryTitle) {
    test::ensureApp();
    const QString testName = QCoreApplication::applicationName();
    setApplicationIdentity();
    EXPECT_EQ(QCoreApplication::applicationName(), "Korvel Diagnost");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName())
        << "a display name of its own would be appended to every title";
    {
        MainWindow form;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Korvel Diagnost ") + QString::fromLatin1(kVersion));
        form.show();
        form.pipeline().model().reportError("'1x' is not a valid integer value");
        ASSERT_TRUE(test::waitFor([&] { return form.findChild<QMessageBox*>("ErrorBox"); }));
        EXPECT_EQ(form.findChild<QMessageBox*>("ErrorBox")->windowTitle(), "Korvel Diagnost");
    }
    QCoreApplication::setApplicationName(testName);
}

TEST_F(Window, RepeatedConversionErrorsShowOneBoxOutsideTheEvent) {
    form.show();
    form.pipeline().model().reportError("'1x' is not a valid integer value");
    EXPECT_TRUE(form.findChildren<QMessageBox*>().isEmpty()); // not from inside the receive event
    QApplication::processEvents();
    for (int i = 0; i < 5; ++i) {
        form.pipeline().model().reportError("'2x' is not a valid integer value");
        QApplication::processEvents();
    }
    const auto boxes = form.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_FALSE(boxes.first()->isModal());
    EXPECT_EQ(boxes.first()->text(), "'2x' is not a valid integer value");
    boxes.first()->close();
    QApplication::processEvents();
}

// Tracker text is never markup: fed through every key family, HTML shows as written in
// labels, message boxes and tooltips, and nothing is formatted or loaded.
TEST_F(Window, MarkupFromTheTrackerIsShownAsWritten) {
    const QByteArray markup = "<h1>x</h1><img src=\"file:///tmp/korvel-markup.png\"><b>bold</b>";
    QByteArrayList fields;
    for (int i = 0; i < 8; ++i)
        fields << markup;
    const QByteArray values = fields.join(';');
    QByteArrayList lines;
    for (const KeyEntry& entry : keyTable()) {
        const QByteArray key(entry.key.data(), qsizetype(entry.key.size()));
        if (key == ">I" || key == ">O")
            for (char type = 'A'; type <= 'Z'; ++type)
                lines << key + type + "1=" + values;
        else
            lines << key + values;
    }
    // Values that pass their numbers and reach the rows, slots and lists with text.
    lines << ">ML3=" + markup + ";1"
          << ">LLS=0;" + markup + ";1;2;3"
          << ">OWT=" + markup + ";25"
          << ">DN=" + markup << ">IA2=" + markup;
    form.resize(1024, 600);
    form.show();
    writeThenRefresh(form.pipeline().model(), [&] {
        for (const QByteArray& line : lines)
            feed(line + "\r\n");
    });
    QApplication::processEvents(); // the error box comes after the receive event
    ASSERT_FALSE(form.findChildren<QMessageBox*>().isEmpty()) << "the conversion errors open a box";

    // Markup in a rich tooltip would be formatted; escaped, it shows as written.
    auto escaped = [](const QString& tip) {
        return !Qt::mightBeRichText(tip) ||
               !(tip.contains("<h1>") || tip.contains("<img") || tip.contains("<b>"));
    };
    int markedLabels = 0;
    for (QWidget* w : QApplication::allWidgets()) {
        const QString where =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        if (auto* label = qobject_cast<QLabel*>(w); label && label->text().contains("<h1>")) {
            ++markedLabels;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << where.toStdString();
        }
        EXPECT_TRUE(escaped(w->toolTip())) << where.toStdString() << ": " << w->toolTip().toStdString();
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            const QAbstractItemModel* model = view->model();
            for (int r = 0; r < model->rowCount(); ++r)
                for (int c = 0; c < model->columnCount(); ++c) {
                    const QString tip = model->index(r, c).data(Qt::ToolTipRole).toString();
                    EXPECT_TRUE(escaped(tip)) << where.toStdString() << ": " << tip.toStdString();
                }
        }
    }
    EXPECT_GT(markedLabels, 10) << "the markup reached the page";
    // A cut value offers the whole text in its tooltip, as written.
    int shownWhole = 0;
    for (QWidget* w : page.valueFields())
        if (auto* value = qobject_cast<ValueLabel*>(w);
            value && value->isElided() && value->text().contains("<h1>")) {
            QTextDocument shown;
            shown.setHtml(value->toolTip());
            EXPECT_EQ(shown.toPlainText(), value->text()) << w->objectName().toStdString();
            ++shownWhole;
        }
    EXPECT_GT(shownWhole, 0) << "some value is cut and has its tooltip";
    for (QMessageBox* box : form.findChildren<QMessageBox*>())
        box->close();
    QApplication::processEvents();
}

} // namespace
