// The main window offscreen: start-up state, the value setter, the reset and the
// sensor area, all through the real widgets.

#include "LogView.h"
#include "MainForm.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

constexpr QRgb kGrey = 0xFF808080;

class Window : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureApp(); }
    TForm1 form;
    TLoggerPage& page = form.Page();

    QLabel* Label(const char* name) { return page.Get<QLabel>(name); }
    int RowHeight(const char* field) { return PanelHeight(TLoggerPage::RowOf(page.Find(field))); }
    void Feed(const QByteArray& block) { form.QReceiveData(nullptr, block.constData(), int(block.size())); }
};

TEST_F(Window, StartsWithTheEmptyPage) {
    for (QWidget* w : page.ValueFields()) {
        const QString name = w->objectName();
        SCOPED_TRACE(name.toStdString());
        if (qobject_cast<TMaskEdit*>(w)) {
            EXPECT_EQ(static_cast<QLineEdit*>(w)->text(), "");
        } else if (!name.startsWith("LL_")) {
            continue;
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            EXPECT_EQ(edit->text(), "-");
            EXPECT_EQ(FontColor(edit), kGrey);
        } else {
            EXPECT_EQ(static_cast<QLabel*>(w)->text(), "-");
            EXPECT_EQ(FontColor(w), kGrey);
        }
    }
    EXPECT_EQ(Label("L_PNUM")->text(), "---");
    EXPECT_EQ(Label("L_PSTAT")->text(), "Нет подключения");
    EXPECT_EQ(FontColor(Label("L_PSTAT")), 0xFFFF0000);
    EXPECT_FALSE(page.LabelNo->isHidden());
    for (const char* header : {"Panel366", "Panel375", "Panel365", "Panel364", "Panel363", "Panel332", "Panel42"})
        EXPECT_EQ(PanelHeight(page.Find(header)), 1) << header;
    EXPECT_EQ(RowHeight("LL_CV0"), 1);
    EXPECT_EQ(RowHeight("LL_LS9T"), 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Label(QStringLiteral("LLS%1").arg(i).toLatin1())->text(), i < 6 ? ":" : QStringLiteral("%1:").arg(i));
    EXPECT_EQ(Label("LLOWT5")->text(), ":");
    EXPECT_EQ(Label("LL3")->text(), "3:");
    EXPECT_FALSE(form.Action("DoCommand")->isEnabled());
    EXPECT_FALSE(form.Action("DeviceRestart")->isEnabled());
    EXPECT_TRUE(form.Action("SaveAction")->isEnabled());
    EXPECT_EQ(form.Action("DeviceRestart")->text(), QString::fromUtf8("P\xD0\xB5старт устройства")); // Latin P
    EXPECT_EQ(form.PC->currentIndex(), 0);
    EXPECT_EQ(form.windowTitle(), "Korvel Diagnost");
}

TEST_F(Window, SetVActsByKindOfControl) {
    form.SetV("LL_DI0", "Korvel 3", 0xFFFF0000);
    EXPECT_EQ(Label("LL_DI0")->text(), "Korvel 3");
    EXPECT_EQ(FontColor(Label("LL_DI0")), 0xFFFF0000);

    form.SetV("LL_DN", "12345", 0xFF000000);
    EXPECT_EQ(page.Get<QLineEdit>("LL_DN")->text(), "12345");
    EXPECT_EQ(FontColor(page.Find("LL_DN")), 0xFF000000);
    EXPECT_TRUE(page.Get<QLineEdit>("LL_DN")->isReadOnly());

    const QRgb before = FontColor(page.Find("LL_SP"));
    form.SetV("LL_SP", "1234", 0xFFFF0000);
    EXPECT_EQ(page.Get<QLineEdit>("LL_SP")->text(), "1234");
    EXPECT_EQ(FontColor(page.Find("LL_SP")), before);

    form.StatClearExecute();
    EXPECT_EQ(page.Get<QLineEdit>("LL_DN")->text(), "-");
    EXPECT_EQ(FontColor(page.Find("LL_DN")), kGrey);
    EXPECT_EQ(page.Get<QLineEdit>("LL_SP")->text(), "1234"); // masked edits are not cleared
}

TEST_F(Window, TrackerTextIsNeverMarkup) {
    for (QLabel* label : page.Panel0->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

TEST_F(Window, ResetClearsOnlyNamesStartingWithLL_) {
    form.SetV("L_PSTAT", "Ok", 0xFF000000);
    form.SetCaption("LL0", "A0:");
    form.SetCaption("LLS0", "17:");
    form.SetCaption("LLS7", "33:");
    form.SetBarPosition("SB_ML", 20);
    form.SetBarPosition("SB_PB", 3);
    form.StatClearExecute();
    EXPECT_EQ(Label("L_PSTAT")->text(), "Ok");
    EXPECT_EQ(FontColor(Label("L_PSTAT")), 0xFF000000);
    EXPECT_EQ(Label("LL0")->text(), "0:");
    EXPECT_EQ(Label("LLS0")->text(), ":");
    EXPECT_EQ(Label("LLS7")->text(), "33:"); // slots 6 to 9 keep their captions
    EXPECT_EQ(page.Get<QProgressBar>("SB_ML")->value(), 0);
    EXPECT_EQ(page.Get<QProgressBar>("SB_PB")->value(), 0);
}

TEST_F(Window, FirstValueOpensItsRowAndGroupHeaderOnly) {
    form.SetV("LL_OW0", "21.5", 0xFF000000);
    EXPECT_EQ(RowHeight("LL_OW0"), 20);
    EXPECT_EQ(PanelHeight(page.Find("Panel364")), 20);
    EXPECT_TRUE(page.LabelNo->isHidden());
    for (const char* other : {"Panel366", "Panel375", "Panel365", "Panel363", "Panel332", "Panel42"})
        EXPECT_EQ(PanelHeight(page.Find(other)), 1) << other;

    form.SetV("LL_LS4Z", "1200", 0xFF000000);
    EXPECT_EQ(RowHeight("LL_LS4Y"), 20);
    EXPECT_EQ(PanelHeight(page.Find("Panel332")), 20);
    EXPECT_EQ(PanelHeight(page.Find("Panel42")), 20);

    // A Tag-1 field's row opens once; a non-sensor field never changes its row.
    form.SetV("LL_DI0", "x", 0xFF000000);
    EXPECT_EQ(RowHeight("LL_DI0"), 20);

    // The reset closes rows and headers but leaves "Датчики не обнаружены" hidden
    // until the sensor area is arranged again.
    form.StatClearExecute();
    EXPECT_EQ(RowHeight("LL_OW0"), 1);
    EXPECT_EQ(PanelHeight(page.Find("Panel364")), 1);
    EXPECT_EQ(PanelHeight(page.Find("Panel42")), 1);
    EXPECT_TRUE(page.LabelNo->isHidden());
    form.scbCDatResize();
    EXPECT_FALSE(page.LabelNo->isHidden());
}

TEST_F(Window, ReceivedBlocksAreCountedLoggedAndClearedByTheReset) {
    QLocale::setDefault(QLocale::c());
    Feed(">XX=1\r\n");
    Feed(">PIN1=4321\r\n");
    EXPECT_EQ(Label("LL_PIN")->text(), "19 B");
    ASSERT_EQ(page.Memo->LineCount(), 2);
    EXPECT_TRUE(page.Memo->Line(0).endsWith("  >XX=1"));
    EXPECT_FALSE(page.Memo->Line(1).contains("4321"));
    form.findChild<QAction*>("N7")->trigger(); // "Файл" → "Очистить лог-файл": the full reset
    EXPECT_EQ(page.Memo->LineCount(), 0);
    EXPECT_EQ(Label("LL_PIN")->text(), "-");
    EXPECT_EQ(form.Decoder().ReceivedByteCount(), 19); // the count itself stays
}

TEST_F(Window, SaveOffersANameFromTheTrackerIdentity) {
    QString proposed;
    page.Memo->SetFileChooser([&](QWidget*, const QString& name) {
        proposed = name;
        return QString(); // cancelled: nothing is written
    });
    form.Action("SaveAction")->trigger();
    // After the reset both fields read "-": "-" + "-" + "-" + "-" + date and time.
    ASSERT_GT(proposed.size(), 4);
    EXPECT_TRUE(proposed.startsWith("----") && proposed[4].isDigit()) << proposed.toStdString();
    form.SetV("LL_DN", "12345", 0xFF000000);
    form.SetV("LL_MN", "352099001761481", 0xFF000000);
    form.Action("SaveAction")->trigger();
    EXPECT_TRUE(proposed.startsWith("12345-352099001761481-")) << proposed.toStdString();
    EXPECT_TRUE(proposed.endsWith(".log"));
}

TEST_F(Window, RepeatedConversionErrorsShowOneBoxOutsideTheEvent) {
    form.show();
    form.ReportError("'1x' is not a valid integer value");
    EXPECT_TRUE(form.findChildren<QMessageBox*>().isEmpty()); // not from inside the receive event
    QApplication::processEvents();
    for (int i = 0; i < 5; ++i) {
        form.ReportError("'2x' is not a valid integer value");
        QApplication::processEvents();
    }
    const auto boxes = form.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_FALSE(boxes.first()->isModal());
    EXPECT_EQ(boxes.first()->text(), "'2x' is not a valid integer value");
    boxes.first()->close();
    QApplication::processEvents();
}

} // namespace
