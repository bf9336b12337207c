// Qt's own dialogs speak the user's language: Russian in a Russian locale, English where Qt
// has no translation.

#include "app/QtTranslations.h"
#include "tests/common/TestSupport.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

QString yesText() {
    QMessageBox box(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
}

TEST(QtTranslations, QtDialogsFollowTheLocale) {
    test::ensureApp();
    ASSERT_TRUE(installQtTranslations(QLocale(QLocale::Russian, QLocale::Russia)));
    EXPECT_EQ(yesText(), "&Да");
    QFileDialog dialog(nullptr, "t");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QLabel* lookIn = dialog.findChild<QLabel*>("lookInLabel");
    ASSERT_NE(lookIn, nullptr);
    EXPECT_NE(lookIn->text(), "Look in:");

    // No translation for the locale: the one installed before is kept.
    EXPECT_FALSE(installQtTranslations(QLocale(QLocale::Esperanto)));
    EXPECT_EQ(yesText(), "&Да");
}

} // namespace
