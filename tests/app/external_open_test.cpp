// The home page (or the journal folder) that no program of the desktop opens is said in the
// bottom strip, with the address to copy.

#include "app/MainWindow.h"
#include "tests/common/TestSupport.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

TEST(ExternalOpen, AHomePageNobodyOpensIsSaidWithItsAddress) {
    test::ensureApp();
    QTemporaryDir bin;
    const QByteArray path = qgetenv("PATH");
    struct Case {
        const char* what;
        bool failingOpener; // an xdg-open that finds no browser, or none at all
    };
    for (const Case c : {Case{"xdg-open fails", true}, Case{"no xdg-open", false}}) {
        SCOPED_TRACE(c.what);
        if (c.failingOpener) {
            QFile opener(bin.filePath("xdg-open"));
            ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
            opener.write("#!/bin/sh\nexit 3\n");
            opener.close();
            opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else {
            QFile::remove(bin.filePath("xdg-open"));
        }
        qputenv("PATH", QFile::encodeName(bin.path()));
        MainWindow form;
        form.action("GoHome")->trigger();
        auto* status = form.findChild<QLabel*>("SaveStatus");
        ASSERT_TRUE(status);
        EXPECT_TRUE(test::waitFor([&] { return !status->isHidden(); }, 10000));
        EXPECT_TRUE(status->text().contains("Домашняя страница не открыта")) << status->text().toStdString();
        EXPECT_TRUE(status->text().contains("нет программы, которая её откроет"))
            << status->text().toStdString();
        EXPECT_TRUE(status->text().endsWith(". Скопируйте:")) << status->text().toStdString();
        // The address in a field of its own, to select and copy.
        auto* copy = form.findChild<QLineEdit*>("SaveStatusCopy");
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->isVisibleTo(&form));
        EXPECT_EQ(copy->text(), MainWindow::homePageAddress());
        qputenv("PATH", path);
    }
}

} // namespace
