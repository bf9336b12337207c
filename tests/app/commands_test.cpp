// Tracker commands on the real window offscreen: the bytes every
// action writes, read on the far end of a pseudo-terminal; the command line and its
// history; the SIM settings editors; enabled states; a failed send in the status strip;
// and a round trip through korvel-sim.

#include "app/CommandsController.h"
#include "app/MainWindow.h"
#include "app/ReplayController.h"
#include "commands/CommandTable.h"
#include "commands/SimFields.h"
#include "display/Widgets.h"
#include "tests/common/Pty.h"
#include "tests/common/TestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

using namespace korvel;

namespace {

using test::Pty;

QList<FoundPort> noSystemPorts() {
    return {};
}

// The commands' literals, written out here rather than taken from the table under test.
const std::pair<const char*, QByteArray> kFixedBytes[] = {
    {"DeviceRestart", "\r>D 1;0\n"},
    {"LogOn", QByteArray::fromHex("0D3E442031303B310A")},
    {"LogOff", "\r>D 10;0\n"},
    {"GSMLogOn", "\r>D 9;1\n"},
    {"GSMLogOff", "\r>D 9;0\n"},
    {"UpdateParam", "\r>I 0\n"},
    {"UpdateState", "\r>I 1\n"},
    {"GSMUpdate", "\r>I 7\n"},
    {"DeviceUpdateWeb", "\r>D 2;0\n"},
    {"DeviceUpdateLocal", "\r>D 3;0\n"},
    {"SettingsUpdateWeb", "\r>D 0;0\n"},
    {"CoordinatePack", "\r>D 4;1\n"},
    {"ClearMemory", "\r>D 8;0\n"},
    {"SettingsPinRead", "\r>I 4\n"},
    {"SettingsStrRead", "\r>I 3\n"},
    {"SettingsStrRead2", "\r>I 9\n"},
    {"SettingsStrAuto", "\r>S ISS1 auto;auto;auto\n"},
    {"SettingsStrAuto2", "\r>S ISS2 auto;auto;auto\n"},
};

// What a question box showed, and how it was answered.
struct Asked {
    bool asked = false;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QStringList buttons;
};

// Runs `trigger` and answers the question box it opens: clicks the button captioned
// `answer`, or presses Enter when `answer` is empty. No box: nothing is answered.
Asked answering(const QString& answer, const std::function<void()>& trigger) {
    Asked asked;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poll.stop();
        asked = {true, box->text(), box->textFormat(), {}};
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            asked.buttons << b->text();
            if (b->text() == answer) chosen = b;
        }
        if (answer.isEmpty())
            QTest::keyClick(box, Qt::Key_Return);
        else if (chosen)
            chosen->click();
        else
            box->reject();
    });
    poll.start();
    trigger();
    return asked;
}

class Commands : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::ensureApp();
        // Never the user's settings: the command history goes to a directory of its own.
        static QTemporaryDir settingsDir;
        QCoreApplication::setOrganizationName(QStringLiteral("KorvelCommandsTest"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }
    void SetUp() override { QSettings().remove(TrackerCommands::historySettingsKey); }

    Pty pty;
    MainWindow form{{pty.path}, noSystemPorts};
    LoggerPage& page = form.page();

    void connectPort() {
        form.connection().connectToPort(1);
        ASSERT_TRUE(form.connection().isConnected());
        pty.read(20); // nothing is written on connect; drop anything all the same
    }
    QLineEdit* edit(const char* name) { return page.get<QLineEdit>(name); }
    bool enabled(const char* action) { return form.action(action)->isEnabled(); }
    // Types into an editor as the user does: select all, type the new text.
    void type(const char* name, const QString& text) {
        QLineEdit* e = edit(name);
        e->selectAll();
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Delete);
        else
            QTest::keyClicks(e, text);
    }
};

TEST_F(Commands, EveryFixedCommandWritesItsBytesThroughItsAction) {
    connectPort();
    ASSERT_EQ(std::size(kFixedBytes), std::size(commandTable));
    for (const auto& [name, bytes] : kFixedBytes) {
        const CommandDef* command = findCommand(std::string_view(name));
        ASSERT_TRUE(command) << name;
        EXPECT_EQ(command->sentBytes().toByteArray(), bytes) << name;
        ASSERT_TRUE(enabled(name)) << name;
        // Commands that ask first are confirmed with their own caption.
        answering(command->caption.trimmed().toString(), [&] { form.action(name)->trigger(); });
        EXPECT_EQ(pty.read(), bytes) << name;
    }
}

// Clearing the track memory, a restart and the firmware updates ask once; cancelling (also
// with Enter, the box's default) sends nothing. Every other command goes at once.
TEST_F(Commands, DestructiveCommandsAskOnceAndSendOnlyWhenConfirmed) {
    connectPort();
    const std::map<std::string, QString> questions = {
        {"ClearMemory", "Очистить внешнюю память трекера? Записанные точки будут потеряны."},
        {"DeviceRestart", "Перезапустить трекер? Связь с ним прервётся на время перезапуска."},
        {"DeviceUpdateWeb", "Обновить ПО трекера через WEB? На время обновления трекер прервёт работу."},
        {"DeviceUpdateLocal", "Обновить ПО трекера локально? На время обновления трекер прервёт работу."},
    };
    for (const CommandDef& c : commandTable) {
        const std::string name(c.action);
        const auto question = questions.find(name);
        const QString caption = c.caption.trimmed().toString();
        if (question == questions.end()) {
            EXPECT_FALSE(answering("Отмена", [&] { form.action(name.c_str())->trigger(); }).asked) << name;
            EXPECT_EQ(pty.read(), c.sentBytes().toByteArray()) << name;
            continue;
        }
        for (const QString& answer : {QStringLiteral("Отмена"), QString()}) {
            const Asked asked = answering(answer, [&] { form.action(name.c_str())->trigger(); });
            ASSERT_TRUE(asked.asked) << name;
            EXPECT_EQ(asked.text, question->second) << name;
            EXPECT_EQ(asked.format, Qt::PlainText);
            EXPECT_EQ(asked.buttons, (QStringList{caption, "Отмена"})) << name;
            EXPECT_TRUE(pty.read(50).isEmpty()) << name << " sent without a yes";
        }
        EXPECT_TRUE(answering(caption, [&] { form.action(name.c_str())->trigger(); }).asked);
        EXPECT_EQ(pty.read(), c.sentBytes().toByteArray()) << name;
    }
}

TEST_F(Commands, HeaderAndSettingsButtonsSendTheirCommand) {
    connectPort();
    for (const HeaderButtonDef& b : headerButtons) {
        auto* button = page.get<QToolButton>(b.name);
        ASSERT_TRUE(button) << b.name;
        // The hint first, then the command it sends and what that changes.
        EXPECT_TRUE(button->toolTip().startsWith(b.hint.toString())) << b.name;
        const std::string_view line = findCommand(b.action)->line();
        EXPECT_TRUE(button->toolTip().contains(QString::fromLatin1(line.data(), qsizetype(line.size()))))
            << b.name;
        EXPECT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(pty.read(), findCommand(b.action)->sentBytes().toByteArray()) << b.name;
    }
    for (const CommandDef& c : commandTable) {
        if (c.settingsButton.empty()) continue;
        auto* button = page.get<QPushButton>(c.settingsButton);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), c.settingsButtonText.toString());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(pty.read(), c.sentBytes().toByteArray());
    }
}

TEST_F(Commands, MenuHoldsTheCommandsInOrderWithSeparators) {
    auto* menu = form.menuBar()->findChild<QMenu*>("N6");
    ASSERT_TRUE(menu);
    const QList<QAction*> entries = menu->actions();
    ASSERT_EQ(entries.size(), qsizetype(commandsMenu.size()));
    const char* expected[] = {"DeviceRestart",
                              "",
                              "LogOn",
                              "LogOff",
                              "",
                              "GSMLogOn",
                              "GSMLogOff",
                              "",
                              "UpdateParam",
                              "UpdateState",
                              "GSMUpdate",
                              "",
                              "DeviceUpdateWeb",
                              "DeviceUpdateLocal",
                              "SettingsUpdateWeb",
                              "",
                              "CoordinatePack",
                              "ClearMemory"};
    for (int i = 0; i < entries.size(); ++i) {
        if (!*expected[i])
            EXPECT_TRUE(entries[i]->isSeparator()) << i;
        else
            EXPECT_EQ(entries[i]->objectName(), expected[i]) << i;
    }
    EXPECT_EQ(form.action("DeviceRestart")->text().at(0), QChar(u'P')); // the Latin P
    EXPECT_EQ(form.action("SettingsUpdateWeb")->text(), QStringLiteral("Обновить настройки через WEB "));
}

TEST_F(Commands, EnabledExactlyWhileAPortIsOpen) {
    auto everyCommandControl = [&](bool on) {
        for (const CommandDef& c : commandTable)
            EXPECT_EQ(enabled(std::string(c.action).c_str()), on) << c.action;
        for (const HeaderButtonDef& b : headerButtons)
            EXPECT_EQ(page.find(b.name)->isEnabled(), on) << b.name;
        EXPECT_EQ(enabled("DoCommand"), on);
        EXPECT_EQ(page.find("DoCommandButton")->isEnabled(), on);
    };
    everyCommandControl(false);
    for (const char* write :
         {"SettingsPinWrite", "SettinsPinWrite2", "SettingsStrWrite", "SettingsStrWrite2"})
        EXPECT_FALSE(enabled(write)) << write;
    // Without a port a click does nothing and writes nothing.
    form.action("LogOn")->trigger();
    EXPECT_TRUE(pty.read(50).isEmpty());

    connectPort();
    everyCommandControl(true);
    // Write actions start blocked (counter 1) until their fields are checked.
    for (const char* write :
         {"SettingsPinWrite", "SettinsPinWrite2", "SettingsStrWrite", "SettingsStrWrite2"})
        EXPECT_FALSE(enabled(write)) << write;
    type("LL_SP", "1234");
    EXPECT_TRUE(enabled("SettingsPinWrite"));

    form.action("StopAction")->trigger();
    everyCommandControl(false);
    EXPECT_FALSE(enabled("SettingsPinWrite"));
    // Reconnecting re-evaluates from the stored counter without re-checking.
    connectPort();
    EXPECT_TRUE(enabled("SettingsPinWrite"));
}

TEST_F(Commands, CommandLineSendsCrTextLfAndKeepsTheText) {
    connectPort();
    QLineEdit* box = page.commandLine();
    EXPECT_EQ(box->text(), ">");
    box->setText(QString());
    form.action("DoCommand")->trigger();
    EXPECT_EQ(pty.read(), QByteArray("\r\n")); // an empty edit sends CR LF

    box->setText(">D 4;1");
    QTest::mouseClick(page.get<QPushButton>("DoCommandButton"), Qt::LeftButton);
    EXPECT_EQ(pty.read(), findCommand(std::string_view("CoordinatePack"))->sentBytes().toByteArray());
    EXPECT_EQ(box->text(), ">D 4;1");

    // Byte for byte: blanks and letter case stay, Cyrillic goes as Windows-1251.
    box->setText(" >i 1  Я");
    form.action("DoCommand")->trigger();
    EXPECT_EQ(pty.read(), QByteArray("\r >i 1  \xDF\n"));

    // Enter does not send.
    box->setText(">I 0");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(pty.read(50).isEmpty());
}

TEST_F(Commands, CommandLineRefusesWhatWindows1251CannotHold) {
    connectPort();
    page.commandLine()->setText(QStringLiteral(">S X ✓"));
    form.action("DoCommand")->trigger();
    EXPECT_TRUE(pty.read(50).isEmpty()); // never sent as "?"
    const QLabel* status = form.commands().statusLabel();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->text().startsWith("Команда не отправлена: ")) << status->text().toStdString();
    EXPECT_TRUE(status->text().contains("U+2713")) << status->text().toStdString();
    EXPECT_EQ(page.commandLine()->text(), QStringLiteral(">S X ✓"));
    // The next good command clears the strip.
    form.action("UpdateState")->trigger();
    EXPECT_TRUE(status->text().isEmpty());
}

// A tracker that does not read: the window runs on while the command waits, the strip says
// it is on its way, and then that it was not sent; nothing of it reached the tracker.
TEST_F(Commands, ACommandTheTrackerDoesNotTakeIsNotSentAndTheWindowRunsOn) {
    connectPort();
    // Filled from the test's end until it takes no more, also once the kernel moved what it could.
    ::fcntl(pty.slave, F_SETFL, ::fcntl(pty.slave, F_GETFL) | O_NONBLOCK);
    const QByteArray filler(512, 'f');
    for (bool took = true; took; QTest::qWait(20)) {
        took = false;
        while (::write(pty.slave, filler.constData(), size_t(filler.size())) > 0)
            took = true;
    }
    const QLabel* status = form.commands().statusLabel();
    page.commandLine()->setText(">" + QString(4000, u'x'));
    form.action("DoCommand")->trigger();
    EXPECT_EQ(status->text(), CommandsController::sendingText());
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    ASSERT_TRUE(test::waitFor([&] { return status->text() != CommandsController::sendingText(); }, 10000));
    EXPECT_EQ(status->text(), "Команда не отправлена: порт не принял данные за отведённое время");
    EXPECT_GT(ticks, 10);
    EXPECT_FALSE(pty.read().contains('x'));
    // Once the tracker has read, the next command goes and clears the strip.
    form.action("UpdateState")->trigger();
    ASSERT_TRUE(test::waitFor([&] { return status->text().isEmpty(); }, 10000));
    EXPECT_EQ(pty.read(), QByteArray("\r>I 1\n"));
}

// A pasted ">I 1⏎>S 6;4321" shows as one line but would go as two commands.
TEST_F(Commands, CommandLineWithALineBreakIsRefusedAndNotKept) {
    connectPort();
    for (const char* text : {">I 1\n>S 6;4321", ">I 1\r>S 6;4321", ">I 1\r\n"}) {
        page.commandLine()->setText(QString::fromUtf8(text));
        form.action("DoCommand")->trigger();
        EXPECT_TRUE(pty.read(50).isEmpty()) << text;
        EXPECT_EQ(form.commands().statusLabel()->text(),
                  "Команда не отправлена: Текст содержит перевод строки: трекер принял бы его как несколько "
                  "команд");
    }
    // Sent whole on one line, but a PIN write inside it keeps it out of the history.
    page.commandLine()->setText(">I 1 >S 6;4321");
    form.action("DoCommand")->trigger();
    EXPECT_EQ(pty.read(), QByteArray("\r>I 1 >S 6;4321\n"));
    EXPECT_TRUE(form.trackerCommands().history().isEmpty());
    EXPECT_TRUE(QSettings().value(TrackerCommands::historySettingsKey).toStringList().isEmpty());
}

TEST_F(Commands, UpAndDownWalkTheHistoryKeptInTheSettingsWithoutSecrets) {
    connectPort();
    QLineEdit* box = page.commandLine();
    for (const char* text : {">I 0", ">I 1", ">I 1", ">S 6;1234", ">S ISS1 a;b;c", ">D 4;1"}) {
        box->setText(QString::fromUtf8(text));
        form.action("DoCommand")->trigger();
    }
    pty.read();
    const QStringList stored = QSettings().value(TrackerCommands::historySettingsKey).toStringList();
    EXPECT_EQ(stored, (QStringList{">D 4;1", ">I 1", ">I 0"})); // most recent first, no secrets

    box->setText(">typed");
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->text(), ">D 4;1");
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->text(), ">I 1");
    QTest::keyClick(box, Qt::Key_Up);
    QTest::keyClick(box, Qt::Key_Up); // the oldest stays
    EXPECT_EQ(box->text(), ">I 0");
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->text(), ">typed");

    // Kept across runs: a new window reads the list back.
    Pty other;
    MainWindow next({other.path}, noSystemPorts);
    next.page().commandLine()->setText(">");
    QTest::keyClick(next.page().commandLine(), Qt::Key_Up);
    EXPECT_EQ(next.page().commandLine()->text(), ">D 4;1");
}

TEST_F(Commands, PinEditorChecksEveryChangeAndWritesElevenOrTwelveBytes) {
    connectPort();
    QLineEdit* pin = edit("LL_SP");
    EXPECT_EQ(pin->inputMask(), QStringLiteral("0000;*"));
    EXPECT_EQ(checkPin(pin->displayText()).value, QStringLiteral("    "));

    type("LL_SP", "12");
    EXPECT_EQ(pin->displayText(), "12**");
    EXPECT_EQ(fontColor(pin), kRed);
    EXPECT_FALSE(pin->toolTip().isEmpty());
    EXPECT_EQ(form.trackerCommands().inputErrors("SettingsPinWrite"), 3);
    EXPECT_FALSE(enabled("SettingsPinWrite"));
    EXPECT_FALSE(page.find("SP_Write")->isEnabled());

    QTest::keyClicks(pin, "34");
    EXPECT_EQ(fontColor(pin), kBlack);
    EXPECT_TRUE(pin->toolTip().isEmpty());
    EXPECT_TRUE(page.find("SP_Write")->isEnabled());
    QTest::mouseClick(page.get<QPushButton>("SP_Write"), Qt::LeftButton);
    const QByteArray one = pty.read();
    EXPECT_EQ(one, QByteArray("\r>S 6;1234\n"));
    EXPECT_EQ(one.size(), 11);

    // Set by the decoder: the same check runs.
    const QByteArray line = ">PIN2=98\r\n";
    form.receiveData(line.constData(), int(line.size()));
    EXPECT_EQ(edit("LL_SP2")->displayText(), "98**");
    EXPECT_EQ(fontColor(edit("LL_SP2")), kRed);
    EXPECT_FALSE(enabled("SettinsPinWrite2"));
    const QByteArray full = ">PIN2=0007\r\n";
    form.receiveData(full.constData(), int(full.size()));
    EXPECT_EQ(fontColor(edit("LL_SP2")), kBlack);
    form.action("SettinsPinWrite2")->trigger();
    const QByteArray two = pty.read();
    EXPECT_EQ(two, QByteArray("\r>S 14;0007\n"));
    EXPECT_EQ(two.size(), 12);
}

TEST_F(Commands, AccessEditorsShowTheLastFailingRuleAndCountErrors) {
    connectPort();
    struct Case {
        QString text;
        QString message; // empty: valid
    };
    const Case cases[] = {
        {"", "Слишком короткая строка"},
        {"ab", "Слишком короткая строка"},
        {"ab;", "Недопустимый символ ';'"},
        {"a>b", "Недопустимый символ '>'"},
        {QString(30, u'x'), ""},
        {QString(31, u'x'), "Слишком длинная строка"},
        {"ab\rc", "Недопустимый управляющий символ"},
        {"auto", ""},
        {"логин", ""},
    };
    type("LL_SS01", "internet");
    type("LL_SS21", "secret");
    for (const Case& c : cases) {
        edit("LL_SS11")->setText(c.text); // as the decoder sets it
        EXPECT_EQ(edit("LL_SS11")->toolTip(), c.message) << c.text.toStdString();
        EXPECT_EQ(fontColor(edit("LL_SS11")), c.message.isEmpty() ? kBlack : kRed) << c.text.toStdString();
        EXPECT_EQ(enabled("SettingsStrWrite"), c.message.isEmpty()) << c.text.toStdString();
    }
    // A character Windows-1251 cannot hold keeps the write disabled too.
    edit("LL_SS11")->setText(QStringLiteral("us✓"));
    EXPECT_TRUE(edit("LL_SS11")->toolTip().contains("U+2713"));
    EXPECT_FALSE(enabled("SettingsStrWrite"));

    // Two invalid fields give 2; correcting one leaves the write disabled.
    type("LL_SS11", "ab");
    type("LL_SS21", "");
    EXPECT_EQ(form.trackerCommands().inputErrors("SettingsStrWrite"), 2);
    type("LL_SS21", "secret");
    EXPECT_EQ(form.trackerCommands().inputErrors("SettingsStrWrite"), 1);
    EXPECT_FALSE(page.find("Button4")->isEnabled());
    EXPECT_EQ(form.trackerCommands().blockedReason("SettingsStrWrite"),
              QStringLiteral("Логин1: Слишком короткая строка"));
    type("LL_SS11", "user");
    EXPECT_TRUE(page.find("Button4")->isEnabled());
    form.action("SettingsStrWrite")->trigger();
    EXPECT_EQ(pty.read(), QByteArray("\r>S ISS1 internet;user;secret\n"));

    // "auto" in all three fields sends the bytes of the "Авто" button.
    for (const char* name : {"LL_SS02", "LL_SS12", "LL_SS22"})
        type(name, "auto");
    form.action("SettingsStrWrite2")->trigger();
    EXPECT_EQ(pty.read(), findCommand(std::string_view("SettingsStrAuto2"))->sentBytes().toByteArray());
}

// A received PIN with blank positions keeps them, so typing fills exactly those positions.
TEST_F(Commands, ReceivedPinKeepsItsPositions) {
    connectPort();
    const QByteArray line = ">PIN1=1 3 \r\n";
    form.receiveData(line.constData(), int(line.size()));
    QLineEdit* pin = edit("LL_SP");
    EXPECT_EQ(pin->displayText(), "1*3*");
    EXPECT_EQ(pin->toolTip(), "Неполный PIN-код: позиция 2 пуста");
    EXPECT_FALSE(enabled("SettingsPinWrite"));
    pin->setCursorPosition(1);
    QTest::keyClicks(pin, "2");
    pin->setCursorPosition(3);
    QTest::keyClicks(pin, "4");
    EXPECT_EQ(pin->displayText(), "1234");
    form.action("SettingsPinWrite")->trigger();
    EXPECT_EQ(pty.read(), QByteArray("\r>S 6;1234\n"));
}

// korvel-dump types a PIN without a widget: the Core layout must be what the masked edit
// shows, typed over its text or set whole, and the editor must show what the model holds.
TEST_F(Commands, PinEditShowsWhatTheCoreMaskGives) {
    QLineEdit* pin = edit("LL_SP");
    TrackerCommands& commands = form.trackerCommands();
    for (const QString& text :
         {QStringLiteral("1234"), QStringLiteral("12"), QString(), QStringLiteral("12a34"),
          QStringLiteral("123456"), QStringLiteral("1*34"), QStringLiteral("*"), QStringLiteral("**1*"),
          QStringLiteral(" 1 2"), QStringLiteral("a b c"), QStringLiteral("١٢٣٤"), QStringLiteral("²½Ⅻ3"),
          QStringLiteral("𝟙𝟚34"), QStringLiteral("1\n2")}) {
        SCOPED_TRACE(text.toStdString());
        pin->selectAll();
        pin->insert(text);
        EXPECT_EQ(pin->displayText(), pinEditText(text));
        EXPECT_EQ(commands.editorText("LL_SP"), pin->displayText());
        pin->setText(text);
        EXPECT_EQ(pin->displayText(), pinEditText(text));
        commands.typeEditorText("LL_SP2", text);
        EXPECT_EQ(edit("LL_SP2")->displayText(), pinEditText(text));
        EXPECT_EQ(fontColor(edit("LL_SP2")), commands.editorProblem("LL_SP2").isEmpty() ? kBlack : kRed);
    }
}

// What the model is told (korvel-dump's steps) shows in the editors, the actions and SendBox.
TEST_F(Commands, EditorsAndActionsShowWhatTheModelHolds) {
    connectPort();
    TrackerCommands& commands = form.trackerCommands();
    commands.typeEditorText("LL_SS11", "ab");
    EXPECT_EQ(edit("LL_SS11")->text(), "ab");
    for (const char* name : {"LL_SS01", "LL_SS11", "LL_SS21"}) { // the whole group is checked
        EXPECT_EQ(fontColor(edit(name)), kRed) << name;
        EXPECT_EQ(edit(name)->toolTip(), "Слишком короткая строка") << name;
    }
    EXPECT_FALSE(enabled("SettingsStrWrite"));
    commands.typeEditorText("LL_SS01", "internet");
    commands.typeEditorText("LL_SS11", "user ");
    commands.typeEditorText("LL_SS21", "secret");
    EXPECT_EQ(fontColor(edit("LL_SS11")), kBlack);
    EXPECT_EQ(edit("LL_SS11")->toolTip(), "Пробел в конце строки будет записан");
    EXPECT_TRUE(enabled("SettingsStrWrite"));
    EXPECT_TRUE(page.find("Button4")->isEnabled());

    commands.setCommandLine(">I 7");
    EXPECT_EQ(page.commandLine()->text(), ">I 7");
    EXPECT_EQ(commands.trigger("DoCommand"), TrackerCommands::Outcome::Sent);
    EXPECT_EQ(pty.read(), QByteArray("\r>I 7\n"));
}

// A log keeps SIM secrets as their mask; fed back (a script's --feed, a replayed journal),
// the mask never enables a write and the field says why.
TEST_F(Commands, MaskedSecretsFromALogNeverEnableAWrite) {
    connectPort();
    const QByteArray lines = ">ISS1=internet.mts.ru;mts;****\r\n>PIN2=****\r\n";
    form.receiveData(lines.constData(), int(lines.size()));
    EXPECT_EQ(edit("LL_SS21")->text(), "****");
    EXPECT_EQ(edit("LL_SS21")->toolTip(), "Пароль скрыт в журнале — введите заново");
    EXPECT_EQ(fontColor(edit("LL_SS21")), kRed);
    EXPECT_FALSE(enabled("SettingsStrWrite"));
    EXPECT_EQ(edit("LL_SP2")->toolTip(), "PIN-код скрыт в журнале — введите заново");
    EXPECT_FALSE(enabled("SettinsPinWrite2"));
    EXPECT_EQ(form.trackerCommands().blockedReason("SettingsStrWrite"),
              "Пароль1: Пароль скрыт в журнале — введите заново");

    type("LL_SS21", "gdata");
    type("LL_SP2", "0907");
    form.action("SettingsStrWrite")->trigger();
    form.action("SettinsPinWrite2")->trigger();
    EXPECT_EQ(pty.read(), QByteArray("\r>S ISS1 internet.mts.ru;mts;gdata\n\r>S 14;0907\n"));
}

// What a replay put into the editors belongs to the recorded tracker: it goes when the replay
// ends or a port is chosen. What the technician typed meanwhile stays.
TEST_F(Commands, ReplayedSettingsAreClearedWhenTheReplayEnds) {
    QTemporaryDir dir;
    const QString path = dir.filePath("journal.log");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("10:00:00.000  >ISS1=internet.mts.ru;mts;****\r\n"
               "10:00:00.010  >ISS2=apn.korvel;tester;****\r\n"
               "10:00:00.020  >PIN1=1234\r\n");
    file.close();
    for (const bool endByPort : {false, true}) {
        SCOPED_TRACE(endByPort ? "a port chosen" : "the replay closed");
        type("LL_SS22", "typed");
        ASSERT_TRUE(form.startReplay(path));
        ASSERT_TRUE(test::waitFor([&] { return edit("LL_SP")->displayText() == "1234"; }, 5000));
        type("LL_SS22", "mine"); // typed during the replay
        EXPECT_EQ(edit("LL_SS01")->text(), "internet.mts.ru");
        if (endByPort)
            connectPort();
        else
            form.replay().stop();
        for (const char* name : {"LL_SS01", "LL_SS11", "LL_SS21", "LL_SS02", "LL_SS12"})
            EXPECT_EQ(edit(name)->text(), "") << name;
        EXPECT_EQ(edit("LL_SP")->displayText(), "****");
        EXPECT_EQ(edit("LL_SS22")->text(), "mine");
        EXPECT_EQ(edit("LL_SS01")->toolTip(), "Слишком короткая строка");
        if (!endByPort) connectPort();
        for (const char* write : {"SettingsPinWrite", "SettingsStrWrite", "SettingsStrWrite2"})
            EXPECT_FALSE(enabled(write)) << write;
        form.connection().stop();
    }
    EXPECT_TRUE(pty.read(50).isEmpty());
}

// A password shows as dots, and as it is only while its button is held (by the mouse or the
// space bar); what is written is the text as typed.
TEST_F(Commands, PasswordsShowAsDotsUntilTheirButtonIsToggled) {
    connectPort();
    for (const char* name : {"LL_SS01", "LL_SS11", "LL_SS02", "LL_SS12"})
        EXPECT_EQ(edit(name)->echoMode(), QLineEdit::Normal) << name;
    type("LL_SS01", "internet");
    type("LL_SS11", "user");
    for (const auto& [name, buttonName, spoken] : {std::tuple{"LL_SS21", "ShowPassword1", "Показать Пароль1"},
                                                   {"LL_SS22", "ShowPassword2", "Показать Пароль2"}}) {
        SCOPED_TRACE(name);
        QLineEdit* password = edit(name);
        auto* show = page.get<QToolButton>(buttonName);
        ASSERT_TRUE(show);
        EXPECT_EQ(show->accessibleName(), QString::fromUtf8(spoken));
        EXPECT_FALSE(show->toolTip().isEmpty());
        type(name, "S3cret");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(password->displayText().contains("S3cret"));

        // A click, the space bar and a screen reader's press each turn it over; the button
        // is down while the password shows.
        const std::function<void()> presses[] = {
            [&] { QTest::mouseClick(show, Qt::LeftButton); },
            [&] {
                show->setFocus();
                QTest::keyClick(show, Qt::Key_Space);
            },
            [&] {
                QAccessibleInterface* spokenTo = QAccessible::queryAccessibleInterface(show);
                ASSERT_TRUE(spokenTo && spokenTo->actionInterface());
                spokenTo->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            }};
        for (const auto& press : presses) {
            press();
            EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
            EXPECT_EQ(password->displayText(), "S3cret");
            EXPECT_TRUE(show->isChecked());
            press();
            EXPECT_EQ(password->echoMode(), QLineEdit::Password);
            EXPECT_FALSE(show->isChecked());
        }
    }
    form.action("SettingsStrWrite")->trigger();
    EXPECT_EQ(pty.read(), QByteArray("\r>S ISS1 internet;user;S3cret\n"));
}

// The editors of a window switched to another port hold nothing the last tracker sent; what
// the technician typed stays.
TEST(CommandsPorts, AnotherPortEmptiesTheEditorsTheLastTrackerFilled) {
    test::ensureApp();
    Pty first, second;
    MainWindow form({first.path, second.path}, noSystemPorts);
    LoggerPage& page = form.page();
    auto edit = [&](const char* name) { return page.get<QLineEdit>(name); };
    form.connection().connectToPort(1);
    ASSERT_TRUE(first.write(">PIN1=1234\r\n>ISS1=apn.first;userA;passA\r\n"));
    ASSERT_TRUE(test::waitFor([&] { return edit("LL_SS21")->text() == "passA"; }, 5000));
    ASSERT_TRUE(form.action("SettingsPinWrite")->isEnabled());
    QTest::keyClicks(edit("LL_SP2"), "9876");

    form.connection().connectToPort(2);
    EXPECT_EQ(edit("LL_SP")->displayText(), "****");
    for (const char* name : {"LL_SS01", "LL_SS11", "LL_SS21"})
        EXPECT_EQ(edit(name)->text(), "") << name;
    EXPECT_EQ(edit("LL_SP2")->displayText(), "9876");
    EXPECT_FALSE(page.find("SP_Write")->isEnabled());
    EXPECT_FALSE(page.find("Button4")->isEnabled());
    EXPECT_TRUE(page.find("SP_Write2")->isEnabled());
    form.action("SettingsPinWrite")->trigger();
    form.action("SettinsPinWrite2")->trigger();
    EXPECT_EQ(second.read(), QByteArray("\r>S 14;9876\n"));
}

TEST_F(Commands, FailedSendIsShownInTheStatusStripWithoutABox) {
    connectPort();
    pty.closeMaster(); // the far end goes away: writes fail
    form.action("UpdateState")->trigger();
    const QLabel* status = form.commands().statusLabel();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->text().startsWith("Команда не отправлена: ")) << status->text().toStdString();
    EXPECT_GT(status->text().size(), QStringLiteral("Команда не отправлена: ").size());
    EXPECT_EQ(form.trackerCommands().failures(), 1);
    EXPECT_TRUE(form.findChildren<QMessageBox*>().isEmpty());
    EXPECT_TRUE(status->isVisibleTo(&form));
}

using EndToEnd = Commands;

TEST_F(EndToEnd, SimSettingsWrittenFromTheEditorsReadBack) {
    test::SimulatedTracker sim(KORVEL_SIM);
    ASSERT_TRUE(sim.started());
    MainWindow window({sim.link()}, noSystemPorts);
    window.connection().connectToPort(1);
    ASSERT_TRUE(window.connection().isConnected());
    LoggerPage& p = window.page();
    // Once the stream runs, the start-up lines (with the old settings) are all through.
    ASSERT_TRUE(test::waitFor([&] { return p.get<QLabel>("LL_GK0")->text() != "-"; }, 8000));

    auto set = [&](const char* name, const QString& text) {
        QLineEdit* e = p.get<QLineEdit>(name);
        e->selectAll();
        QTest::keyClicks(e, text);
    };
    set("LL_SS01", "apn.korvel");
    set("LL_SS11", "tester");
    set("LL_SS21", "pa55word");
    ASSERT_TRUE(window.action("SettingsStrWrite")->isEnabled());
    window.action("SettingsStrWrite")->trigger();
    set("LL_SS01", "xxx");
    set("LL_SS11", "yyy");
    set("LL_SS21", "zzz");
    QTest::mouseClick(p.get<QPushButton>("Button5"), Qt::LeftButton); // "Прочитать"
    EXPECT_TRUE(test::waitFor([&] { return p.get<QLineEdit>("LL_SS01")->text() == "apn.korvel"; }, 5000));
    EXPECT_EQ(p.get<QLineEdit>("LL_SS11")->text(), "tester");
    EXPECT_EQ(p.get<QLineEdit>("LL_SS21")->text(), "pa55word");
    EXPECT_EQ(fontColor(p.find("LL_SS11")), kBlack);
    EXPECT_TRUE(window.action("SettingsStrWrite")->isEnabled());

    // The PIN the same way, and the self-test answers "Обновить статус".
    set("LL_SP2", "4321");
    window.action("SettinsPinWrite2")->trigger();
    set("LL_SP2", "0");
    QTest::mouseClick(p.get<QPushButton>("SP_Read"), Qt::LeftButton);
    EXPECT_TRUE(test::waitFor([&] { return p.get<QLineEdit>("LL_SP2")->displayText() == "4321"; }, 5000));
    EXPECT_TRUE(window.trackerCommands().lastFailure().isEmpty());
}

} // namespace
