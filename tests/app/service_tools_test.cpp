// The service report and the value trends in the window, offscreen: a replay stamps the
// trends with its recorded times, the trend window opens from a value and follows new
// values, exports what it holds, the navigation menu opens the map, and the report is
// written and printed from the page as it stands.

#include "app/MainWindow.h"
#include "app/ReplayController.h"
#include "app/ServiceTools.h"
#include "app/TrendWindow.h"
#include "tests/common/QtPrinters.h"
#include "tests/common/TestSupport.h"
#include "trend/TrendCsv.h"

#include <QAbstractSeries>
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

QList<FoundPort> noSystemPorts() {
    return {};
}

class ServiceToolsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::ensureApp();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }

    ServiceToolsTest() {
        form.setShowErrorBoxes(false);
        tools.setUrlOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    ~ServiceToolsTest() override {
        if (form.replay().isActive()) form.replay().stop();
    }

    void feed(const QByteArray& line) {
        const QByteArray block = line + "\r\n";
        form.receiveData(block.constData(), int(block.size()));
    }
    // A line with the time its source gives it.
    void feedAt(const QByteArray& line, qint64 stampMs) { form.pipeline().receive(line + "\r\n", stampMs); }
    // Writes a saved log and plays it to its end.
    void replay(const QByteArray& log) {
        const QString path = dir.filePath(QStringLiteral("replay-%1.log").arg(++logs));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(log);
        f.close();
        ASSERT_TRUE(form.startReplay(path));
        form.replay().player().setSpeed(ReplayPlayer::Speed::Fastest);
        ASSERT_TRUE(test::waitFor([&] { return form.replay().player().atEnd(); }, 20000));
    }
    static int field(const char* name) { return trendFieldIndex(name); }
    // The lines of a CSV file after its byte-order mark.
    static QStringList csvLines(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        return QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    int logs = 0;
    MainWindow form{{}, noSystemPorts};
    ServiceTools& tools = form.serviceTools();
    QList<QUrl> opened;
};

const QByteArray kSupplyLog = "23:59:59.500  >PB=12695;3951\r\n"
                              "23:59:59.900  >PB=11800;3950\r\n"
                              "00:00:00.300  >PB=6900;3100\r\n" // over midnight
                              "00:00:01.000  >GS=9;42.5;152;12;271\r\n";

TEST_F(ServiceToolsTest, AReplayStampsTheTrendsWithItsRecordedTimesAndTheWindowExportsThem) {
    replay(kSupplyLog);
    const ValueHistory* supply = form.pipeline().trends().history("LL_PB0");
    ASSERT_NE(supply, nullptr);
    ASSERT_EQ(supply->count(), 3);
    EXPECT_EQ(supply->recent(2).time - supply->recent(0).time, 800) << "the pause over midnight";

    TrendWindow* w = tools.showTrend(field("LL_PB0"));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->addField(field("LL_PB1")));
    EXPECT_EQ(w->fields(), (QList<int>{field("LL_PB0"), field("LL_PB1")}));
    EXPECT_EQ(w->seriesPoints(field("LL_PB0")).size(), 3);
    w->setCurrentField(field("LL_PB0"));
    const QString csv = dir.filePath("pb0.csv");
    EXPECT_TRUE(w->exportCsv(csv).startsWith(QStringLiteral("CSV записан")));
    EXPECT_EQ(csvLines(csv), (QStringList{QStringLiteral("время;значение"), "23:59:59.500;12,7",
                                          "23:59:59.900;11,8", "00:00:00.300;6,9"}));
    const QString png = dir.filePath("chart.png");
    EXPECT_TRUE(w->savePng(png).startsWith(QStringLiteral("PNG сохранён")));
    EXPECT_FALSE(QImage(png).isNull());

    // A new replay is another source: its values start over.
    replay("10:00:00.000  >PB=12000;4000\r\n");
    EXPECT_EQ(form.pipeline().trends().history("LL_PB0")->count(), 1);
    EXPECT_EQ(trendTimeText(form.pipeline().trends().history("LL_PB0")->last().time),
              QStringLiteral("10:00:00.000"));
}

TEST_F(ServiceToolsTest, ADoubleClickOpensTheTrendWhichFollowsNewValuesAndKeepsThemThroughTheTrackersReset) {
    form.resize(1280, 800);
    form.show();
    feed(">PB=12695;3951");
    QLabel* supply = form.page().get<QLabel>("LL_PB0");
    ASSERT_NE(supply, nullptr);
    QTest::mouseDClick(supply, Qt::LeftButton);
    TrendWindow* w = tools.trendWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->fields(), QList<int>{field("LL_PB0")});
    EXPECT_EQ(w->seriesPoints(field("LL_PB0")).size(), 1);
    // Waited for as the window's refresh comes (QTRY_* would not fail a GoogleTest test).
    // The values get a second each: values of one instant would share a pixel column.
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto points = [&] { return w->seriesPoints(field("LL_PB0")).size(); };
    const int refreshes = w->refreshCount();
    feedAt(">PB=12000;3951", now += 1000);
    feedAt(">PB=12100;3951", now += 1000);
    EXPECT_TRUE(test::waitFor([&] { return points() == 3; }, 10000)) << points();
    EXPECT_EQ(w->refreshCount(), refreshes + 1) << "one refresh for the values of one page refresh";
    feedAt(">SERV=0", now += 1000); // the tracker's reset empties the page, not its history
    feedAt(">PB=11000;3951", now += 1000);
    EXPECT_TRUE(test::waitFor([&] { return points() == 4; }, 10000)) << points();
    // A double click on another value overlays it in the same window.
    QTest::mouseDClick(form.page().get<QLabel>("LL_PB1"), Qt::LeftButton);
    EXPECT_EQ(tools.trendWindow(), w);
    EXPECT_EQ(w->fields().size(), 2);
    w->close();
}

TEST_F(ServiceToolsTest, ASensorsAddressInTheLegendIsTextNotMarkup) {
    feed(">LLS=0;<b>7</b>;512;700;25");
    TrendWindow* w = tools.showTrend(field("LL_LS0Y"));
    const QList<QAbstractSeries*> series = w->chartView()->chart()->series();
    ASSERT_EQ(series.size(), 1);
    EXPECT_EQ(series[0]->name(), QStringLiteral("LLS 0 уровень (&lt;b&gt;7&lt;/b&gt;)"));
    w->close();
}

TEST_F(ServiceToolsTest, ZoomAndPanMoveTheTimeAxisAndTheReadoutNamesTheValueUnderTheCursor) {
    replay(kSupplyLog);
    TrendWindow* w = tools.showTrend(field("LL_PB0"));
    w->resize(1000, 560);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->refresh();
    EXPECT_EQ(w->range(), TrendWindow::Range::All);
    const qint64 from = w->shownFrom(), to = w->shownTo();
    EXPECT_EQ(to - from, 800);
    w->setTimeRange(from, to);
    w->zoomAt(0.5, from);
    EXPECT_EQ(w->shownFrom(), from);
    EXPECT_EQ(w->shownTo(), from + 400);
    // A drag to the left shows later times.
    QWidget* viewport = w->chartView()->viewport();
    const QPoint middle = viewport->rect().center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, middle);
    QMouseEvent move(QEvent::MouseMove, QPointF(middle - QPoint(100, 0)),
                     viewport->mapToGlobal(QPointF(middle)), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, middle - QPoint(100, 0));
    EXPECT_GT(w->shownFrom(), from);
    // A double click shows everything again.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, middle);
    EXPECT_EQ(w->range(), TrendWindow::Range::All);
    EXPECT_EQ(w->shownTo() - w->shownFrom(), 800);
    // Over the plot: the cursor's time and the nearest value with its unit.
    const QString readout = w->readoutAt(QPointF(middle));
    EXPECT_TRUE(readout.contains(QStringLiteral("Внешнее питание: ")));
    EXPECT_TRUE(readout.contains(QStringLiteral(" В ("))) << readout.toStdString();
    w->close();
}

TEST_F(ServiceToolsTest, NavigationMenuOpensThePositionOnTheMap) {
    form.resize(1280, 800);
    form.show();
    EXPECT_FALSE(tools.openMap()) << "no position yet";
    feed(">GK=55.75123;37.61456");
    QLabel* latitude = form.page().get<QLabel>("LL_GK0");
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2), latitude->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(latitude, &menuEvent);
    auto* menu = latitude->findChild<QMenu*>("ValueMenu");
    ASSERT_NE(menu, nullptr);
    QAction* chart = menu->findChild<QAction*>("TrendAction");
    QAction* map = menu->findChild<QAction*>("MapAction");
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(chart->text(), QStringLiteral("График"));
    EXPECT_EQ(map->text(), QStringLiteral("Открыть на карте"));
    map->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(),
              QStringLiteral(
                  "https://www.openstreetmap.org/?mlat=55.75123&mlon=37.61456#map=17/55.75123/37.61456"));
    menu->close();
    // A value outside the navigation section offers its trend only.
    QLabel* supply = form.page().get<QLabel>("LL_PB0");
    QContextMenuEvent other(QContextMenuEvent::Mouse, QPoint(2, 2), supply->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(supply, &other);
    auto* menu2 = supply->findChild<QMenu*>("ValueMenu");
    ASSERT_NE(menu2, nullptr);
    EXPECT_EQ(menu2->findChild<QAction*>("MapAction"), nullptr);
    menu2->close();
}

TEST_F(ServiceToolsTest, TheReportIsWrittenFromThePageAndPrinted) {
    feed(">DI=201;3;14");
    feed(">DN=12345");
    feed(">MN=352099001761481");
    QAction* report = form.action("ReportAction");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->text(), QStringLiteral("Отчёт о проверке…"));
    EXPECT_EQ(report->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));

    QList<std::pair<bool, QString>> finished;
    QObject::connect(&tools, &ServiceTools::reportFinished, [&](bool ok, const QString& message) {
        finished.append({ok, message});
    });
    const QString html = dir.filePath("report.html");
    tools.saveReport(html, ReportDialog::Output::Html, QStringLiteral("КАМАЗ А123ВС"));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0].first);
    EXPECT_TRUE(finished[0].second.contains(QStringLiteral("Отчёт сохранён")));
    QFile f(html);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    for (const char* expected : {"12345", "352099001761481", "Korvel 3", "КАМАЗ А123ВС", "нет подключения"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;

    tools.saveReport(dir.filePath("no/such/folder/r.pdf"), ReportDialog::Output::Pdf, {});
    ASSERT_EQ(finished.size(), 2);
    EXPECT_FALSE(finished[1].first);

    // The message names the file, whose name may hold the tracker's unit ID: plain text.
    form.setShowErrorBoxes(true);
    tools.saveReport(dir.filePath("<b>12345</b>.html"), ReportDialog::Output::Html, {});
    auto* box = form.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_TRUE(box->text().contains(QStringLiteral("<b>12345</b>.html")));
    box->close();
    form.setShowErrorBoxes(false);

    // Printing goes through Qt Print Support; a printer writing a PDF file stands in.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    tools.printReport(&printer, {});
    QFile printed(dir.filePath("printed.pdf"));
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(printed.read(5) == "%PDF-");
}

} // namespace
