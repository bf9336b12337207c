// Every program answers --help and --version without a window or a display, and a bad
// option is a clear message with exit status 2.

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "tests/common/RunProgram.h"

namespace {

using korvel::test::Outcome;

Outcome run(const QString& program, const QStringList& args) {
    return korvel::test::runWithoutDisplay(program, args);
}

TEST(CommandLines, HelpVersionAndBadOptions) {
    const QString programs[] = {QStringLiteral(KORVEL_DIAGNOST), QStringLiteral(KORVEL_DUMP),
                                QStringLiteral(KORVEL_SIM)};
    for (const QString& program : programs) {
        SCOPED_TRACE(program.toStdString());
        for (const char* option : {"--help", "--help-all", "-h"}) {
            const Outcome help = run(program, {QString::fromLatin1(option)});
            EXPECT_EQ(help.code, 0) << option;
            EXPECT_TRUE(help.out.contains("--version")) << option << help.out.toStdString();
        }

        const Outcome version = run(program, {QStringLiteral("--version")});
        EXPECT_EQ(version.code, 0);
        EXPECT_TRUE(version.out.trimmed().endsWith(" " KORVEL_VERSION)) << version.out.toStdString();

        const Outcome bad = run(program, {QStringLiteral("--no-such-option")});
        EXPECT_EQ(bad.code, 2);
        EXPECT_TRUE(bad.err.contains("no-such-option")) << bad.err.toStdString();
    }
}

// A log to replay that cannot be read is named before any window opens.
TEST(CommandLines, ReplayOfAnUnreadableFile) {
    const Outcome missing = run(QStringLiteral(KORVEL_DIAGNOST), {"--replay", "/nonexistent/saved.log"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_TRUE(missing.err.contains("'/nonexistent/saved.log'")) << missing.err.toStdString();
    EXPECT_TRUE(run(QStringLiteral(KORVEL_DIAGNOST), {"--help"}).out.contains("--replay <file>"));
}

// Times that are not a finite number of seconds in a sane range are refused before
// anything runs (a timer given nan or 1e12 seconds would never fire), and sane ones
// are taken.
TEST(CommandLines, DumpTimesMustBeSaneNumbers) {
    const struct {
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {{"--seconds", "nan"}, 2, "--seconds"},
        {{"--seconds", "inf"}, 2, "--seconds"},
        {{"--seconds", "-inf"}, 2, "--seconds"},
        {{"--seconds", "1e12"}, 2, "--seconds"},
        {{"--seconds", "-1"}, 2, "--seconds"},
        {{"--seconds", "abc"}, 2, "--seconds"},
        {{"--seconds", "86401"}, 2, "--seconds"},
        {{"--wait", "nan"}, 2, "--wait"},
        {{"--wait", "inf"}, 2, "--wait"},
        {{"--wait", "1e12"}, 2, "--wait"},
        {{"--feed", ">DN=1", "--wait", "-0.5"}, 2, "--wait"},
        {{"--seconds", "86400"}, 0, ""},
        {{"--seconds", "0.25", "--wait", "0", "--wait=0.01"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // Standard input is empty: without a time to wait for, the dump ends at once.
        const Outcome outcome = korvel::test::runWithoutDisplay(QStringLiteral(KORVEL_DUMP),
                                                                c.args + QStringList{"/dev/null"}, 30000);
        EXPECT_EQ(outcome.code, c.code) << outcome.err.toStdString();
        if (c.code != 0) {
            EXPECT_TRUE(outcome.err.contains(c.says)) << outcome.err.toStdString();
        }
    }
}

} // namespace
