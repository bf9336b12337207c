// korvel-dump's command steps (--send, --send-line, --set) on TrackerCommands alone, without a
// window: what they write and the messages they fail with.

#include "commands/TrackerCommands.h"
#include "tools/dump/Steps.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace korvel;
using namespace korvel::dump;

namespace {

// Takes bytes in memory and answers Sent at once, so no step here waits on a port; the error text
// and the Report argument stay unused.
class RecordingPort : public CommandPort {
  public:
    Stage write(const QByteArray& bytes, QString*, Report) override {
        written += bytes;
        return Stage::Sent;
    }
    QByteArray written;
};

// Refuses and counts each question: a command that did ask would be missing from the written bytes
// and would also raise the count.
class NeverYes : public CommandConfirmation {
  public:
    bool confirm(const CommandDef&) override {
        ++asked;
        return false;
    }
    int asked = 0;
};

std::string str(const QString& s) {
    return s.toStdString();
}

TEST(DumpCommandSteps, RunOnTheCommandsAlone) {
    TrackerCommands commands;
    RecordingPort port;
    NeverYes nobody;
    commands.setPort(&port);
    commands.setConfirmation(&nobody);

    // The link is still down here too, yet the message names --device: the device check comes
    // before the action's own state.
    EXPECT_EQ(str(sendStep(commands, false, "LogOn")),
              "--send LogOn: needs --device (commands go to a serial port)");
    EXPECT_EQ(str(sendStep(commands, true, "LogOn")),
              "--send LogOn: action disabled, nothing sent: нет подключения к порту");
    commands.setLinkUp(true);

    // Typed through the PIN edit's mask, then written; a script's command is never asked.
    EXPECT_EQ(str(setStep(commands, "LL_SP=12a34")), "");
    // The mask drops the "a" of "12a34", so the PIN goes out as 1234.
    EXPECT_EQ(str(sendStep(commands, true, "SettingsPinWrite")), "");
    EXPECT_EQ(str(sendLineStep(commands, true, ">D 4;1")), "");
    EXPECT_EQ(str(sendStep(commands, true, "ClearMemory")), "");
    EXPECT_EQ(nobody.asked, 0);
    // The exchange empties the record, so the later isEmpty check covers just the refused steps
    // that follow.
    EXPECT_EQ(std::exchange(port.written, {}), QByteArray("\r>S 6;1234\n\r>D 4;1\n\r>D 8;0\n"));

    // One editor holds two characters and the other two are empty; the refusal lists all three,
    // joined by "; ".
    EXPECT_EQ(str(setStep(commands, "LL_SS11=ab")), "");
    EXPECT_EQ(
        str(sendStep(commands, true, "SettingsStrWrite")),
        "--send SettingsStrWrite: action disabled, nothing sent: APN1: Слишком короткая строка; Логин1: "
        "Слишком короткая строка; Пароль1: Слишком короткая строка");
    // Setting the text succeeds even with the \r inside; the refusal comes when DoCommand sends
    // it.
    EXPECT_EQ(str(setStep(commands, "SendBox=>I 1\r>S 6;4321")), "");
    EXPECT_EQ(
        str(sendStep(commands, true, "DoCommand")),
        "--send DoCommand: Команда не отправлена: Текст содержит перевод строки: трекер принял бы его как "
        "несколько команд");
    EXPECT_TRUE(port.written.isEmpty());

    EXPECT_TRUE(sendStep(commands, true, "NoSuchCommand")
                    .startsWith("--send: 'NoSuchCommand' is not a command; one of: DeviceRestart, "));
    // The form FIELD=TEXT is right, but LL_GK0 is not among the editors that can be set.
    EXPECT_EQ(str(setStep(commands, "LL_GK0=1")), "--set: expected FIELD=TEXT with FIELD one of LL_SP, "
                                                  "LL_SP2, LL_SS01, LL_SS11, LL_SS21, LL_SS02, LL_SS12, "
                                                  "LL_SS22, SendBox, got 'LL_GK0=1'");
}

} // namespace
