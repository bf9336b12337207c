// The bottom strip of the window offscreen at 1024x600: what it says of files written,
// programs that did not start and commands not sent is whole or visibly cut with "…", whole
// in its tooltip, and an address or path to copy is copied whole.

#include "app/MainWindow.h"
#include "app/ServiceTools.h"
#include "app/StatusStrip.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

QList<FoundPort> noSystemPorts() {
    return {};
}

class StatusStripTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensureApp(); }
    StatusStripTest() {
        form.resize(1024, 600);
        form.show();
        QApplication::processEvents();
    }

    MainWindow form{{}, noSystemPorts, WindowOptions{.keepJournal = false}};
    StatusStrip* strip = form.statusStrip();
};

// A visible part of the strip shows its text whole or cut with "…" (never cut silently),
// within its own room.
void expectWholeOrElided(const CaptionLabel* label) {
    SCOPED_TRACE(label->objectName().toStdString());
    const QString shown = label->shownText();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->width()) << shown.toStdString();
    if (shown == label->text()) return;
    ASSERT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
    EXPECT_TRUE(label->text().startsWith(shown.chopped(1).trimmed())) << shown.toStdString();
}

const QString kLongAddress = QStringLiteral("https://www.korvel.ru/support/downloads/diagnost/"
                                            "installation-and-service-manual-for-workshops.html");
const QString kLongReason = QStringLiteral("нет программы, которая её откроет (xdg-open: 3), "
                                           "проверьте настройки рабочего стола и браузер по умолчанию");
const QString kLongFailure =
    QStringLiteral("Команда не отправлена: Текст содержит перевод строки: трекер принял "
                   "бы его как несколько команд");

TEST_F(StatusStripTest, LongMessagesAreWholeOrCutWithAnEllipsisAndWholeInTheirTooltip) {
    struct Case {
        const char* what;
        QString reason;    // a program that did not open the target
        QString target;    // ... and the address to copy; empty: a file written
        QString file;      // the file written
        QString failure;   // a command not sent at the same time
        bool messageWhole; // the left half fits the 1024 px window
        bool failureWhole;
    };
    const QString longFile =
        QStringLiteral("/tmp/") + QString(150, u'x') + QStringLiteral("_IN3(частотный).txt");
    const QString home = QStringLiteral("https://www.korvel.ru/");
    const QString noOpener = QStringLiteral("нет программы, которая её откроет");
    const QString closed = QStringLiteral("Команда не отправлена: порт закрыт");
    const QString table = QStringLiteral("/tmp/100234_IN3(частотный)_02-01-2027_10-11.txt");
    // clang-format off
    const Case cases[] = {
        {"an address alone",                     noOpener,    home,         {},       {},           true,  true},
        {"an address beside a failed command",   noOpener,    home,         {},       closed,       false, true},
        {"a long address and reason",            kLongReason, kLongAddress, {},       {},           false, true},
        {"a long address beside a long failure", kLongReason, kLongAddress, {},       kLongFailure, false, false},
        {"a table written",                      {},          {},           table,    {},           true,  true},
        {"a table written beside a failure",     {},          {},           table,    closed,       true,  true},
        {"a long table name beside a failure",   {},          {},           longFile, kLongFailure, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.target.isEmpty())
            form.showSaved(QStringLiteral("Тарировочная таблица записана"), c.file);
        else
            form.showOpenFailed(QStringLiteral("Домашняя страница не открыта"), c.reason, c.target);
        strip->showCommandFailure(c.failure);

        CaptionLabel* message = strip->messageLabel();
        ValueEdit* copy = strip->copyField();
        CaptionLabel* command = strip->commandLabel();
        ASSERT_TRUE(message->isVisible());
        expectWholeOrElided(message);
        EXPECT_EQ(copy->isVisible(), !c.target.isEmpty());
        EXPECT_EQ(command->isVisible(), !c.failure.isEmpty());
        if (command->isVisible()) expectWholeOrElided(command);
        QList<QWidget*> parts{message};
        if (copy->isVisible()) parts << copy;
        if (command->isVisible()) parts << command;
        // Side by side within the strip, none over another.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            EXPECT_TRUE(strip->rect().contains(parts[i]->geometry())) << parts[i]->objectName().toStdString();
            if (i > 0) {
                EXPECT_LE(parts[i - 1]->geometry().right(), parts[i]->geometry().left());
            }
        }

        const bool leftWhole = !message->isElided() && (!copy->isVisible() || !copy->isElided());
        EXPECT_EQ(leftWhole, c.messageWhole) << message->width() << " " << copy->width() << " "
                                             << command->width() << " of " << strip->width();
        EXPECT_EQ(!command->isVisible() || !command->isElided(), c.failureWhole);
        // The whole text in the tooltip, also the address or path.
        EXPECT_TRUE(message->toolTip().contains(message->text()));
        if (c.target.isEmpty()) {
            EXPECT_TRUE(message->text().endsWith(QFileInfo(c.file).fileName()));
            EXPECT_TRUE(message->toolTip().contains(c.file));
        } else {
            EXPECT_TRUE(message->text().endsWith(c.reason + QStringLiteral(". Скопируйте:")))
                << message->text().toStdString();
            EXPECT_EQ(copy->text(), c.target);
            EXPECT_TRUE(message->toolTip().contains(c.target));
            // A visibly cut address shows "…" and is whole in the field's own tooltip.
            if (copy->isElided()) {
                EXPECT_TRUE(copy->shownText().endsWith(u'…'));
                EXPECT_EQ(copy->toolTip(), c.target);
            }
        }
        if (command->isVisible()) {
            EXPECT_EQ(command->toolTip(), c.failure);
        }
    }
}

// Clicked, the address is selected whole, and a copy takes it whole even when it is cut
// on screen.
TEST_F(StatusStripTest, TheAddressToCopyIsSelectedAndCopiedWhole) {
    form.showOpenFailed(QStringLiteral("Домашняя страница не открыта"), kLongReason, kLongAddress);
    strip->showCommandFailure(kLongFailure);
    ValueEdit* copy = strip->copyField();
    ASSERT_TRUE(copy->isElided()) << "the case shows a cut address";
    EXPECT_TRUE(copy->isReadOnly());
    copy->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(test::waitFor([&] { return copy->hasSelectedText(); }));
    EXPECT_EQ(copy->selectedText(), kLongAddress);
    copy->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kLongAddress);
}

TEST_F(StatusStripTest, AWrittenReportSaysSoInTheStripWithoutABox) {
    QTemporaryDir dir;
    // The name may hold the tracker's unit ID: shown as written.
    const QString path = dir.filePath("<b>12345-352099001761481.html");
    form.serviceTools().saveReport(path, ReportDialog::Output::Html, {});
    ASSERT_TRUE(QFile::exists(path));
    QApplication::processEvents();
    EXPECT_TRUE(form.findChildren<QMessageBox*>().isEmpty());
    CaptionLabel* message = strip->messageLabel();
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().endsWith(QStringLiteral("Отчёт сохранён: <b>12345-352099001761481.html")))
        << message->text().toStdString();
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_FALSE(message->toolTip().contains("<b>")) << "escaped, so the tooltip shows it as written";

    // A report that could not be written still asks to be read: a box, with the reason.
    form.serviceTools().saveReport(dir.filePath("no/such/folder/r.pdf"), ReportDialog::Output::Pdf, {});
    auto* box = form.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Korvel Diagnost");
    EXPECT_TRUE(box->text().startsWith("Отчёт не сохранён: ")) << box->text().toStdString();
    box->close();
}

} // namespace
