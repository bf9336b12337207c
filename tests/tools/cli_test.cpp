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

} // namespace
