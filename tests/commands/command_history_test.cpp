// The command line's history: order, repeats, size limit, no SIM secrets, storing, walking.

#include "commands/CommandHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvel;

namespace {

std::vector<std::string> entries(const CommandHistory& h) {
    std::vector<std::string> out;
    for (const QString& e : h.save())
        out.push_back(e.toStdString());
    return out;
}

TEST(CommandsHistory, MostRecentFirstWithoutRepeatsInARow) {
    CommandHistory h;
    EXPECT_TRUE(h.add(">I 1"));
    EXPECT_TRUE(h.add(">I 0"));
    EXPECT_FALSE(h.add(">I 0"));
    EXPECT_TRUE(h.add(">I 1")); // a repeat that is not in a row is kept
    EXPECT_EQ(entries(h), (std::vector<std::string>{">I 1", ">I 0", ">I 1"}));
}

TEST(CommandsHistory, TextWithoutACommandIsNotKept) {
    CommandHistory h;
    for (const char* text : {"", ">", "  ", " > "})
        EXPECT_FALSE(h.add(text)) << '"' << text << '"';
    EXPECT_TRUE(h.isEmpty());
}

TEST(CommandsHistory, OldestEntriesGoBeyondTheLimit) {
    CommandHistory h;
    for (int i = 0; i < 150; ++i)
        h.add(QStringLiteral(">D %1;0").arg(i));
    ASSERT_EQ(h.size(), CommandHistory::maxEntries);
    EXPECT_EQ(h.at(0).toStdString(), ">D 149;0");
    EXPECT_EQ(h.at(99).toStdString(), ">D 50;0");
}

TEST(CommandsHistory, SimSecretWritesAreNeverKept) {
    const QStringList secrets = {">S 6;1234",     ">S 14;9876", ">S ISS1 internet;user;pass",
                                 ">s iss2 a;b;c", " >S 6;1234", "S 14;9876"};
    CommandHistory h;
    h.add(">I 4");
    for (const QString& s : secrets)
        EXPECT_FALSE(h.add(s)) << s.toStdString();
    EXPECT_EQ(entries(h), (std::vector<std::string>{">I 4"}));

    // Not from a stored list either (a settings file written by hand or by an older build).
    h.load(secrets + QStringList{">I 3"} + secrets);
    EXPECT_EQ(entries(h), (std::vector<std::string>{">I 3"}));
}

// A secret write anywhere in the text counts: after a line break, another command or a blank.
TEST(CommandsHistory, TextHoldingASecretWriteAnywhereIsNeverKept) {
    const QStringList texts = {">I 1\n>S 6;4321",     ">I 1\r>S 14;0000", ">I 1 >S 6;4321",
                               ">D 4;1>s iss1 a;b;c", "x S 06;1234",      ">I 1\n\t> S ISS2 a;b;c",
                               ">I 0;>S 14;1"};
    CommandHistory h;
    for (const QString& text : texts)
        EXPECT_FALSE(h.add(text)) << text.toStdString();
    h.load(texts + QStringList{">I 3"});
    EXPECT_EQ(entries(h), (std::vector<std::string>{">I 3"}));
    // A text with a line break is refused by the command line, so it is not kept either.
    EXPECT_FALSE(h.add(">I 1\n>I 0"));
    EXPECT_TRUE(h.add(">I 1 >I 0"));
}

TEST(CommandsHistory, LoadAppliesTheRulesAndSaveGivesTheListBack) {
    QStringList stored = {">I 1", ">I 1", "", ">", ">I 0", ">I 1"};
    for (int i = 0; i < 150; ++i)
        stored.append(QStringLiteral(">D %1;0").arg(i));
    CommandHistory h;
    h.load(stored);
    ASSERT_EQ(h.size(), CommandHistory::maxEntries);
    EXPECT_EQ(h.at(0).toStdString(), ">I 1"); // the first stored is the most recent
    EXPECT_EQ(h.at(1).toStdString(), ">I 0");
    EXPECT_EQ(h.at(2).toStdString(), ">I 1");
    EXPECT_EQ(h.at(99).toStdString(), ">D 96;0");

    CommandHistory again;
    again.load(h.save());
    EXPECT_EQ(entries(again), entries(h));
}

TEST(CommandsHistory, UpAndDownWalkAndRestoreTheTypedText) {
    CommandHistory h;
    for (const char* text : {">A", ">B", ">C"})
        h.add(text); // most recent first: C, B, A
    struct Step {
        const char* typed; // what the user changes the edit to first; nullptr: nothing
        const char* shown;
        int index;
        bool up;
    };
    const Step steps[] = {
        {nullptr, ">C", 0, true},
        {nullptr, ">B", 1, true},
        {nullptr, ">A", 2, true},
        {nullptr, ">A", 2, true}, // the oldest stays
        {nullptr, ">B", 1, false},
        {nullptr, ">C", 0, false},
        {nullptr, ">dra", CommandHistory::notWalking, false}, // the text typed before the walk comes back
        {">x", ">x", CommandHistory::notWalking, false},      // not walking: the edit keeps its text
        {nullptr, ">C", 0, true},
    };
    QString edit = ">dra";
    for (const Step& s : steps) {
        if (s.typed) edit = s.typed;
        edit = s.up ? h.up(edit) : h.down(edit);
        EXPECT_EQ(edit.toStdString(), s.shown);
        EXPECT_EQ(h.walkIndex(), s.index);
    }
}

TEST(CommandsHistory, AddingOrLoadingEndsTheWalk) {
    CommandHistory h;
    h.add(">A");
    h.add(">B");
    h.up(">typed");
    h.add(">C");
    EXPECT_EQ(h.walkIndex(), CommandHistory::notWalking);
    EXPECT_EQ(h.up(">new").toStdString(), ">C");
    h.load({">X"});
    EXPECT_EQ(h.walkIndex(), CommandHistory::notWalking);
    EXPECT_EQ(h.down(">kept").toStdString(), ">kept");
}

TEST(CommandsHistory, EmptyHistoryLeavesTheEditAlone) {
    CommandHistory h;
    EXPECT_EQ(h.up(">I 1").toStdString(), ">I 1");
    EXPECT_EQ(h.down(">I 1").toStdString(), ">I 1");
    EXPECT_EQ(h.walkIndex(), CommandHistory::notWalking);
}

} // namespace
