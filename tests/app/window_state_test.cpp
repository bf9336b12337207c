// The window keeps its size, position, page and folded sections across runs, in a
// settings file of its own (a temporary folder here, never the user's settings).

#include "app/MainWindow.h"
#include "catalogue/Catalogue.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <set>

using namespace korvel;

namespace {

class WindowStateAcrossRuns : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::ensureApp();
        QCoreApplication::setOrganizationName(QStringLiteral("KorvelWindowStateTest"));
        QCoreApplication::setApplicationName(QStringLiteral("window-state"));
    }
    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }

    static std::set<std::string> folded(MainWindow& form) {
        std::set<std::string> out;
        for (const catalogue::SectionDef& s : catalogue::sections())
            if (form.page().isFolded(s.panel)) out.insert(s.panel);
        return out;
    }

    QTemporaryDir settingsDir;
};

TEST_F(WindowStateAcrossRuns, SizePositionPageAndFoldsComeBack) {
    {
        MainWindow first; // no settings yet: the sizes the window is built with, all open
        first.show();
        QApplication::processEvents();
        EXPECT_EQ(first.pages()->currentIndex(), 0);
        EXPECT_TRUE(folded(first).empty());
    }
    // Each run changes what the previous one left: folds added, then all opened again.
    struct Run {
        QRect geometry;
        int page;
        std::set<std::string> folded;
    } runs[] = {
        {QRect(40, 30, 1100, 700), 1, {"PanelB2", "PanelC3", "PanelA4"}},
        {QRect(10, 20, 1240, 780), 0, {"PanelA1"}},
        {QRect(60, 50, 1180, 720), 0, {}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.folded.size());
        {
            MainWindow form;
            form.show();
            QApplication::processEvents();
            form.setGeometry(run.geometry);
            form.pages()->setCurrentIndex(run.page);
            for (const catalogue::SectionDef& s : catalogue::sections())
                form.page().setFolded(s.panel, run.folded.count(s.panel) > 0);
            QApplication::processEvents();
            ASSERT_EQ(form.geometry(), run.geometry); // what the user left, as the window reports it
            form.close();
        }
        auto again = std::make_unique<MainWindow>();
        again->show();
        QApplication::processEvents();
        EXPECT_EQ(again->geometry(), run.geometry);
        EXPECT_EQ(again->pages()->currentIndex(), run.page);
        EXPECT_EQ(folded(*again), run.folded);
    }
}

} // namespace
