// The tracker commands without widgets: enabled rules and their reasons, the SIM editors'
// texts and checks (typed, received, replayed, the log's mask), the bytes written, the
// question before a destructive command, failures, and the command line with its history.

#include "commands/TrackerCommands.h"
#include "commands_test_support.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace korvel;
using korvel::test::hex;

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

// Records what is written; fails with `failWith` when set.
class FakePort : public CommandPort {
  public:
    Stage write(const QByteArray& bytes, QString* error, Report report) override {
        ++writes;
        if (!failWith.isEmpty()) {
            *error = failWith;
            return Stage::NotSent;
        }
        written += bytes;
        if (answer != Stage::Sent) reports.push_back(std::move(report));
        return answer;
    }
    QByteArray take() { return std::exchange(written, {}); }

    QByteArray written;
    int writes = 0;
    QString failWith;
    Stage answer = Stage::Sent;  // where a write stands when handed over
    std::vector<Report> reports; // of the writes not through at once
};

// Answers every question with `answer` and keeps the questions asked.
class Asker : public CommandConfirmation {
  public:
    bool confirm(const CommandDef& command) override {
        asked << command.confirm.toString();
        return answer;
    }
    bool answer = false;
    QStringList asked;
};

const QStringList kWrites = {"SettingsPinWrite", "SettinsPinWrite2", "SettingsStrWrite", "SettingsStrWrite2"};

class TrackerCommandsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Never the user's settings: the command history goes to a directory of its own.
        static QTemporaryDir settingsDir;
        QCoreApplication::setOrganizationName(QStringLiteral("KorvelTrackerCommandsTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tracker-commands-test"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }
    void SetUp() override {
        QSettings().remove(TrackerCommands::historySettingsKey);
        commands.setPort(&port);
    }

    TrackerCommands commands;
    FakePort port;
};

using CommandsLink = TrackerCommandsTest;
using CommandsEditors = TrackerCommandsTest;
using CommandsSending = TrackerCommandsTest;
using CommandsLine = TrackerCommandsTest;

TEST_F(CommandsLink, EveryActionIsDisabledWhileTheLinkIsDown) {
    const QStringList actions = TrackerCommands::actionNames();
    ASSERT_EQ(actions.size(), qsizetype(std::size(commandTable)) + 4 + 1);
    QSignalSpy changes(&commands, &TrackerCommands::enabledChanged);
    for (int round = 0; round < 2; ++round) {
        for (const QString& action : actions) {
            SCOPED_TRACE(str(action));
            EXPECT_FALSE(commands.isEnabled(action));
            EXPECT_EQ(str(commands.blockedReason(action)), "нет подключения к порту");
            EXPECT_EQ(commands.trigger(action), TrackerCommands::Outcome::Blocked);
        }
        EXPECT_EQ(port.writes, 0);
        EXPECT_EQ(commands.failures(), 0); // a disabled action is not a failed send

        commands.setLinkUp(true);
        for (const QString& action : actions) {
            SCOPED_TRACE(str(action));
            // The writes wait for their editors to be checked.
            EXPECT_EQ(commands.isEnabled(action), !kWrites.contains(action));
            EXPECT_EQ(commands.blockedReason(action).isEmpty(), !kWrites.contains(action));
        }
        EXPECT_EQ(str(commands.blockedReason("SettingsPinWrite")), "PIN1: Неполный PIN-код: позиция 1 пуста");
        EXPECT_EQ(str(commands.blockedReason("SettingsStrWrite2")),
                  "APN2: Слишком короткая строка; Логин2: Слишком короткая строка; Пароль2: Слишком короткая "
                  "строка");
        // One announcement per action that changed, and only those.
        EXPECT_EQ(changes.size(), actions.size() - kWrites.size());
        for (const QList<QVariant>& change : std::as_const(changes))
            EXPECT_TRUE(change.at(1).toBool());
        changes.clear();
        commands.setLinkUp(false);
        EXPECT_EQ(changes.size(), actions.size() - kWrites.size());
        changes.clear();
    }
    EXPECT_EQ(str(commands.blockedReason("NoSuchAction")), "нет такого действия");
    EXPECT_EQ(commands.trigger("NoSuchAction"), TrackerCommands::Outcome::Blocked);
}

TEST_F(CommandsEditors, InputErrorsBlockTheWriteAndSayWhy) {
    commands.setLinkUp(true);
    QSignalSpy problems(&commands, &TrackerCommands::problemChanged);

    commands.typeEditorText("LL_SP", "12");
    EXPECT_EQ(str(commands.editorText("LL_SP")), "12**");
    EXPECT_EQ(commands.inputErrors("SettingsPinWrite"), 3);
    EXPECT_EQ(str(commands.editorProblem("LL_SP")), "Неполный PIN-код: позиция 3 пуста");
    EXPECT_EQ(str(commands.blockedReason("SettingsPinWrite")), "PIN1: Неполный PIN-код: позиция 3 пуста");
    EXPECT_EQ(commands.trigger("SettingsPinWrite"), TrackerCommands::Outcome::Blocked);
    EXPECT_FALSE(commands.bytes("SettingsPinWrite").ok());
    commands.typeEditorText("LL_SP", "1234");
    EXPECT_TRUE(commands.editorProblem("LL_SP").isEmpty());
    EXPECT_EQ(commands.trigger("SettingsPinWrite"), TrackerCommands::Outcome::Sent);
    EXPECT_EQ(port.take(), QByteArray("\r>S 6;1234\n"));

    // Two invalid access fields give 2; correcting one leaves the write disabled.
    commands.typeEditorText("LL_SS01", "internet");
    commands.typeEditorText("LL_SS11", "ab");
    commands.typeEditorText("LL_SS21", "");
    EXPECT_EQ(commands.inputErrors("SettingsStrWrite"), 2);
    EXPECT_EQ(str(commands.blockedReason("SettingsStrWrite")),
              "Логин1: Слишком короткая строка; Пароль1: Слишком короткая строка");
    commands.typeEditorText("LL_SS21", "secret");
    EXPECT_EQ(commands.inputErrors("SettingsStrWrite"), 1);
    EXPECT_EQ(commands.trigger("SettingsStrWrite"), TrackerCommands::Outcome::Blocked);
    // Valid with a note: the blank is written, and the tooltip says so.
    commands.typeEditorText("LL_SS11", " user");
    EXPECT_TRUE(commands.isEnabled("SettingsStrWrite"));
    EXPECT_TRUE(commands.editorProblem("LL_SS11").isEmpty());
    EXPECT_EQ(str(commands.editorToolTip("LL_SS11")), "Пробел в начале строки будет записан");
    EXPECT_EQ(commands.trigger("SettingsStrWrite"), TrackerCommands::Outcome::Sent);
    EXPECT_EQ(port.take(), QByteArray("\r>S ISS1 internet; user;secret\n"));

    // Each problem is announced once, when it changes, for the page's value colours.
    QStringList announced;
    for (const QList<QVariant>& p : std::as_const(problems))
        announced << p.at(0).toString() + u'=' + p.at(1).toString();
    EXPECT_EQ(announced, (QStringList{"LL_SP=Неполный PIN-код: позиция 3 пуста",
                                      "LL_SP=", "LL_SS11=Слишком короткая строка",
                                      "LL_SS21=Слишком короткая строка", "LL_SS21=", "LL_SS11="}));
}

// A log keeps SIM secrets as their mask; fed back, the mask never enables a write.
TEST_F(CommandsEditors, MaskedPasswordOrPinNeverEnablesAWrite) {
    commands.setLinkUp(true);
    commands.receiveEditorText("LL_SS01", "internet.mts.ru");
    commands.receiveEditorText("LL_SS11", "mts");
    commands.receiveEditorText("LL_SS21", "****");
    commands.receiveEditorText("LL_SP2", "****");
    EXPECT_EQ(str(commands.editorProblem("LL_SS21")), "Пароль скрыт в журнале — введите заново");
    EXPECT_EQ(str(commands.blockedReason("SettingsStrWrite")),
              "Пароль1: Пароль скрыт в журнале — введите заново");
    EXPECT_EQ(str(commands.editorText("LL_SP2")), "****");
    EXPECT_EQ(str(commands.blockedReason("SettinsPinWrite2")),
              "PIN2: PIN-код скрыт в журнале — введите заново");
    // Set whole (pasted, a script) the mask is refused the same way, and never encoded.
    commands.setEditorText("LL_SS21", "****");
    for (const char* write : {"SettingsStrWrite", "SettinsPinWrite2"}) {
        EXPECT_FALSE(commands.isEnabled(write)) << write;
        EXPECT_FALSE(commands.bytes(write).ok()) << write;
        EXPECT_EQ(commands.trigger(write), TrackerCommands::Outcome::Blocked) << write;
    }
    EXPECT_EQ(port.writes, 0);

    // Typed anew, they go.
    commands.typeEditorText("LL_SS21", "gdata");
    commands.typeEditorText("LL_SP2", "0907");
    EXPECT_EQ(commands.trigger("SettingsStrWrite"), TrackerCommands::Outcome::Sent);
    EXPECT_EQ(commands.trigger("SettinsPinWrite2"), TrackerCommands::Outcome::Sent);
    EXPECT_EQ(port.take(), QByteArray("\r>S ISS1 internet.mts.ru;mts;gdata\n\r>S 14;0907\n"));
}

// What a replay put into the editors belongs to the recorded tracker: it goes when the replay
// ends or the link comes up. What the technician typed, and the connected tracker's own
// values, stay.
TEST_F(CommandsEditors, ReplayedValuesGoWhenTheReplayEndsOrTheLinkComesUp) {
    for (const bool endByLink : {false, true}) {
        SCOPED_TRACE(endByLink ? "the link came up" : "the replay ended");
        TrackerCommands c;
        c.receiveEditorText("LL_SS12", "tracker"); // before the replay: the tracker's own
        c.typeEditorText("LL_SS22", "typed");
        c.setReplayFeeding(true);
        c.receiveEditorText("LL_SS01", "internet.mts.ru");
        c.receiveEditorText("LL_SS21", "****");
        c.receiveEditorText("LL_SP", "1234");
        c.receiveEditorText("LL_SS02", "apn");
        c.typeEditorText("LL_SS02", "mine"); // typed over a replayed value
        QSignalSpy checked(&c, &TrackerCommands::editorChecked);
        if (endByLink)
            c.setLinkUp(true);
        else
            c.setReplayFeeding(false);
        for (const char* field : {"LL_SS01", "LL_SS21"}) {
            EXPECT_EQ(str(c.editorText(field)), "") << field;
            EXPECT_EQ(str(c.editorProblem(field)), "Слишком короткая строка") << field;
        }
        EXPECT_EQ(str(c.editorText("LL_SP")), "****");
        EXPECT_EQ(str(c.editorText("LL_SS02")), "mine");
        EXPECT_EQ(str(c.editorText("LL_SS12")), "tracker");
        EXPECT_EQ(str(c.editorText("LL_SS22")), "typed");
        EXPECT_FALSE(checked.isEmpty());
        c.setLinkUp(true);
        EXPECT_FALSE(c.isEnabled("SettingsPinWrite"));
        EXPECT_FALSE(c.isEnabled("SettingsStrWrite"));
        EXPECT_TRUE(c.isEnabled("SettingsStrWrite2")); // the tracker's and the technician's values
    }
}

// A received PIN keeps its positions; a typed one goes through the edit's mask.
TEST_F(CommandsEditors, PinIsLaidOutAsItsEditShowsIt) {
    commands.setLinkUp(true);
    commands.receiveEditorText("LL_SP", "1 3 ");
    EXPECT_EQ(str(commands.editorText("LL_SP")), "1*3*");
    EXPECT_EQ(str(commands.editorProblem("LL_SP")), "Неполный PIN-код: позиция 2 пуста");

    struct Case {
        QString typed, shown;
        QByteArray sent; // empty: the write stays disabled
    };
    const Case cases[] = {
        {"1234", "1234", "\r>S 6;1234\n"},
        {"12a34", "1234", "\r>S 6;1234\n"}, // what the mask does not take is dropped
        {"1-2-3-4-5", "1234", "\r>S 6;1234\n"},
        {"1*34", "1*34", {}}, // '*' types an empty position
        {"9", "9***", {}},
        {"", "****", {}},
        {"١٢٣٤", "١٢٣٤", {}}, // the edit takes any digit; only ASCII digits make a PIN
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.typed));
        commands.typeEditorText("LL_SP", c.typed);
        EXPECT_EQ(str(commands.editorText("LL_SP")), str(c.shown));
        EXPECT_EQ(commands.isEnabled("SettingsPinWrite"), !c.sent.isEmpty());
        commands.trigger("SettingsPinWrite");
        EXPECT_EQ(hex(port.take()), hex(c.sent));
    }
    commands.typeEditorText("LL_SP2", "0007");
    commands.trigger("SettinsPinWrite2");
    EXPECT_EQ(port.take(), QByteArray("\r>S 14;0007\n"));
}

TEST_F(CommandsSending, EachActionWritesItsBytesInOneWrite) {
    commands.setLinkUp(true);
    commands.typeEditorText("LL_SS02", "auto");
    commands.typeEditorText("LL_SS12", "auto");
    commands.typeEditorText("LL_SS22", "auto");
    const std::pair<const char*, QByteArray> cases[] = {
        {"LogOn", QByteArray::fromHex("0D3E442031303B310A")},
        {"UpdateState", "\r>I 1\n"},
        {"SettingsStrAuto2", "\r>S ISS2 auto;auto;auto\n"},
        {"SettingsStrWrite2", "\r>S ISS2 auto;auto;auto\n"}, // "auto" typed: the same as "Авто"
    };
    for (const auto& [action, bytes] : cases) {
        const int writes = port.writes;
        EXPECT_EQ(commands.trigger(action), TrackerCommands::Outcome::Sent) << action;
        EXPECT_EQ(port.writes, writes + 1) << action;
        EXPECT_EQ(hex(port.take()), hex(bytes)) << action;
        EXPECT_EQ(hex(commands.bytes(action).bytes), hex(bytes)) << action;
    }
    // The command line: CR, the text byte for byte in Windows-1251, LF.
    commands.setCommandLine(QStringLiteral(" >i 1  Я"));
    commands.trigger("DoCommand");
    EXPECT_EQ(port.take(), QByteArray("\r >i 1  \xDF\n"));
    EXPECT_EQ(str(commands.commandLine()), " >i 1  Я"); // the edit keeps its text
}

// Clearing the track memory, a restart and the firmware updates ask once; a no sends nothing.
TEST_F(CommandsSending, ConfirmIsAskedOnceAndANoSendsNothing) {
    commands.setLinkUp(true);
    Asker asker;
    commands.setConfirmation(&asker);
    EXPECT_EQ(commands.trigger("ClearMemory"), TrackerCommands::Outcome::Cancelled);
    EXPECT_EQ(asker.asked, QStringList{"Очистить внешнюю память трекера? Записанные точки будут потеряны."});
    EXPECT_EQ(port.writes, 0);
    EXPECT_EQ(commands.failures(), 0);

    asker.answer = true;
    EXPECT_EQ(commands.trigger("ClearMemory"), TrackerCommands::Outcome::Sent);
    EXPECT_EQ(asker.asked.size(), 2);
    EXPECT_EQ(port.take(), QByteArray("\r>D 8;0\n"));

    // A command without a question is never asked.
    for (const CommandDef& c : commandTable)
        if (c.confirm.isEmpty())
            commands.trigger(QString::fromLatin1(c.action.data(), qsizetype(c.action.size())));
    EXPECT_EQ(asker.asked.size(), 2);

    // Without anyone to ask (a script), it goes at once.
    port.take();
    commands.setConfirmation(nullptr);
    EXPECT_EQ(commands.trigger("DeviceRestart"), TrackerCommands::Outcome::Sent);
    EXPECT_EQ(port.take(), QByteArray("\r>D 1;0\n"));
}

TEST_F(CommandsSending, AFailedWriteIsCountedAndAnnounced) {
    commands.setLinkUp(true);
    QSignalSpy failed(&commands, &TrackerCommands::sendFailed);
    QSignalSpy sent(&commands, &TrackerCommands::commandSent);
    port.failWith = QStringLiteral("устройство отключено");
    EXPECT_EQ(commands.trigger("UpdateState"), TrackerCommands::Outcome::Failed);
    EXPECT_EQ(commands.failures(), 1);
    EXPECT_EQ(str(commands.lastFailure()), "Команда не отправлена: устройство отключено");
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), commands.lastFailure());

    commands.setPort(nullptr);
    EXPECT_EQ(commands.trigger("UpdateState"), TrackerCommands::Outcome::Failed);
    EXPECT_EQ(str(commands.lastFailure()), "Команда не отправлена: порт не открыт");
    EXPECT_EQ(sent.size(), 0);

    port.failWith.clear();
    commands.setPort(&port);
    EXPECT_EQ(commands.trigger("UpdateState"), TrackerCommands::Outcome::Sent);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).at(0).toString(), "UpdateState");
    EXPECT_EQ(commands.failures(), 2);
}

// A command the port cannot take at once is on its way: the commands say so until the port
// reports it through, not sent, or cut.
TEST_F(CommandsSending, ACommandOnItsWayIsFollowedToItsEnd) {
    using Stage = CommandPort::Stage;
    commands.setLinkUp(true);
    QSignalSpy sending(&commands, &TrackerCommands::sendingChanged);
    QSignalSpy sent(&commands, &TrackerCommands::commandSent);
    port.answer = Stage::Waiting;
    EXPECT_EQ(commands.trigger("UpdateState"), TrackerCommands::Outcome::Pending);
    EXPECT_EQ(commands.trigger("UpdateParam"), TrackerCommands::Outcome::Pending);
    EXPECT_EQ(commands.trigger("GSMUpdate"), TrackerCommands::Outcome::Pending);
    ASSERT_EQ(port.reports.size(), 3u);
    ASSERT_EQ(sending.size(), 1);
    EXPECT_TRUE(sending.at(0).at(0).toBool());
    EXPECT_EQ(commands.commandsWaiting(), 3);

    port.reports[0](Stage::Sending, {});
    EXPECT_EQ(commands.commandsWaiting(), 2);
    EXPECT_EQ(commands.commandsSending(), 1);
    port.reports[0](Stage::Sent, {});
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).at(0).toString(), "UpdateState");
    port.reports[1](Stage::NotSent, QStringLiteral("порт не принял данные за отведённое время"));
    EXPECT_EQ(str(commands.lastFailure()),
              "Команда не отправлена: порт не принял данные за отведённое время");
    EXPECT_EQ(commands.cuts(), 0);
    EXPECT_TRUE(commands.sending());
    port.reports[2](Stage::Sending, {});
    port.reports[2](Stage::Cut, QStringLiteral("устройство отключено"));
    EXPECT_EQ(str(commands.lastCut()), "Команда отправлена не полностью: устройство отключено");
    EXPECT_EQ(commands.cuts(), 1);
    EXPECT_EQ(commands.failures(), 2);
    EXPECT_FALSE(commands.sending());
    ASSERT_EQ(sending.size(), 2);
    EXPECT_FALSE(sending.at(1).at(0).toBool());
    EXPECT_EQ(sent.size(), 1);
}

// Pasted lines would go as several commands; a character Windows-1251 cannot hold would go
// as "?". Both are refused whole, counted as failures, and kept out of the history.
TEST_F(CommandsLine, RefusedTextIsNeitherSentNorKept) {
    commands.setLinkUp(true);
    commands.setHistoryKept(true);
    for (const QString& text :
         {QStringLiteral(">I 1\n>S 6;4321"), QStringLiteral(">I 1\r"), QStringLiteral(">I 1\r\n")}) {
        commands.setCommandLine(text);
        EXPECT_EQ(commands.trigger("DoCommand"), TrackerCommands::Outcome::Failed);
        EXPECT_EQ(str(commands.lastFailure()),
                  "Команда не отправлена: Текст содержит перевод строки: трекер принял бы его как несколько "
                  "команд");
    }
    commands.setCommandLine(QStringLiteral(">S X ✓"));
    EXPECT_EQ(commands.trigger("DoCommand"), TrackerCommands::Outcome::Failed);
    EXPECT_TRUE(commands.lastFailure().contains("U+2713")) << str(commands.lastFailure());
    EXPECT_EQ(commands.failures(), 4);
    EXPECT_EQ(port.writes, 0);
    EXPECT_TRUE(commands.history().isEmpty());
}

TEST_F(CommandsLine, HistoryNeverKeepsASecretWrite) {
    commands.setLinkUp(true);
    commands.setHistoryKept(true);
    const char* texts[] = {">I 0", ">S 6;1234", ">S ISS1 a;b;c", "x >s 014;0000", ">I 1 >S 6;4321", ">D 4;1"};
    for (const char* text : texts) {
        commands.typeCommandLine(QString::fromUtf8(text));
        EXPECT_EQ(commands.trigger("DoCommand"), TrackerCommands::Outcome::Sent) << text;
    }
    EXPECT_EQ(port.writes, int(std::size(texts))); // every one was sent, whole
    EXPECT_EQ(commands.history().save(), (QStringList{">D 4;1", ">I 0"}));
    EXPECT_EQ(QSettings().value(TrackerCommands::historySettingsKey).toStringList(),
              (QStringList{">D 4;1", ">I 0"}));

    // Up and Down walk it; typing ends the walk.
    commands.typeCommandLine(">typed");
    commands.showOlderCommand();
    EXPECT_EQ(str(commands.commandLine()), ">D 4;1");
    commands.showOlderCommand();
    commands.showOlderCommand(); // the oldest stays
    EXPECT_EQ(str(commands.commandLine()), ">I 0");
    commands.showNewerCommand();
    commands.showNewerCommand();
    EXPECT_EQ(str(commands.commandLine()), ">typed");
    commands.showOlderCommand();
    commands.typeCommandLine(">mine");
    commands.showNewerCommand();
    EXPECT_EQ(str(commands.commandLine()), ">mine");

    // Read back by the next run; a list not kept is left alone.
    TrackerCommands next;
    next.setHistoryKept(true);
    EXPECT_EQ(next.history().save(), (QStringList{">D 4;1", ">I 0"}));
    TrackerCommands script;
    script.setPort(&port);
    script.setLinkUp(true);
    script.setCommandLine(">I 7");
    script.trigger("DoCommand");
    EXPECT_EQ(QSettings().value(TrackerCommands::historySettingsKey).toStringList(),
              (QStringList{">D 4;1", ">I 0"}));
}

} // namespace
