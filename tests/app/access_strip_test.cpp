// The port-access strip: shown for an open refused for want of rights, with the exact
// command and a copy button, closed for good once closed; and in the real window, a
// pseudo-terminal the user may not open brings it up above the page.

#include "app/AccessStrip.h"
#include "app/MainWindow.h"
#include "tests/common/Pty.h"
#include "tests/common/TestSupport.h"

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cerrno>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvel;

namespace {

using test::Pty;

class WithApp : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensureApp(); }
};

PortOpenError refused(int code) {
    return describePortOpenError(code, QStringLiteral("/dev/ttyUSB0"));
}

using AccessStripTest = WithApp;

TEST_F(AccessStripTest, ShowsOnlyWhenRightsAreMissing) {
    const struct {
        int code;
        bool shown;
    } cases[] = {{EACCES, true},  {EPERM, true},   {EBUSY, false}, {ENOENT, false},
                 {ENODEV, false}, {ENOTTY, false}, {EIO, false},   {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        AccessStrip strip;
        strip.noteOpenResult(refused(c.code));
        EXPECT_EQ(!strip.isHidden(), c.shown);
    }
}

TEST_F(AccessStripTest, GivesTheExactCommandAndCopiesIt) {
    AccessStrip strip;
    strip.noteOpenResult(refused(EACCES));
    auto* command = strip.findChild<QLabel*>("AccessCommand");
    auto* message = strip.findChild<QLabel*>("AccessMessage");
    ASSERT_TRUE(command && message);
    // Character for character: a look-alike letter would make the shell command fail.
    const QString expected = QStringLiteral("sudo usermod -aG dialout $USER");
    EXPECT_EQ(command->text(), expected);
    for (QChar ch : command->text())
        EXPECT_LT(ch.unicode(), 0x80) << "non-ASCII character in the command";
    EXPECT_TRUE(message->text().contains("/dev/ttyUSB0")) << message->text().toStdString();
    EXPECT_TRUE(message->text().contains("войдите в систему заново"));
    // The path comes from the system: never read as markup.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(command->textFormat(), Qt::PlainText);

    QGuiApplication::clipboard()->clear();
    strip.findChild<QPushButton*>("AccessCopy")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

TEST_F(AccessStripTest, ClosedStaysClosedForTheRun) {
    AccessStrip strip;
    strip.noteOpenResult(refused(EACCES));
    ASSERT_FALSE(strip.isHidden());
    strip.findChild<QToolButton*>("AccessClose")->click();
    EXPECT_TRUE(strip.isHidden());
    strip.noteOpenResult(refused(EPERM));
    EXPECT_TRUE(strip.isHidden());
    EXPECT_TRUE(strip.wasDismissed());
}

// Root opens any file whatever its mode; for the time of the open the test takes the
// identity of "nobody", as a technician's account outside the group would be.
class Unprivileged {
  public:
    Unprivileged() {
        if (geteuid() != 0) {
            ok_ = true;
            return;
        }
        wasRoot_ = true;
        ok_ = setegid(65534) == 0 && seteuid(65534) == 0;
    }
    ~Unprivileged() {
        if (!wasRoot_) return;
        if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
        // Changing the effective user made the process non-dumpable, which would stop
        // the leak checker from attaching to its threads.
        prctl(PR_SET_DUMPABLE, 1);
    }
    bool ok() const { return ok_; }

  private:
    bool wasRoot_ = false;
    bool ok_ = false;
};

QList<FoundPort> noSystemPorts() {
    return {};
}

using AccessInWindow = WithApp;

TEST_F(AccessInWindow, RefusedOpenShowsTheStripAboveThePage) {
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    // No one but root may open the device, like a serial port of a group the user is not in.
    ASSERT_EQ(chmod(pty.path.toLocal8Bit().constData(), 0), 0);
    MainWindow form({pty.path}, noSystemPorts);
    form.show();
    auto* strip = form.findChild<AccessStrip*>("AccessStrip");
    ASSERT_TRUE(strip);
    EXPECT_FALSE(strip->isVisible()) << "shown before any port was tried";

    {
        Unprivileged user;
        if (!user.ok()) GTEST_SKIP() << "cannot take an unprivileged identity here";
        form.page().container()->findChild<QToolButton*>("PortButton1")->click();
    }
    EXPECT_FALSE(form.connection().isConnected());
    ASSERT_EQ(form.connection().port().lastOpenError().code, EACCES);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(form.page().get<QLabel>("L_PSTAT")->text(), QStringLiteral("Нет подключения"));
    QCoreApplication::processEvents();
    const QWidget* pages = form.findChild<QTabWidget*>("PC");
    EXPECT_LE(strip->mapTo(&form, QPoint(0, strip->height())).y(), pages->mapTo(&form, QPoint(0, 0)).y())
        << "the strip is not above the page";
}

TEST_F(AccessInWindow, OtherOpenFailuresLeaveItHidden) {
    MainWindow form({QStringLiteral("/nonexistent/ttyUSB9")}, noSystemPorts);
    form.show();
    form.page().container()->findChild<QToolButton*>("PortButton1")->click();
    ASSERT_EQ(form.connection().port().lastOpenError().code, ENOENT);
    EXPECT_FALSE(form.findChild<AccessStrip*>("AccessStrip")->isVisible());
}

} // namespace
