// The "Логгер" page by keyboard: Tab walks the page as it is laid out and never stays put,
// and the Menu key or Shift+F10 opens a value's menu.

#include "app/MainWindow.h"
#include "catalogue/Catalogue.h"
#include "tests/common/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

QList<FoundPort> noSystemPorts() {
    return {};
}

// Where a widget of the page sits as a person reads it: its column, its section's place in
// the column (stacked sections from the top, then the one filling the column), then its top
// and left edge within the section.
struct Place {
    int column = -1, section = -1, top = 0, left = 0;
    auto operator<=>(const Place&) const = default;
};

Place placeOf(LoggerPage& page, QWidget* w) {
    static const QRegularExpression columnName(QStringLiteral("^Panel([1-4])$"));
    Place place;
    QWidget* section = nullptr;
    for (QWidget* p = w; p && p != page.container(); p = p->parentWidget()) {
        for (const catalogue::SectionDef& s : catalogue::sections())
            if (p->objectName() == QLatin1String(s.panel)) section = p;
        if (const auto m = columnName.match(p->objectName()); m.hasMatch()) {
            place.column = m.captured(1).toInt();
            int index = 0;
            for (QWidget* child : p->findChildren<QWidget*>()) {
                if (child == section) place.section = index;
                for (const catalogue::SectionDef& s : catalogue::sections())
                    if (child->objectName() == QLatin1String(s.panel)) ++index;
            }
        }
    }
    if (section) {
        const QPoint at = w->mapTo(section, QPoint(0, 0));
        place.top = at.y();
        place.left = at.x();
    }
    return place;
}

// The part of w that its parents leave in sight, in w's coordinates.
QRect shownPart(const QWidget* w) {
    QRect r = w->rect();
    for (const QWidget* p = w; !p->isWindow(); p = p->parentWidget())
        r = r.translated(p->pos()).intersected(p->parentWidget()->rect());
    return r.translated(-w->mapTo(w->window(), QPoint(0, 0)));
}

class Keyboard : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensureApp(); }

    void showAt(int width, int height) {
        form.resize(width, height);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // Presses Tab (or Shift+Tab) until the focus comes back to where it started; the
    // widgets it went to, in order.
    QList<QWidget*> walk(bool forward) {
        QList<QWidget*> seen;
        QWidget* start = QApplication::focusWidget();
        for (int i = 0; i < 500; ++i) {
            QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
            QWidget* now = QApplication::focusWidget();
            if (!now || now == start || (!seen.isEmpty() && now == seen.back())) {
                if (now != start) seen << now; // stuck, or the focus went nowhere
                break;
            }
            seen << now;
        }
        return seen;
    }

    MainWindow form{{QStringLiteral("/nonexistent/ttyS40"), QStringLiteral("/nonexistent/ttyS41")},
                    noSystemPorts};
    LoggerPage& page = form.page();
};

TEST_F(Keyboard, TabWalksColumnByColumnTopToBottomAndComesRoundAgain) {
    for (const QSize size : {QSize(1024, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        showAt(size.width(), size.height());
        QWidget* first = page.find("cmdSCom");
        first->setFocus(Qt::TabFocusReason);
        const QList<QWidget*> forward = walk(true);
        ASSERT_FALSE(forward.isEmpty());
        ASSERT_NE(forward.back(), forward.value(forward.size() - 2))
            << "Tab stays on " << forward.back()->objectName().toStdString();

        // The page's stops come first, in reading order; every one is in sight when reached.
        QList<QWidget*> onPage{first};
        for (QWidget* w : forward)
            if (page.container()->isAncestorOf(w)) onPage << w;
        QStringList names;
        for (QWidget* w : onPage)
            names << w->objectName();
        EXPECT_EQ(names.mid(0, 6).join(' ').toStdString(),
                  "cmdSCom PortButton1 PortButton2 SpeedButton9 cmdSParam LL_DN");
        for (qsizetype i = 1; i < onPage.size(); ++i) {
            EXPECT_LT(placeOf(page, onPage[i - 1]), placeOf(page, onPage[i]))
                << names[i - 1].toStdString() << " before " << names[i].toStdString();
        }
        for (QWidget* w : forward.mid(0, onPage.size() - 1)) {
            w->setFocus(Qt::TabFocusReason);
            EXPECT_EQ(shownPart(w), w->rect()) << w->objectName().toStdString() << " is not in sight";
        }
        // Every stop of the page is reached, the values with a menu among them.
        for (QWidget* w : page.container()->findChildren<QWidget*>())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
                EXPECT_TRUE(onPage.contains(w)) << w->objectName().toStdString() << " is never reached";
            }
        EXPECT_TRUE(names.contains("LL_GK0"));
        // Past the page the walk leaves it (the logo below), then starts over.
        EXPECT_EQ(forward.back(), form.findChild<QWidget*>("SpeedButton5"));

        // Shift+Tab walks the same way back.
        first->setFocus(Qt::TabFocusReason);
        QList<QWidget*> backward = walk(false);
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, forward.mid(0, forward.size()));
    }
}

// A click on a value partly out of sight leaves its column where it is; Tab to it brings it
// into sight whole.
TEST_F(Keyboard, OnlyTheKeyboardScrollsAColumn) {
    showAt(1024, 600);
    QWidget* cut = nullptr;
    for (QWidget* w : page.container()->findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::ClickFocus) || !w->isVisible() || !w->isEnabled()) continue;
        const QRect part = shownPart(w);
        if (part.height() > 2 && part != w->rect()) {
            cut = w;
            break;
        }
    }
    ASSERT_NE(cut, nullptr) << "no stop is partly out of sight at 1024x600";
    SCOPED_TRACE(cut->objectName().toStdString());
    QScrollArea* area = nullptr;
    for (QWidget* p = cut->parentWidget(); p && !area; p = p->parentWidget())
        area = qobject_cast<QScrollArea*>(p);
    ASSERT_NE(area, nullptr);
    const int before = area->verticalScrollBar()->value();
    QTest::mouseClick(cut, Qt::LeftButton, {}, shownPart(cut).center());
    ASSERT_EQ(QApplication::focusWidget(), cut);
    EXPECT_EQ(area->verticalScrollBar()->value(), before);
    page.find("cmdSCom")->setFocus(Qt::TabFocusReason);
    cut->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(shownPart(cut), cut->rect());
}

// With more ports than the strip holds, and a port that comes back ahead of the others,
// Tab goes through the port buttons in number order and reaches "…" last.
TEST(KeyboardPorts, TabReachesThePortButtonsInNumberOrderAndTheMoreButtonLast) {
    test::ensureApp();
    QList<FoundPort> listed;
    for (int i = 0; i < 30; ++i)
        listed << FoundPort{QStringLiteral("/nonexistent/ttyUSB%1").arg(i), {}, {}};
    MainWindow form{{}, [&listed] { return listed; }};
    form.resize(1024, 600);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.connection().refreshPorts();
    const FoundPort first = listed.takeFirst();
    form.connection().refreshPorts();
    listed.prepend(first);
    form.connection().refreshPorts();
    QApplication::processEvents();
    ASSERT_EQ(form.connection().portEntries().first()->data().toInt(), 1);
    ASSERT_TRUE(form.page().container()->findChild<QWidget*>("PortMore")->isVisible()); // the strip overflows

    form.page().find("cmdSCom")->setFocus(Qt::TabFocusReason);
    QStringList reached;
    for (int i = 0; i < 40 && !reached.contains("SpeedButton9"); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    QStringList wanted;
    for (int n = 1; n <= 30; ++n) {
        const QString name = QStringLiteral("PortButton%1").arg(n);
        if (form.page().container()->findChild<QWidget*>(name)->isVisible()) wanted << name;
    }
    ASSERT_GT(wanted.size(), 3);
    wanted << "PortMore"
           << "SpeedButton9";
    EXPECT_EQ(reached.join(' ').toStdString(), wanted.join(' ').toStdString());
}

TEST_F(Keyboard, MenuKeyAndShiftF10OpenAValuesMenu) {
    showAt(1280, 800);
    const struct {
        const char* value;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool map;
    } cases[] = {{"LL_GK0", Qt::Key_Menu, Qt::NoModifier, true},
                 {"LL_GK0", Qt::Key_F10, Qt::ShiftModifier, true},
                 {"LL_PB0", Qt::Key_Menu, Qt::NoModifier, false},
                 {"LL_PB0", Qt::Key_F10, Qt::ShiftModifier, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value + std::string(c.key == Qt::Key_Menu ? " Menu" : " Shift+F10"));
        form.activateWindow(); // back from the last menu
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QWidget* value = page.find(c.value);
        value->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), value);
        QTest::keyClick(value, c.key, c.modifiers);
        const QList<QMenu*> menus = value->findChildren<QMenu*>("ValueMenu");
        ASSERT_EQ(menus.size(), 1);
        EXPECT_NE(menus[0]->findChild<QAction*>("TrendAction"), nullptr);
        EXPECT_EQ(menus[0]->findChild<QAction*>("MapAction") != nullptr, c.map);
        menus[0]->close();
        QApplication::processEvents();
    }
    // Where the platform sends the menu event for the Menu key itself (X11), the key opens
    // no second menu.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QWidget* value = page.find("LL_GK0");
    value->setFocus(Qt::TabFocusReason);
    const QPoint centre = value->rect().center();
    QContextMenuEvent fromPlatform(QContextMenuEvent::Keyboard, centre, value->mapToGlobal(centre));
    QApplication::sendEvent(value, &fromPlatform);
    QTest::keyClick(value, Qt::Key_Menu);
    EXPECT_EQ(value->findChildren<QMenu*>("ValueMenu").size(), 1);
}

} // namespace
