// What a technician sees of the "Логгер" page, checked over the real window at the
// window sizes it meets (and at scale 2 in a second program): every size with all
// sections open, with each section folded, and filled by a capture of every key.
//  - no two visible sibling sections or rows overlap;
//  - the widget under the centre of each toggle is the toggle (it can be clicked);
//  - every value label shows its whole text, or shows it cut with "…" and the whole
//    text as its tooltip;
//  - every visible widget lies inside its parent's area (nothing is cut off silently);
//  - the page ends above the bottom bar: a column too low for its sections scrolls inside
//    itself, and every section can be scrolled into sight there;
//  - the command line ("Выполнить" and its edit) is in sight whole, and the log at its end
//    shows its newest line whole.

#include "app/MainWindow.h"
#include "app/ReplayController.h"
#include "app/ReplayStrip.h"
#include "catalogue/Catalogue.h"
#include "display/Widgets.h"
#include "log/LogView.h"
#include "log/ReceiveLog.h"
#include "log/SavedLog.h"
#include "tests/common/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#ifndef KORVEL_SCALE
#define KORVEL_SCALE 1
#endif

using namespace korvel;

namespace {

QString rectText(const QRect& r) {
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

struct Size {
    int width, height; // screen pixels
};

#if KORVEL_SCALE == 1
constexpr Size kSizes[] = {{1024, 600}, {1280, 800}, {1366, 768}, {1920, 1080}};
#else
constexpr Size kSizes[] = {{2560, 1440}};
#endif

// "open", "filled", "replay" (filled by a saved log playing, its strip above the page),
// "folded" (every section but "Данные"), or the name of the one folded section.
std::vector<std::string> states() {
    std::vector<std::string> out{"open", "filled", "replay", "folded"};
    for (const catalogue::SectionDef& s : catalogue::sections())
        out.push_back(s.panel);
    return out;
}

QString where(const QWidget* w) {
    QStringList path;
    for (const QWidget* p = w; p && p->objectName() != "Panel0"; p = p->parentWidget())
        path.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className())
                                               : p->objectName());
    return path.join('/');
}

// Widgets whose children are the toolkit's own parts, not rows of the page.
bool builtIn(const QWidget* w) {
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QProgressBar*>(w);
}

// The part of w (in w's coordinates) that its parents up to the window leave in sight.
QRect shownPart(const QWidget* w) {
    QRect r = w->rect();
    for (const QWidget* p = w; !p->isWindow(); p = p->parentWidget()) {
        r = r.translated(p->pos()).intersected(p->parentWidget()->rect());
        if (r.isEmpty()) return {};
    }
    return r.translated(-w->mapTo(w->window(), QPoint(0, 0)));
}

// Fills the log well past its view's height.
void fillLog(MainWindow& form) {
    for (int i = 0; i < 300; ++i)
        form.pipeline().log().appendReceived(QByteArray(">LINE=") + QByteArray::number(i), i);
}

// The rows of the log view's viewport that show its last line (empty when none does).
std::pair<int, int> lastLineRows(LogView* log) {
    int first = -1, last = -1;
    for (int y = 0; y < log->viewport()->height(); ++y)
        if (log->lineAt(y) == log->lineCount() - 1) {
            if (first < 0) first = y;
            last = y;
        }
    return {first, last};
}

// The command line and the log's newest line are in sight whole, and the page ends above
// the bottom bar.
void checkCommandLineAndLog(MainWindow& form, std::vector<std::string>& faults) {
    LoggerPage& page = form.page();
    auto fault = [&](const QString& text) { faults.push_back(text.toStdString()); };
    QWidget* bar = form.findChild<QWidget*>("Panel5");
    const QRect pageRect(page.container()->mapTo(&form, QPoint(0, 0)), page.container()->size());
    if (pageRect.intersects(QRect(bar->mapTo(&form, QPoint(0, 0)), bar->size())) ||
        !form.rect().contains(pageRect))
        fault(QStringLiteral("the page reaches into the bottom bar or past the window"));
    QWidget* data = page.find("PanelC3");
    if (!data->isVisible() || page.isFolded("PanelC3")) return;
    for (QWidget* w : {page.find("SendBox"), page.find("DoCommandButton")})
        if (!w->isVisible() || shownPart(w) != w->rect())
            fault(QStringLiteral("%1 is not in sight whole: %2 of it shown")
                      .arg(w->objectName(), rectText(shownPart(w))));
    LogView* log = page.logView();
    if (shownPart(log->viewport()) != log->viewport()->rect()) {
        fault(QStringLiteral("the log view is cut: %1 of %2 shown")
                  .arg(rectText(shownPart(log->viewport())), rectText(log->viewport()->rect())));
        return;
    }
    QScrollBar* scroll = log->verticalScrollBar();
    if (log->lineCount() == 0 || scroll->value() != scroll->maximum()) return;
    const auto [first, last] = lastLineRows(log);
    if (first < 0 || last - first + 1 < log->fontMetrics().lineSpacing())
        fault(QStringLiteral("at its end the log shows rows %1..%2 of its newest line in %3 px")
                  .arg(first)
                  .arg(last)
                  .arg(log->viewport()->height()));
}

// Every line of every capture we keep: the sample and the golden captures.
QByteArray everyKeyCapture() {
    QByteArray all;
    QStringList files{QStringLiteral(SOURCE_DIR "/docs/captures/identity-gsm-navigation.log")};
    for (const QString& name : QDir(QStringLiteral(SOURCE_DIR "/tests/golden")).entryList({"*.log"}))
        files << QStringLiteral(SOURCE_DIR "/tests/golden/") + name;
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const SavedLogLine& line : parseSavedLog(f.readAll())) {
            if (line.text.startsWith(">SERV=0")) continue; // a reset would empty the page again
            all += line.text + "\r\n";
        }
    }
    return all;
}

std::string listed(const std::vector<std::string>& faults) {
    std::string text = std::to_string(faults.size()) + " faults, first ones:\n";
    for (size_t i = 0; i < std::min<size_t>(faults.size(), 12); ++i)
        text += "  " + faults[i] + "\n";
    return text;
}

class Geometry : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        qputenv("QT_SCALE_FACTOR", QByteArray::number(KORVEL_SCALE));
        test::ensureApp();
        // Never the user's settings: a window under test starts as on a first run.
        static QTemporaryDir settingsDir;
        QCoreApplication::setOrganizationName(QStringLiteral("KorvelGeometryTest"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }

    void fill(MainWindow& form) {
        const QByteArray capture = everyKeyCapture();
        form.receiveData(capture.constData(), int(capture.size()));
        // Every sensor field also gets a long value, which opens every sensor row and header.
        const QString longValue = QStringLiteral("123456.789 l / 98765 Hz / -40.5 °C");
        for (const catalogue::SensorGroup& g : catalogue::sensorGroups())
            for (const catalogue::SensorMember& m : g.members) {
                form.pipeline().model().setValue(m.field, longValue, 0xFF000000);
                if (m.lls) {
                    form.pipeline().model().setValue(m.lls->frequency, longValue, 0xFF000000);
                    form.pipeline().model().setValue(m.lls->temperature, longValue, 0xFF000000);
                }
            }
        // Sensors refused for want of a slot are listed under their group.
        form.pipeline().model().reportUnslotted(SensorKind::FuelLevel, {{"12", "31", "47", "205"}, 4});
        form.pipeline().model().reportUnslotted(SensorKind::OneWire,
                                                {{"28FF0C2D71150355", "28FF6A1B64160312"}, 2});
        form.pipeline().model().setValue("LL_TW0", QStringLiteral("15 Dec 2026  21:35:07"), 0xFF000000);
        // A full IMEI and unit ID in the grey read-only fields; a typed output row with its number.
        form.pipeline().model().setValue("LL_MN", QStringLiteral("866795031234567"), 0xFF000000);
        form.pipeline().model().setValue("LL_DN", QStringLiteral("12 34/56 7890"), 0xFF000000);
        form.receiveData(">OD7=1\r\n", 8);
        form.pipeline().model().setValue("LL_MD0", QStringLiteral("192.0.2.10:20333 (srv.example.org)"),
                                         0xFF000000);
    }

    void checkPage(MainWindow& form, std::vector<std::string>& faults) {
        LoggerPage& page = form.page();
        auto fault = [&](const QString& text) { faults.push_back(text.toStdString()); };
        const QList<QWidget*> all = page.container()->findChildren<QWidget*>();
        for (QWidget* w : all) {
            if (!w->isVisible() || w->isWindow()) continue;
            QWidget* parent = w->parentWidget();
            // Inside its parent: a scroll area's content may run past its viewport, by design.
            const bool scrolled =
                parent && parent->parentWidget() &&
                qobject_cast<QAbstractScrollArea*>(parent->parentWidget()) &&
                static_cast<QAbstractScrollArea*>(parent->parentWidget())->viewport() == parent;
            if (!scrolled && !parent->rect().contains(w->geometry()))
                fault(QStringLiteral("%1 %2 outside its parent %3")
                          .arg(where(w), rectText(w->geometry()), rectText(parent->rect())));
            // Sibling sections and rows.
            if (builtIn(w)) continue;
            QList<QWidget*> kids;
            for (QWidget* k : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (k->isVisible() && !k->isWindow() && !k->geometry().isEmpty()) kids << k;
            for (int i = 0; i < kids.size(); ++i)
                for (int j = i + 1; j < kids.size(); ++j)
                    if (kids[i]->geometry().intersects(kids[j]->geometry()))
                        fault(QStringLiteral("%1 %2 overlaps %3 %4")
                                  .arg(where(kids[i]), rectText(kids[i]->geometry()), where(kids[j]),
                                       rectText(kids[j]->geometry())));
        }
        // Each toggle of a placed section can be clicked, once its column (and any scroll
        // area it sits in) is scrolled to it.
        for (const catalogue::SectionDef& s : catalogue::sections()) {
            auto* toggle = page.get<QToolButton>(s.toggle);
            if (!page.find(s.panel)->isVisible()) continue;
            for (QWidget* p = toggle->parentWidget(); p != page.container(); p = p->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(toggle, 0, 0);
            QApplication::processEvents();
            const QPoint centre = toggle->mapTo(&form, toggle->rect().center());
            QWidget* hit = form.childAt(centre);
            if (hit != toggle)
                fault(QStringLiteral("under the centre of %1 is %2")
                          .arg(s.toggle, hit ? where(hit) : "nothing"));
        }
        // A column too low for its stacked sections scrolls inside itself, all the way.
        for (QScrollArea* area : page.container()->findChildren<QScrollArea*>(
                 QRegularExpression(QStringLiteral("^Column\\dScroll$")))) {
            if (!area->isVisible() || !area->widget()) continue;
            QScrollBar* bar = area->verticalScrollBar();
            const int hidden = area->widget()->sizeHint().height() - area->viewport()->height();
            if (hidden > 0 && (!bar->isVisible() || bar->maximum() < hidden))
                fault(QStringLiteral("%1 hides %2 px of its sections and cannot scroll to them")
                          .arg(area->objectName())
                          .arg(hidden));
            bar->setValue(0);
        }
        // Buttons show their text whole.
        for (QPushButton* button : page.container()->findChildren<QPushButton*>()) {
            if (!button->isVisible() || button->text().isEmpty()) continue;
            if (button->fontMetrics().horizontalAdvance(button->text()) + 6 > button->width())
                fault(QStringLiteral("button %1 \"%2\" is %3 px wide")
                          .arg(where(button), button->text())
                          .arg(button->width()));
        }
        // Values: whole, or visibly cut with the whole text as tooltip (shown as written).
        for (QWidget* w : page.valueFields()) {
            if (auto* line = qobject_cast<QLineEdit*>(w); line && line->isReadOnly()) {
                if (!line->isVisible()) continue;
                // A line edit keeps its frame and two pixels a side from the text.
                const bool fits = line->fontMetrics().horizontalAdvance(line->text()) <=
                                  line->contentsRect().width() - 4 - (line->hasFrame() ? 4 : 0);
                auto* edit = qobject_cast<ValueEdit*>(w);
                if (!fits &&
                    (!edit || !edit->shownText().endsWith(QChar(0x2026)) || edit->toolTip() != edit->text()))
                    fault(QStringLiteral("%1 \"%2\" is cut without \"…\" and tooltip")
                              .arg(where(line), line->text()));
                continue;
            }
            auto* label = qobject_cast<QLabel*>(w);
            if (!label || !label->isVisible()) continue;
            const int room = label->contentsRect().width();
            if (label->fontMetrics().horizontalAdvance(label->text()) <= room) continue;
            auto* value = qobject_cast<ValueLabel*>(label);
            if (!value || !value->shownText().endsWith(QChar(0x2026)) ||
                label->toolTip() != plainToolTip(label->text()))
                fault(QStringLiteral("%1 \"%2\" is cut in %3 px without \"…\" and tooltip")
                          .arg(where(label), label->text())
                          .arg(room));
        }
    }

    // An input or output row's caption may lose its type name, never its own part and number.
    void checkRowCaptions(MainWindow& form, std::vector<std::string>& faults) {
        static const QRegularExpression rowPart(QStringLiteral("(Выход \\[\\S+\\] )?\\d+:$"));
        for (int i = 0; i < 8; ++i) {
            auto* caption = form.page().get<ValueLabel>(QStringLiteral("LL%1").arg(i).toStdString());
            if (!caption || !caption->isVisible()) continue;
            const QRegularExpressionMatch own = rowPart.match(caption->text());
            if (own.hasMatch() && !caption->shownText().endsWith(own.captured()))
                faults.push_back(QStringLiteral("%1 \"%2\" shows \"%3\"")
                                     .arg(caption->objectName(), caption->text(), caption->shownText())
                                     .toStdString());
        }
    }
};

TEST_F(Geometry, PageInvariantsAtEverySizeAndState) {
    for (const Size& size : kSizes) {
        for (const std::string& state : states()) {
            SCOPED_TRACE(QStringLiteral("%1x%2 scale %3, %4")
                             .arg(size.width)
                             .arg(size.height)
                             .arg(KORVEL_SCALE)
                             .arg(QString::fromStdString(state))
                             .toStdString());
            MainWindow form;
            form.resize(size.width / KORVEL_SCALE, size.height / KORVEL_SCALE);
            form.show();
            QApplication::processEvents();
            if (state == "filled") {
                fill(form);
            } else if (state == "replay") {
                QTemporaryDir dir;
                QFile log(dir.filePath("capture.log"));
                ASSERT_TRUE(log.open(QIODevice::WriteOnly));
                log.write(everyKeyCapture());
                log.close();
                ASSERT_TRUE(form.startReplay(log.fileName()));
                form.replay().player().setSpeed(ReplayPlayer::Speed::Fastest);
                ASSERT_TRUE(test::waitFor([&] { return form.replay().player().atEnd(); }, 20000));
                ASSERT_TRUE(form.replay().strip()->isVisible());
            } else if (state == "folded") {
                for (const catalogue::SectionDef& s : catalogue::sections())
                    if (std::string_view(s.panel) != "PanelC3") form.page().setFolded(s.panel, true);
            } else if (state != "open") {
                for (const catalogue::SectionDef& s : catalogue::sections())
                    if (s.panel == state) form.page().get<QToolButton>(s.toggle)->click();
                ASSERT_EQ(form.page().find(state)->height() == 34 || !form.page().find(state)->isVisible() ||
                              form.page().isFolded(state.c_str()),
                          true);
            }
            fillLog(form);
            if (form.page().logView()->isVisible())
                test::waitFor([&] { return lastLineRows(form.page().logView()).first >= 0; });
            QApplication::processEvents();
            std::vector<std::string> faults;
            checkPage(form, faults);
            checkRowCaptions(form, faults);
            checkCommandLineAndLog(form, faults);
            EXPECT_TRUE(faults.empty()) << listed(faults);
        }
    }
}

// From the least window up, with all sections open and with all but "Данные" folded, the
// command line and the log's newest line stay in sight.
TEST_F(Geometry, CommandLineAndLogEndInSightAtEveryHeight) {
    for (const bool folded : {false, true}) {
        MainWindow form;
        form.show();
        if (folded)
            for (const catalogue::SectionDef& s : catalogue::sections())
                if (std::string_view(s.panel) != "PanelC3") form.page().setFolded(s.panel, true);
        fillLog(form);
        for (const int width : {1024, 1366, 1920}) {
            for (int height = 600; height <= 1080; height += 37) {
                SCOPED_TRACE(QStringLiteral("%1x%2 scale %3%4")
                                 .arg(width)
                                 .arg(height)
                                 .arg(KORVEL_SCALE)
                                 .arg(folded ? ", folded" : "")
                                 .toStdString());
                form.resize(width, height);
                QApplication::processEvents();
                test::waitFor([&] { return lastLineRows(form.page().logView()).first >= 0; });
                std::vector<std::string> faults;
                checkCommandLineAndLog(form, faults);
                EXPECT_TRUE(faults.empty()) << listed(faults);
            }
        }
    }
}

} // namespace
