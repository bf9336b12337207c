// Column layout, folding sections and page switching on the real window.

#include "app/MainWindow.h"
#include "calibration/page/CalibrationColumn.h"
#include "calibration/page/CalibrationPage.h"
#include "catalogue/Catalogue.h"
#include "commands/CommandTable.h"
#include "log/LogView.h"
#include "tests/common/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

// Fixture with one fresh MainWindow per test, not shown unless a test calls show(). Most checks
// therefore set sizes by hand and call the page's update method themselves, instead of waiting for
// events from the platform.
class Layout : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensureApp(); }
    MainWindow form;
    // Must stay declared after form: members are initialised in declaration order, and this
    // reference is taken from the built window.
    LoggerPage& page = form.page();

    // The column holding a section ("Panel1".."Panel4"), or the hidden strip ("Panel").
    QString columnOf(const char* section) {
        // The anchors and the optional single digit keep section and widget names such as
        // "PanelA1" or "Panel42" from passing as columns.
        static const QRegularExpression column(QStringLiteral("^Panel[1-4]?$"));
        // The climb starts at the parent and stops at the nearest match. The section name must
        // exist on the page, since the result of find() is dereferenced unchecked.
        for (QWidget* w = page.find(section)->parentWidget(); w; w = w->parentWidget())
            if (column.match(w->objectName()).hasMatch()) return w->objectName();
        // An empty name equals no expected column, so a section outside every column fails the
        // comparison.
        return {};
    }
    void layOut(int width) {
        page.container()->resize(width, 700);
        // Called directly because Qt holds back the resize event of a hidden widget until it is
        // shown.
        form.page().layoutColumns();
    }
    void click(const char* toggle) { page.get<QToolButton>(toggle)->click(); }
};

// Each case gives the page width, the expected column count, the width of one column and some
// placements. Widths divide as integers: 1000 / 4 = 250, 999 / 3 = 333, 749 / 2 = 374 with the
// remainder dropped.
TEST_F(Layout, ColumnCountAndPlacementFollowThePageWidth) {
    struct Case {
        int width, columns, columnWidth;
        std::vector<std::pair<const char*, const char*>> placed;
    } cases[] = {
        {1000,
         4,
         250,
         {{"PanelA3", "Panel1"},
          {"PanelB2", "Panel2"},
          {"PanelC2", "Panel3"},
          {"PanelC1", "Panel3"},
          {"PanelA4", "Panel3"},
          {"PanelB1", "Panel4"},
          {"PanelB3", "Panel4"},
          {"PanelC3", "Panel4"}}},
        {999,
         3,
         333,
         {{"PanelA4", "Panel1"},
          {"PanelB3", "Panel2"},
          {"PanelC3", "Panel3"},
          {"PanelB1", "Panel"},
          {"PanelC1", "Panel"}}},
        {749,
         2,
         374,
         {{"PanelA3", "Panel1"},
          {"PanelB2", "Panel2"},
          {"PanelC3", "Panel2"},
          {"PanelB1", "Panel"},
          {"PanelC1", "Panel"}}},
        {1200, 4, 300, {{"PanelB1", "Panel4"}, {"PanelC1", "Panel3"}}},
        {300, 2, 150, {{"PanelC2", "Panel2"}}},
    };
    // All cases run on the same window, so sections also have to come back: "PanelB1" is in
    // "Panel4" at 1000, in the hidden strip at 999 and 749, and in "Panel4" again at 1200.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        layOut(c.width);
        EXPECT_EQ(page.lastColumnCount(), c.columns);
        // Columns beyond the count are squeezed to a maximum width of 0; at 999 that is "Panel4".
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ(page.find(QStringLiteral("Panel%1").arg(i).toStdString())->maximumWidth(),
                      i <= c.columns ? c.columnWidth : 0);
        for (const auto& [section, column] : c.placed)
            EXPECT_EQ(columnOf(section), column) << section;
        EXPECT_EQ(columnOf("PanelA1"), "Panel1");
        EXPECT_EQ(columnOf("PanelA2"), "Panel1");
        EXPECT_FALSE(page.find("Panel")->isVisible());
    }
}

TEST_F(Layout, FourColumnOrderWithinEachColumn) {
    layOut(1000);
    // Reads the order from the object tree rather than from positions on screen, so the window
    // needs no showing. The search is recursive, hence the filter on the catalogue's panel names.
    auto order = [&](const char* column) {
        QStringList names;
        for (QWidget* w : page.find(column)->findChildren<QWidget*>())
            for (const catalogue::SectionDef& s : catalogue::sections())
                if (w->objectName() == QLatin1String(s.panel)) names << w->objectName();
        return names;
    };
    // The stacked sections in insertion order (A1, A2 first, then the placement order), then
    // the one that fills the column.
    EXPECT_EQ(order("Panel1"), (QStringList{"PanelA1", "PanelA2", "PanelA3"}));
    EXPECT_EQ(order("Panel3"), (QStringList{"PanelC2", "PanelC1", "PanelA4"}));
    EXPECT_EQ(order("Panel4"), (QStringList{"PanelB1", "PanelB3", "PanelC3"}));
}

// The counter is created after the first layout, so that initial placement is not counted. 1249
// still gives four columns of 312 (1249 / 4, remainder dropped). The last step to 999 drops to
// three columns and must move "PanelB3", which also proves that the counter does notice a move.
TEST_F(Layout, ResizingWithinOneCountNeverReparents) {
    layOut(1000);
    QWidget* section = page.find("PanelB3");
    QObject* before = section->parent();
    // Watch for any re-parenting while the width changes within four columns.
    const test::EventCounter watch(section);
    layOut(1100);
    layOut(1249);
    EXPECT_EQ(watch.count(QEvent::ParentChange), 0);
    EXPECT_EQ(section->parent(), before);
    EXPECT_EQ(page.find("Panel1")->maximumWidth(), 312);
    layOut(999);
    EXPECT_GT(watch.count(QEvent::ParentChange), 0);
}

// Needs the shown window: real heights are compared, and they settle only once processEvents() has
// let the layout run after each click. The tooltip names what the next click will do, so it reads
// "Скрыть" while the section is open.
TEST_F(Layout, FoldingAndOpeningEachVariant) {
    form.resize(1280, 800);
    form.show();
    QApplication::processEvents();
    for (const char* toggle : {"cmdSStat", "cmdSDan", "cmdSCifr"}) {
        SCOPED_TRACE(toggle);
        auto* button = page.get<QToolButton>(toggle);
        // The button sits three levels below its section, so a change in the header's nesting
        // breaks this climb.
        QWidget* section = button->parentWidget()->parentWidget()->parentWidget();
        EXPECT_EQ(button->toolTip(), "Скрыть");
        click(toggle);
        QApplication::processEvents();
        EXPECT_EQ(section->height(), 34);
        EXPECT_EQ(button->toolTip(), "Показать");
        click(toggle);
        QApplication::processEvents();
        EXPECT_GT(section->height(), 34);
        EXPECT_EQ(button->toolTip(), "Скрыть");
    }
}

// A height of 34 is also that of a folded section, so here the click opens: the tooltip stays
// "Скрыть" and the maximum height is not pinned to 34.
TEST_F(Layout, DataSectionExactly34HighOpensInsteadOfFolding) {
    QWidget* data = page.find("PanelC3");
    data->resize(data->width(), 34); // the column leaves it exactly 34 px
    click("cmdSDan");
    EXPECT_EQ(page.get<QToolButton>("cmdSDan")->toolTip(), "Скрыть");
    EXPECT_NE(data->maximumHeight(), 34);
}

// The caption depends on the row width, not on the cell: at 287 and 288 the cell is 69 both times,
// yet only 288 gets the long word.
TEST_F(Layout, LlsTitlesFollowTheRowWidth) {
    QWidget* titles = page.find("Panel42");
    struct Case {
        int width, cell;
        const char* caption;
    } cases[] = {{223, 47, "Темп."}, {287, 69, "Темп."}, {288, 69, "Температура"}, {300, 73, "Температура"}};
    for (const Case& c : cases) {
        titles->resize(c.width, 20);
        page.updateSensorTitles();
        EXPECT_EQ(page.find("LabelLevel")->maximumWidth(), c.cell) << c.width;
        EXPECT_EQ(page.get<QLabel>("LabelTemp")->text(), c.caption) << c.width;
    }
}

TEST_F(Layout, ConnectionCaptionShortensWhenNarrow) {
    auto* caption = page.get<QLabel>("Panel289");
    caption->resize(126, 24);
    page.updateConnectionCaption();
    EXPECT_EQ(caption->text(), "Подключение COM");
    caption->resize(125, 24);
    page.updateConnectionCaption();
    EXPECT_EQ(caption->text(), "COM");
}

// A quarter of the page, but not below 336: 1348 / 4 = 337, while 1000 / 4 would be 250 and yields
// 336.
TEST(CalibrationColumns, WidthFromThePageWidth) {
    EXPECT_EQ(calibrationColumnWidth(1344), 336);
    EXPECT_EQ(calibrationColumnWidth(1348), 337);
    EXPECT_EQ(calibrationColumnWidth(1000), 336);
}

// While "Тарировка" is shown, its four columns follow the window at once: narrower, none is
// pushed out of sight; wider, no room is left empty.
TEST_F(Layout, CalibrationColumnsFollowAResizeWhileShown) {
    form.show();
    form.findChild<QAction*>("N9")->trigger();
    // Fatal on purpose: the widths below are measured on the current page, which must be the
    // calibration one.
    ASSERT_EQ(form.pages()->currentIndex(), 1);
    for (const int width : {1920, 1366, 1024, 1920}) {
        SCOPED_TRACE(width);
        form.resize(width, 700);
        QApplication::processEvents();
        // The expected width comes from the page as it really is, since the window may not end up
        // exactly at the requested size.
        const int pageWidth = form.pages()->currentWidget()->width();
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(form.calibrationPage()->column(n)->width(), calibrationColumnWidth(pageWidth)) << n;
    }
}

// Every button in a section header says what it sends and what that changes; the ▶ and ⏸ of
// "Навигация" switch the whole diagnostic stream.
TEST_F(Layout, HeaderButtonsSayWhatTheySendAndChange) {
    for (const catalogue::SectionDef& s : catalogue::sections())
        for (const catalogue::ButtonDef& b : s.buttons) {
            SCOPED_TRACE(b.name);
            const QString tip = page.find(b.name)->toolTip();
            EXPECT_FALSE(tip.isEmpty());
            // Buttons whose action is not in the command table skip this check; for the others the
            // tooltip must contain the command line itself.
            if (const CommandDef* command = findCommand(std::string_view(b.action))) {
                EXPECT_TRUE(tip.contains(
                    QString::fromLatin1(command->line().data(), qsizetype(command->line().size()))))
                    << tip.toStdString();
            }
            if (b.hint) {
                EXPECT_TRUE(tip.startsWith(QString::fromUtf8(b.hint))) << tip.toStdString();
            }
        }
    for (const char* button : {"SpeedButton4", "SpeedButton1"})
        EXPECT_TRUE(page.find(button)->toolTip().contains("весь диагностический поток")) << button;
}

// State is set up on the first page before leaving it: a value in the model, one received line and
// a folded section. All three are read back after the round trip.
TEST_F(Layout, SwitchingPagesKeepsValuesFoldsAndLog) {
    form.pipeline().model().setValue("LL_DI0", "Korvel", 0xFF000000);
    form.receiveData(">X\r\n", 4);
    click("cmdSGsm");
    form.findChild<QAction*>("N9")->trigger();
    EXPECT_EQ(form.pages()->currentIndex(), 1);
    form.findChild<QAction*>("N8")->trigger();
    EXPECT_EQ(form.pages()->currentIndex(), 0);
    EXPECT_EQ(page.get<QLabel>("LL_DI0")->text(), "Korvel");
    // The window is not shown here, so the fold is read from the height limit rather than from the
    // actual height.
    EXPECT_EQ(page.find("PanelB2")->maximumHeight(), 34);
    EXPECT_EQ(page.logView()->lineCount(), 1);
}

} // namespace
