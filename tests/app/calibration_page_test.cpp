// The calibration page in the window, offscreen: width rules, the level edit, the
// selectors, the page driven through korvel-dump's steps with the file compared byte for
// byte, and the draft journal bringing tables back after a reset.

#include "app/MainWindow.h"
#include "calibration/CalibrationDrafts.h"
#include "calibration/page/CalibrationDraftsUi.h"
#include "calibration/page/CalibrationLayout.h"
#include "calibration/page/CalibrationPage.h"
#include "calibration/page/CalibrationPlot.h"
#include "core/AppFolders.h"
#include "tests/common/TestSupport.h"
#include "tools/dump/Steps.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUuid>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

// The window tests pass this locale to the model and the page explicitly, so what those two format
// does not follow the settings of the machine that runs the tests.
const QLocale russian(QLocale::Russian, QLocale::Russia);

// Worked values of the width rule. The number and action cells keep 40 and 75, and the rest is
// shared by time, value and level: 330 - 115 = 215 gives 72, 72 and 71, while 313 - 115 = 198
// gives three times 66. The expected cells add up to the row width in both cases.
TEST(CalibrationWidths, WorkedValues) {
    struct Case {
        int rowWidth;
        TarRowWidths row;
        int v;
    };
    for (const Case& c : {Case{330, {40, 72, 72, 71, 75}, 71}, Case{313, {40, 66, 66, 66, 75}, 66}}) {
        SCOPED_TRACE(c.rowWidth);
        const TarRowWidths row = tarRowWidths(c.rowWidth);
        EXPECT_EQ(std::tuple(row.number, row.time, row.value, row.level, row.action),
                  std::tuple(c.row.number, c.row.time, c.row.value, c.row.level, c.row.action));
        // The title rule is given the actual row width and the full width of 330. Its v has to
        // equal the level cell's width, 71 and then 66, or the entry row would drift from the
        // columns below it.
        EXPECT_EQ(tarTitleWidths(40, 75, c.rowWidth, 330).v, c.v);
    }
    // At full width v is 71, and the other widths lie within a few pixels of it or of the fixed
    // cells: t2 is 71 - 2 = 69, pd4 is 71 - 1 = 70, and pd4Left is 40 + 2 * 71 + 1 = 183. The
    // window test further down expects the same numbers from the real widgets.
    const TarTitleWidths t = tarTitleWidths(40, 75, 330, 330);
    EXPECT_EQ(std::tuple(t.t1, t.t2, t.t3, t.t4), std::tuple(38, 69, 67, 67));
    EXPECT_EQ(std::tuple(t.pd1, t.pd2, t.pd3, t.pd4, t.pd4Left, t.add), std::tuple(38, 71, 71, 70, 183, 76));
}

// The direction comes from the readings themselves, so a falling sensor is as good as a rising
// one. A reading equal to the one before it counts as a step against the trend: with 512, 800,
// 800, 1534 the third row is marked.
TEST(CalibrationPlotRule, MarksStepsAgainstTheTrend) {
    struct Case {
        const char* what;
        QList<std::pair<const char*, const char*>> rows; // reading, level
        // Row numbers counted from 1, not indexes into the points. A row whose reading is no
        // number gives no point but keeps its number: in the last case "-" is row 2, and the drop
        // from 13,5 to 13,0 is still reported as row 4.
        QList<int> suspect;
    };
    const Case cases[] = {
        {"rising", {{"512", "0"}, {"1024", "10"}, {"1534", "20"}}, {}},
        {"a bubble", {{"512", "0"}, {"1024", "10"}, {"990", "20"}, {"1534", "30"}}, {3}},
        {"a sticking float", {{"512", "0"}, {"800", "10"}, {"800", "20"}, {"1534", "30"}}, {3}},
        {"a falling sensor", {{"4000", "0"}, {"3000", "10"}, {"2100", "20"}}, {}},
        {"decimal comma, a row that is no number",
         {{"12,5", "0"}, {"-", "5"}, {"13,5", "10"}, {"13,0", "20"}},
         {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<CalibrationRow> rows;
        // The size is read before the row is appended, so numbering starts at 1. The fixed time
        // plays no part in the expected results.
        for (const auto& [reading, level] : c.rows)
            rows.append({int(rows.size()) + 1, "13:00:00", reading, level, true});
        EXPECT_EQ(calibrationSuspectRows(calibrationPlotPoints(rows)), c.suspect);
    }
}

// The plot's scale: round ticks that cover the points, labelled with the locale's separator.
TEST(CalibrationPlotRule, AxesHaveRoundTicksCoveringThePoints) {
    // maxTicks is an upper limit, not a target: 512 to 1534 with a limit of 5 gets four ticks 500
    // apart, since steps of 200 would need seven, from 400 to 1600.
    struct Case {
        double min, max;
        int maxTicks;
        QList<double> ticks;
    };
    const Case cases[] = {
        {512, 1534, 5, {500, 1000, 1500, 2000}},
        {0, 20, 5, {0, 5, 10, 15, 20}},
        {12.5, 13.5, 4, {12.5, 13, 13.5}},
        {-40, 85, 6, {-50, 0, 50, 100}},
        {100, 100, 5, {100}}, // one point: one tick, in the middle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        const PlotAxis axis = plotAxis(c.min, c.max, c.maxTicks);
        // Comparing doubles exactly works here because the expected ticks are whole numbers or
        // halves, which binary floating point holds without rounding. A case with steps of 0.1
        // would need a tolerance.
        EXPECT_EQ(axis.ticks, c.ticks);
        EXPECT_LE(axis.ticks.size(), c.maxTicks);
        EXPECT_LE(axis.low, c.min);
        EXPECT_GE(axis.high, c.max);
        // The 100..100 case matters most here: its range has no width, and dividing by max - min
        // would give no usable position. The axis must still place the point between 0 and 1.
        EXPECT_GE(axis.fraction(c.min), 0.0);
        EXPECT_LE(axis.fraction(c.max), 1.0);
    }
    // plotTickText takes no locale, so the process-wide default is switched for these checks and
    // set to C afterwards. The checks are EXPECTs, which do not leave the test, so the default is
    // set back even when one fails.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The second argument is the step between ticks, and it settles the number of decimals: 0.5
    // needs one, 500 none, 0.25 two. Thousands are not grouped, so 1500 stays "1500".
    EXPECT_EQ(plotTickText(12.5, 0.5), "12,5");
    EXPECT_EQ(plotTickText(1500, 500), "1500");
    EXPECT_EQ(plotTickText(-0.25, 0.25), "-0,25");
    QLocale::setDefault(QLocale::c());
}

// A cut cell shows its whole reading as tooltip, as written even when it looks like markup.
TEST(CalibrationCell, ACutReadingIsItsTooltipAsWritten) {
    // This test has no fixture to create the application, and a widget cannot be built without
    // one.
    test::ensureApp();
    TarCell cell;
    // At 30 pixels the text cannot fit, which is the condition for the cell to offer a tooltip.
    cell.resize(30, 20);
    cell.setText("<img src=x><b>12345678</b>");
    EXPECT_FALSE(cell.toolTip().isEmpty());
    // Qt guesses from a tooltip's text whether it is rich text, so a reading with tags would be
    // rendered as markup. Escaping it makes the tooltip show the characters as they were received.
    EXPECT_FALSE(cell.toolTip().contains("<img")) << cell.toolTip().toStdString();
    EXPECT_TRUE(cell.toolTip().contains("&lt;img src=x&gt;")) << cell.toolTip().toStdString();
}

// Each test gets its own main window, fed as if by the port, with a clock that moves only when the
// test changes `now`. The drafts folder and the settings outlive a window, which is what the
// restart tests build on and why SetUp clears them.
class CalibrationWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensureApp(); }

    void SetUp() override {
        // Drafts are removed before the window is built, because a window reads the folder as it
        // starts and would offer tables left by an earlier test. The remembered export folder is
        // dropped too, so exportFolder() starts from its default.
        QDir(draftFolder()).removeRecursively();
        QSettings().remove("Calibration/LastFolder");
        makeWindow();
    }

    static QString draftFolder() { return appDataFolder() + "/calibration-drafts"; }

    // Also called in the middle of a test to act as a restart, so it must not clear the drafts. A
    // test calls form.reset() first: make_unique builds the new window before the assignment
    // destroys the old one, and the two would otherwise share the folder for a while.
    void makeWindow() {
        form = std::make_unique<MainWindow>();
        form->setShowErrorBoxes(false);
        // The model and the page each have a clock of their own, and both must be set. The lambdas
        // read `now` at every call, so assigning it moves the time without any waiting.
        form->calibrationModel().setClock([this] { return now; });
        form->calibrationModel().setLocale(russian);
        form->calibrationPage()->setClock([this] { return now; });
        form->calibrationPage()->setLocale(russian);
        form->resize(1280, 800);
        form->show();
        form->findChild<QAction*>("N9")->trigger();
        QCoreApplication::processEvents();
    }

    CalibrationColumn* column(int n) { return form->calibrationPage()->column(n); }
    // Takes the line without its ending and adds CR LF. The bytes enter through the window's
    // receive function, so decoding and the update of the tables are part of what is tested.
    void feed(const QByteArray& line) {
        const QByteArray block = line + "\r\n";
        form->receiveData(block.constData(), int(block.size()));
    }
    // Types the level and clicks "Сохранить", as a person does.
    void addRow(int n, const char* level) {
        // The keys go in at the cursor, so this counts on the edit being empty, as it is after a
        // row was saved. click() does nothing on a disabled button: without a reading newer than
        // the last row no row is added, and no error is raised here.
        QTest::keyClicks(column(n)->levelEdit(), level);
        column(n)->addButton()->click();
    }
    // The items are read while the list is open, so the result is what a person opening this
    // selector would be offered, including the "выбрать" entry.
    QStringList offered(int n) {
        SourceSelector* s = column(n)->selector();
        s->showPopup();
        QStringList items;
        for (int i = 0; i < s->count(); ++i)
            items << s->itemText(i);
        s->hidePopup();
        return items;
    }
    // Handling one layout event may post others, for instance when a scroll bar appears and
    // narrows the rows, so a single pass may not be enough before sizes are measured.
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Declared before `form`, and so destroyed after it: the window's clocks read this member and
    // must not outlive it.
    QDateTime now{QDate(2025, 12, 14), QTime(13, 40, 2)};
    std::unique_ptr<MainWindow> form;
};

TEST_F(CalibrationWindow, TitleAndEntryRowsFollowTheRows) {
    feed(">LLS=0;1;512;700;20");
    ASSERT_TRUE(column(1)->pick("LLS0 (уровень)"));
    addRow(1, "0");
    settle();
    CalibrationColumn* c = column(1);
    auto width = [c](const char* name) { return c->findChild<QWidget*>(name)->width(); };
    TarRow* row = c->visibleRow(1);
    ASSERT_EQ(row->width(), 330);
    EXPECT_EQ(std::tuple(row->timeCell()->width(), row->valueCell()->width(), row->levelCell()->width()),
              std::tuple(72, 72, 71));
    EXPECT_EQ(std::tuple(width("t11"), width("t12"), width("t13"), width("t14")), std::tuple(38, 69, 67, 67));
    EXPECT_EQ(std::tuple(width("pd11"), width("pd12"), width("pd13")), std::tuple(38, 71, 71));
    // The left edge 183 and the width 70 are pd4Left and pd4 of the width rule for a row of 330.
    EXPECT_EQ(c->levelEdit()->geometry(), QRect(183, 2, 70, 21));
    EXPECT_EQ(width("cmdS1"), 76);

    // Enough rows for the scroll bar: the rows narrow and the title and entry row follow.
    // The column is made so wide that the narrowed rows are 313 wide.
    const int bar =
        c->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, c->table()->verticalScrollBar());
    // The scroll bar's width depends on the style, so it is asked for and added. The rows then
    // come out 313 wide, the second worked case, whatever the bar measures.
    c->setFixedWidth(313 + bar + 6);
    // One row exists already, so this brings the table to 30. A reading has to arrive before each
    // save. Value and clock stay the same from round to round, so it is the arrival of the line
    // that counts as new, not a changed number or time.
    for (int i = 1; i < 30; ++i) {
        feed(">LLS=0;1;600;700;20");
        addRow(1, "5");
    }
    settle();
    ASSERT_TRUE(c->table()->verticalScrollBar()->isVisible());
    ASSERT_EQ(row->width(), 313);
    EXPECT_EQ(std::tuple(row->timeCell()->width(), row->valueCell()->width()), std::tuple(66, 66));
    EXPECT_EQ(std::tuple(width("t12"), width("pd12"), width("pd13")), std::tuple(64, 66, 66));
    // The same form as pd4Left at full width, with 66 in place of 71: 40 + 132 + 1 = 173.
    EXPECT_EQ(c->levelEdit()->x(), 40 + 2 * 66 + 1);
    // The level cell and the level edit start in the same place.
    EXPECT_EQ(row->levelCell()->x(), 40 + 2 * 66);
}

// A level typed right after "Сохранить", before the next reading, waits for that reading:
// the button shows but cannot add a row without one, and says why.
TEST_F(CalibrationWindow, SaveWaitsForAReadingNewerThanTheLastRow) {
    feed(">LLS=0;1;512;700;20");
    ASSERT_TRUE(column(1)->pick("LLS0 (уровень)"));
    addRow(1, "0");
    QAbstractButton* save = column(1)->addButton();
    QTest::keyClicks(column(1)->levelEdit(), "45");
    // Two separate conditions: a typed level makes the button visible, an unused reading makes it
    // enabled. Here 512 already belongs to row 1, so the button is shown but disabled.
    EXPECT_TRUE(save->isVisible());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->toolTip(), "Ждёт нового показания датчика: строка без показания — не точка тарировки");
    save->click();
    EXPECT_EQ(column(1)->shownRows().size(), 1);

    // Thirty seconds after 13:40:02, which gives the second row its own time, 13:40:32.
    now = now.addSecs(30);
    feed(">LLS=0;1;640;700;20");
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(save->toolTip().isEmpty());
    feed(">LLS=0;1;650;700;20"); // the entry row stays at the reading the level waited for
    save->click();
    // Index 1 is the second row: number, time, reading, level. The reading is 640, the first to
    // arrive after the level was typed, and not the later 650 that was current at the click.
    EXPECT_EQ(column(1)->shownRows().value(1), (QStringList{"2", "13:40:32", "640", "45"}));
}

TEST_F(CalibrationWindow, LevelEditTakesDigitsOnlyAlsoWhenPasted) {
    feed(">LLS=0;1;512;700;20");
    ASSERT_TRUE(column(1)->pick("LLS0 (уровень)"));
    QLineEdit* edit = column(1)->levelEdit();
    struct Case {
        const char* typed;
        const char* pasted;
        const char* shown;
    };
    // Unwanted characters are dropped one by one and the rest is kept, so a paste is not refused
    // as a whole: "7" typed and "л4.5" pasted leave 745. "abc" leaves nothing, and the button then
    // stays hidden.
    const Case cases[] = {
        {"12a5", "", "125"},  {"-3,5", "", "35"}, {"", "1 2x3\n", "123"},
        {"7", "л4.5", "745"}, {"", "abc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " / " + c.pasted);
        edit->clear();
        column(1)->levelEdit()->setFocus();
        QTest::keyClicks(edit, c.typed);
        if (*c.pasted) {
            QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
            QTest::keySequence(edit, QKeySequence::Paste);
        }
        EXPECT_EQ(edit->text(), c.shown);
        // The model has to hold the filtered text as well, since the row is made from the model's
        // level and not from what was typed.
        EXPECT_EQ(form->calibrationModel().entryLevel(1), c.shown);
        EXPECT_EQ(column(1)->addButton()->isVisible(), *c.shown != 0);
    }
    // Backspace works; an empty edit hides "Сохранить".
    edit->clear();
    QTest::keyClicks(edit, "12");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "1");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_FALSE(column(1)->addButton()->isVisible());

    // While a level is typed the entry row keeps the reading it showed.
    QTest::keyClicks(edit, "10");
    feed(">LLS=0;1;530;705;20");
    EXPECT_EQ(column(1)->entryValue()->text(), "512");
    EXPECT_EQ(column(1)->entryValue()->textFormat(), Qt::PlainText);
}

// Keys typed into the level edit and the same keys typed on the model (as korvel-dump's
// --level does) leave the same level.
TEST_F(CalibrationWindow, TypingOnTheModelIsTypingIntoTheLevelEdit) {
    feed(">LLS=0;1;512;700;20");
    ASSERT_TRUE(column(1)->pick("LLS0 (уровень)"));
    QLineEdit* edit = column(1)->levelEdit();
    // Starting from "9", the keys 1, 2, backspace, 3 give 91, 912, 91, 913. The third entry has
    // more backspaces than characters, and the last two bring digits from other scripts, a tab and
    // line ends. The test requires that both ways agree, not a particular result.
    for (const QString& keys : QStringList{"1x0", "12\b3", "\b\b\b", "-2,5 ٣５", "4\t\r\n5"}) {
        SCOPED_TRACE(keys.toStdString());
        ASSERT_TRUE(form->calibrationModel().setLevel(1, "9"));
        // typeLevel knows no cursor and works at the end of the level, so the edit's cursor has to
        // stand there too for the comparison to be fair.
        edit->setCursorPosition(int(edit->text().size()));
        for (QChar ch : keys) {
            const int key = ch == QChar(8) ? int(Qt::Key_Backspace) : int(ch.toUpper().unicode());
            // The key code and the text are sent separately because the test needs both: backspace
            // works by its code, while the digits from other scripts matter by their text.
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(key), ch, Qt::NoModifier);
        }
        // The edit's text is kept before the next line, because setting the level in the model
        // again also replaces what the edit shows.
        const QString typed = edit->text();
        ASSERT_TRUE(form->calibrationModel().setLevel(1, "9"));
        ASSERT_TRUE(form->calibrationModel().typeLevel(1, keys));
        EXPECT_EQ(form->calibrationModel().entryLevel(1), typed);
    }
}

TEST_F(CalibrationWindow, ASourceIsOfferedByOneSelectorOnly) {
    EXPECT_EQ(offered(1), QStringList{"выбрать"});
    // One LLS line yields two sources, the level and the frequency, so two lines fill the list
    // with three entries besides "выбрать".
    feed(">LLS=0;1;512;700;20");
    feed(">IA2=1200");
    const QStringList all{"выбрать", "IN2 (аналоговый)", "LLS0 (уровень)", "LLS0 (частота)"};
    EXPECT_EQ(offered(3), all);
    ASSERT_TRUE(column(1)->pick("LLS0 (уровень)"));
    EXPECT_EQ(column(1)->selector()->currentText(), "LLS0 (уровень)");
    for (int n = 2; n <= 4; ++n)
        EXPECT_EQ(offered(n), (QStringList{"выбрать", "IN2 (аналоговый)", "LLS0 (частота)"})) << n;
    // Picking a source that another column holds fails and changes nothing: the selector stays on
    // "выбрать" and the entry row stays disabled.
    EXPECT_FALSE(column(2)->pick("LLS0 (уровень)"));
    EXPECT_EQ(column(2)->selector()->currentText(), "выбрать");
    EXPECT_FALSE(column(2)->entryRow()->isEnabled());

    // Going back to "выбрать" releases the source, and the other selectors offer it again.
    ASSERT_TRUE(column(1)->pick("выбрать"));
    EXPECT_EQ(offered(2), all);
    EXPECT_EQ(column(1)->entryTime()->text(), "");
}

// The dump's steps, in order, on this window.
QString runSteps(MainWindow& window, const QStringList& args) {
    const QList<dump::StepDef> steps = dump::streamSteps() + dump::calibrationSteps();
    CalibrationPage* page = window.calibrationPage();
    // The steps get the page's own clock and locale, so a file exported by a step carries the
    // test's time and not the system's.
    dump::CalibrationTarget calibration{window.calibrationModel(), *window.calibrationDrafts(), page->clock(),
                                        page->locale()};
    dump::StepContext context{window.session(), calibration};
    // The program name is put in front because the arguments are laid out like a command line,
    // where the first entry is not an option.
    for (const dump::StepCall& call : dump::orderedSteps(QStringList{"korvel-dump"} + args, steps)) {
        const QString error = call.step->run(context, call.value);
        // The first failing step ends the run and its message is returned. What earlier steps did
        // stays done, and an empty result means that all of them succeeded.
        if (!error.isEmpty()) return error;
    }
    return {};
}

TEST_F(CalibrationWindow, TwoColumnsDrivenByStepsWriteTheirFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(runSteps(*form, {"--feed", ">DN=123456"}).isEmpty());
    const int levels[] = {512, 1024, 1534, 2040, 2561};
    const int analogue[] = {1200, 1310, 1425, 1530, 1655};
    for (int i = 0; i < 5; ++i) {
        // Each round is a minute later, from 13:40:02 to 13:44:02, so a row can be recognised by
        // its time after others were deleted.
        now = QDateTime(QDate(2025, 12, 14), QTime(13, 40 + i, 2));
        QStringList steps{"--feed", QString(">LLS=0;1;%1;700;20").arg(levels[i]), "--feed",
                          QString(">IA2=%1").arg(analogue[i])};
        // A source can be chosen only after it was reported, so the choice follows the first
        // round's readings. It holds for the later rounds.
        if (i == 0)
            steps << "--choose"
                  << "1=LLS0 (уровень)"
                  << "--choose"
                  << "2=IN2 (аналоговый)";
        // The stray letter after column 1's level must be dropped by the same digit rule as in the
        // edit. Column 1 gets the levels 0 to 40 in tens, column 2 gets 0 to 20 in fives.
        steps << "--level" << QString("1=%1л").arg(i * 10) << "--add"
              << "1"
              << "--level" << QString("2=%1").arg(i * 5) << "--add"
              << "2";
        ASSERT_EQ(runSteps(*form, steps), "") << i;
    }
    // Column 1 loses 1024 at level 10 and column 2 loses its last row, 1655 at level 20. The rows
    // after a deleted one move up and are renumbered but keep their time: the row of 13:42:02 with
    // 1534 was number 3 and is now 2.
    ASSERT_EQ(runSteps(*form, {"--delete", "1=2", "--delete", "2=5", "--comment", "1=бак 60 л"}), "");
    const QStringList lines = dump::calibrationFieldLines(form->calibrationModel());
    EXPECT_EQ(lines.first(), "TarSources\tIN2 (аналоговый)|LLS0 (уровень)|LLS0 (частота)");
    EXPECT_TRUE(lines.contains("cmbDat1\tLLS0 (уровень)"));
    EXPECT_TRUE(lines.contains("TarRow1.2\t2|13:42:02|1534|20"));
    EXPECT_TRUE(lines.contains("TarRow2.4\t4|13:43:02|1530|15"));
    EXPECT_FALSE(lines.contains(QRegularExpression("^TarRow2\\.5")));

    // Later than every row, so the header's date and time can be seen to come from the moment of
    // the export.
    now = QDateTime(QDate(2025, 12, 14), QTime(13, 45, 7));
    const QString a = dir.filePath("a.txt"), b = dir.filePath("b.txt");
    ASSERT_EQ(runSteps(*form, {"--export", "1=" + a, "--export", "2=" + b}), "");
    const char* head = "ID устройства: 123456\r\nДата и время: 14.12.2025 13:45:07\r\n\r\n"
                       "---------------------------------------\r\n";
    const char* title = "---------------------------------------\r\n"
                        "  №  |   Время  | Значение |  Уровень |\r\n"
                        "---------------------------------------\r\n";
    auto bytes = [](const QString& text) {
        QStringEncoder encoder("windows-1251");
        return QByteArray(encoder.encode(text));
    };
    auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    // Cells are centred in 10 characters, and an odd blank goes to the left: "512" has four before
    // it and three after. The sensor's line is centred in 38 characters, so its closing bar stands
    // under those of the table.
    EXPECT_EQ(read(a), bytes(QString(head) + "        Датчик: LLS0 (уровень)        |\r\n" + title +
                             "  1  | 13:40:02 |    512   |     0    |\r\n"
                             "  2  | 13:42:02 |   1534   |    20    |\r\n"
                             "  3  | 13:43:02 |   2040   |    30    |\r\n"
                             "  4  | 13:44:02 |   2561   |    40    |\r\n"
                             "---------------------------------------\r\n\r\n"
                             "Комментарии: бак 60 л\r\n"));
    EXPECT_EQ(read(b), bytes(QString(head) + "       Датчик: IN2 (аналоговый)       |\r\n" + title +
                             "  1  | 13:40:02 |   1200   |     0    |\r\n"
                             "  2  | 13:41:02 |   1310   |     5    |\r\n"
                             "  3  | 13:42:02 |   1425   |    10    |\r\n"
                             "  4  | 13:43:02 |   1530   |    15    |\r\n"
                             "---------------------------------------\r\n\r\n"
                             "Комментарии: \r\n"));
    // Written columns start over; their drafts are gone with the export.
    for (int n : {1, 2}) {
        EXPECT_EQ(column(n)->selector()->currentText(), "выбрать");
        EXPECT_TRUE(column(n)->shownRows().isEmpty());
        EXPECT_FALSE(column(n)->exportButton()->isVisible());
    }
    EXPECT_TRUE(form->calibrationDrafts()->drafts().isEmpty());
    // The dialog opens next time where the files went.
    EXPECT_EQ(CalibrationPage::exportFolder(), QFileInfo(a).absolutePath());

    // A source never reported, a missing row and an empty table are errors.
    EXPECT_NE(runSteps(*form, {"--choose", "3=IN7 (частотный)"}), "");
    EXPECT_NE(runSteps(*form, {"--delete", "1=1"}), "");
    EXPECT_NE(runSteps(*form, {"--export", "1=" + a}), "");
}

TEST_F(CalibrationWindow, AFailedExportKeepsTheTableAndNamesTheFile) {
    feed(">LLS=0;1;512;700;20");
    ASSERT_TRUE(column(1)->pick("LLS0 (уровень)"));
    addRow(1, "0");
    // The check mark U+2713 has no code in windows-1251, the encoding of the text file, which
    // makes the export fail.
    column(1)->commentEdit()->setText("бак ✓");
    QString shown, asked;
    QTemporaryDir dir;
    CalibrationPage* page = form->calibrationPage();
    page->setErrorReporter([&](const QString& message) { shown = message; });
    // Stands in for the save dialog, which would otherwise wait for a person. It records the
    // folder and name proposed and answers with a path in the temporary folder.
    page->setFileQuestion([&](const QString& folder, const QString& name) {
        asked = folder + "|" + name;
        return std::optional(CalibrationPage::ChosenFile{dir.filePath("t.txt")});
    });
    column(1)->exportButton()->click();
    // No ID yet: the name begins with "_" (a leading "-" is dropped); the folder is the documents
    // folder, not the program's.
    EXPECT_EQ(asked, CalibrationPage::exportFolder() + "|_LLS0(уровень)_14-12-25.txt");
    EXPECT_NE(CalibrationPage::exportFolder() + "/", form->appDir());
    EXPECT_TRUE(shown.contains(dir.filePath("t.txt"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains("U+2713")) << shown.toStdString();
    // A failed export leaves no partly written file, and the column is not emptied, so the
    // technician can correct the comment and try again.
    EXPECT_FALSE(QFile::exists(dir.filePath("t.txt")));
    EXPECT_EQ(column(1)->shownRows().size(), 1);
    EXPECT_EQ(column(1)->selector()->currentText(), "LLS0 (уровень)");
}

TEST_F(CalibrationWindow, TablesComeBackAfterAResetAndAfterARestart) {
    // The tracker's ID comes first, so the tables and their drafts are marked with it from the
    // start. The restore list is checked for it below.
    feed(">DN=4242");
    feed(">LLS=0;1;512;700;20");
    feed(">IA2=1200");
    ASSERT_TRUE(column(1)->pick("LLS0 (уровень)"));
    ASSERT_TRUE(column(2)->pick("IN2 (аналоговый)"));
    // The reading for the next row is sent after each save: level 0 is paired with 512, and levels
    // 10 and 20 with the readings sent in the rounds before them. The last reading stays unused.
    for (const char* level : {"0", "10", "20"}) {
        addRow(1, level);
        feed(">LLS=0;1;" + QByteArray(level) + "99;700;20");
    }
    addRow(2, "5");
    column(1)->commentEdit()->setText("бак 60 л");
    const QList<QStringList> before = column(1)->shownRows();

    // The tracker's service state 0 resets the display and the page, without a question.
    feed(">SERV=0");
    for (int n : {1, 2}) {
        EXPECT_EQ(column(n)->selector()->currentText(), "выбрать");
        EXPECT_TRUE(column(n)->shownRows().isEmpty());
    }
    EXPECT_TRUE(form->calibrationModel().tarSources().isEmpty());
    // The bottom strip says where the tables went, each one named in its tooltip.
    auto* status = form->findChild<QLabel*>("SaveStatus");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(status->text().endsWith("  Таблица LLS0 (уровень, 3 строки) и ещё 1 таблица сохранены в "
                                        "черновиках — Тарировка → Восстановить таблицу…"))
        << status->text().toStdString();
    EXPECT_TRUE(status->toolTip().endsWith("\nLLS0 (уровень, 3 строки)\nIN2 (аналоговый, 1 строка)"))
        << status->toolTip().toStdString();

    // The dialog is not modal: trigger() returns while it is open, and it is then found among the
    // window's children.
    form->findChild<QAction*>("TarRestore")->trigger();
    auto* dialog = form->findChild<CalibrationRestoreDialog*>();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->list()->topLevelItemCount(), 2);
    QTreeWidgetItem* lls = dialog->list()->findItems("LLS0 (уровень)", Qt::MatchExactly).value(0);
    ASSERT_TRUE(lls);
    EXPECT_EQ(lls->text(1), "4242"); // the tracker it was captured from
    EXPECT_EQ(lls->text(2), QLocale().toString(QDateTime(QDate(2025, 12, 14), QTime(13, 40, 2)),
                                               QLocale::ShortFormat)); // its first row
    EXPECT_EQ(lls->text(4), "3");
    dialog->list()->setCurrentItem(lls);
    EXPECT_EQ(dialog->columnChoice()->currentData().toInt(), 1);
    ASSERT_TRUE(dialog->restoreSelected());
    EXPECT_EQ(column(1)->selector()->currentText(), "LLS0 (уровень)");
    // Numbers, times, readings and levels must all match the table as it was before the reset. The
    // restored rows keep their first times and are not stamped again.
    EXPECT_EQ(column(1)->shownRows(), before);
    EXPECT_EQ(column(1)->commentEdit()->text(), "бак 60 л");
    EXPECT_TRUE(column(1)->exportButton()->isVisible());
    // The display shows no level since the reset: nothing to pair a level with yet.
    EXPECT_EQ(column(1)->entryValue()->text(), "");
    QTest::keyClicks(column(1)->levelEdit(), "30");
    EXPECT_FALSE(column(1)->addButton()->isEnabled());
    dialog->close();

    // A new start (as after a crash) offers what is kept, and counts what is left in the
    // folder as tables are written or drafts removed.
    form.reset();
    makeWindow();
    CalibrationDraftsOffer* offer = form->calibrationDraftsOffer();
    EXPECT_TRUE(offer->isVisible());
    ASSERT_EQ(form->calibrationDrafts()->drafts().size(), 2);
    // The label is read anew at each call, since its count changes as drafts go.
    auto offered = [offer] { return offer->findChild<QLabel*>()->text(); };
    EXPECT_TRUE(offered().contains(": 2.")) << offered().toStdString();
    // A copy taken before the folder changes: the second draft's id is still needed after the
    // first one has been written and dropped.
    const QList<CalibrationDraft> kept = form->calibrationDrafts()->drafts();
    QTemporaryDir dir;
    // Restoring alone does not use up a draft. It goes when its table is exported, which brings
    // the count from 2 to 1, and the offer hides itself once the last one is removed.
    ASSERT_TRUE(form->calibrationDrafts()->restore(kept[0].id, 1));
    form->calibrationPage()->setFileQuestion([&](const QString&, const QString&) {
        return std::optional(CalibrationPage::ChosenFile{dir.filePath("t.txt")});
    });
    column(1)->exportButton()->click();
    EXPECT_TRUE(offered().contains(": 1.")) << offered().toStdString();
    ASSERT_TRUE(form->calibrationDrafts()->remove(kept[1].id));
    EXPECT_FALSE(offer->isVisible());
}

// The save dialog waits for the technician while lines keep arriving: a reset by the
// tracker meanwhile must not change the file, which is made of the table, its tracker
// and the date taken when the dialog opened.
TEST_F(CalibrationWindow, AResetWhileTheSaveDialogIsOpenWritesTheTableTaken) {
    feed(">DN=123456");
    feed(">LLS=0;1;512;700;20");
    ASSERT_TRUE(column(1)->pick("LLS0 (уровень)"));
    addRow(1, "0");
    column(1)->commentEdit()->setText("бак 60 л");
    ASSERT_TRUE(test::waitFor([&] { return form->calibrationModel().tableDeviceId(1) == "123456"; }, 5000));
    // The draft's id is noted while the column still holds the table, because the reset in the
    // dialog empties the column and the file is checked by name at the end.
    const QString draft = form->calibrationDrafts()->draftOf(1);
    ASSERT_FALSE(draft.isEmpty());

    QTemporaryDir dir;
    // The dialog opens in the remembered folder, so accepting the proposed name writes exactly to
    // `path`.
    QSettings().setValue("Calibration/LastFolder", dir.path());
    const QString path = dir.filePath("123456_LLS0(уровень)_14-12-25.txt");
    now = QDateTime(QDate(2025, 12, 14), QTime(13, 45, 7));
    bool sawDialog = false;
    // The click on the export button does not return until the dialog closes, as the dialog runs
    // an event loop of its own. The timer fires inside that loop, which is how the test can act
    // while the dialog is open.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll.stop();
        sawDialog = true;
        EXPECT_EQ(dialog->objectName(), "SD");
        // The tracker restarts while the technician picks the file; time goes on.
        feed(">SERV=0");
        // The clock now says 13:46:07, but the file must carry 13:45:07, the time at which the
        // dialog opened.
        now = now.addSecs(60);
        // QFileDialog makes accept() protected while QDialog has it public. The call is virtual,
        // so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept(); // "Сохранить" with the name proposed
    });
    poll.start(20);
    QString failure;
    form->calibrationPage()->setErrorReporter([&failure](const QString& message) { failure = message; });
    column(1)->exportButton()->click();
    poll.stop();
    ASSERT_TRUE(sawDialog);
    EXPECT_EQ(failure, "");

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringEncoder encoder("windows-1251");
    EXPECT_EQ(file.readAll(), QByteArray(encoder.encode(QStringLiteral(
                                  "ID устройства: 123456\r\nДата и время: 14.12.2025 13:45:07\r\n\r\n"
                                  "---------------------------------------\r\n"
                                  "        Датчик: LLS0 (уровень)        |\r\n"
                                  "---------------------------------------\r\n"
                                  "  №  |   Время  | Значение |  Уровень |\r\n"
                                  "---------------------------------------\r\n"
                                  "  1  | 13:40:02 |    512   |     0    |\r\n"
                                  "---------------------------------------\r\n\r\n"
                                  "Комментарии: бак 60 л\r\n"))));
    // The reset emptied the page; the table written leaves no draft behind.
    EXPECT_EQ(column(1)->selector()->currentText(), "выбрать");
    EXPECT_FALSE(QFile::exists(form->calibrationDrafts()->folder() + "/" + draft + ".json"));
    EXPECT_TRUE(form->calibrationDrafts()->drafts().isEmpty());
}

// One wheel notch over a selector the pointer merely crosses must not discard its table:
// without the focus the wheel goes to the page behind.
TEST_F(CalibrationWindow, AWheelChangesASelectorOnlyWithTheFocus) {
    feed(">LLS=0;1;512;700;20");
    ASSERT_TRUE(column(1)->pick("LLS0 (уровень)"));
    addRow(1, "0");
    SourceSelector* selector = column(1)->selector();
    // StrongFocus takes the focus by Tab and click but not by the wheel. With WheelFocus the wheel
    // itself could bring the focus, and the rule tested here would not hold.
    EXPECT_EQ(selector->focusPolicy(), Qt::StrongFocus);
    auto turn = [selector](int delta) {
        const QPointF at(10, 10);
        QWheelEvent wheel(at, selector->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(selector, &wheel);
    };
    form->activateWindow();
    column(1)->commentEdit()->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return column(1)->commentEdit()->hasFocus(); }, 5000));
    // One notch each way could end on the same source again, so the selection alone proves little.
    // The row count, checked as well, would show a table that was dropped in between.
    turn(-120);
    turn(120);
    EXPECT_EQ(form->calibrationModel().selection(1), "LLS0 (уровень)");
    EXPECT_EQ(column(1)->shownRows().size(), 1);

    // With the focus the wheel picks, as the technician means it then.
    selector->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return selector->hasFocus(); }, 5000));
    turn(-120);
    EXPECT_EQ(form->calibrationModel().selection(1), "LLS0 (частота)");
}

// A kept table of many rows comes back laid out, numbered and in order; a draft that cannot
// be read is named at start, with what is wrong, in the bottom strip.
TEST_F(CalibrationWindow, LargeDraftsComeBackAndUnreadableOnesAreNamed) {
    feed(">LLS=0;1;512;700;20");
    ASSERT_TRUE(column(1)->pick("LLS0 (уровень)"));
    addRow(1, "0");
    // A real draft serves as the template, so the test fills in the rows and leaves the rest of
    // the format as the program wrote it.
    const QString id = form->calibrationDrafts()->draftOf(1);
    QFile file(draftFolder() + "/" + id + ".json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject draft = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray rows;
    for (int i = 0; i < 600; ++i)
        rows.append(
            QJsonObject{{"time", "13:40:02"}, {"value", QString::number(i)}, {"level", QString::number(i)}});
    draft["rows"] = rows;
    // The window goes before the file is rewritten, so it cannot save its own one-row table over
    // the 600 rows.
    form.reset();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(draft).toJson());
    file.close();
    // Named by a UUID like a real draft, so that the start takes it for one. Its first 100 bytes
    // are the beginning of valid JSON that breaks off.
    const QString broken = draftFolder() + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".json";
    QFile cut(broken);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(QJsonDocument(draft).toJson().first(100));
    cut.close();

    makeWindow();
    auto* status = form->findChild<QLabel*>("SaveStatus");
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(status->text().contains("Черновик тарировочной таблицы не прочитан: " + broken))
        << status->text().toStdString();
    EXPECT_TRUE(status->text().contains("обрезан")) << status->text().toStdString();

    // The table was captured in column 1 and comes back in column 2: a draft is not tied to its
    // column.
    ASSERT_TRUE(form->calibrationDrafts()->restore(id, 2));
    settle();
    const QList<QStringList> shown = column(2)->shownRows();
    ASSERT_EQ(shown.size(), 600);
    EXPECT_EQ(shown.back().value(0), "600");
    TarRow* first = column(2)->visibleRow(1);
    TarRow* last = column(2)->visibleRow(600);
    ASSERT_TRUE(first && last);
    EXPECT_TRUE(first->isVisible() && last->isVisible());
    // Row 600 lies 599 row heights below row 1, which holds only if every row between them takes
    // up its full height.
    EXPECT_EQ(last->y() - first->y(), 599 * first->height()); // stacked, none over another
}

// Each form of a calibration file written says so in the bottom strip, with the file's name.
TEST_F(CalibrationWindow, AWrittenTableSaysSoInTheBottomStrip) {
    auto* status = form->findChild<QLabel*>("SaveStatus");
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->isVisible()) << status->text().toStdString();
    QTemporaryDir dir;
    feed(">LLS=0;1;512;700;20");
    for (const char* name : {"t.txt", "t.csv"}) {
        SCOPED_TRACE(name);
        // The source is picked again in each round because an export empties the column. The
        // reading 512 serves both tables: the wait for a newer one concerns the last row of the
        // current table, and the second table has none yet.
        ASSERT_TRUE(column(1)->pick("LLS0 (уровень)"));
        addRow(1, "0");
        const QString path = dir.filePath(name);
        ASSERT_EQ(runSteps(*form, {"--export", "1=" + path}), "");
        ASSERT_TRUE(QFile::exists(path));
        EXPECT_TRUE(status->isVisible());
        // The text shows the file name alone, and the full path goes to the tooltip. Both checks
        // look at the end, leaving open what stands before it.
        EXPECT_TRUE(status->text().endsWith("Тарировочная таблица записана: " + QString(name)))
            << status->text().toStdString();
        EXPECT_TRUE(status->toolTip().endsWith("\n" + path)) << status->toolTip().toStdString();
        EXPECT_EQ(status->textFormat(), Qt::PlainText);
    }
}

} // namespace
