// The build installs into an empty prefix the way the Debian package lays it out, and
// the installed programs run from there; every option a program lists in --help is in
// its installed manual page.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/common/RunProgram.h"

namespace {

using korvel::test::Outcome;

// The one way these tests start a process: CMake, gzip and the installed programs alike.
Outcome run(const QString& program, const QStringList& args) {
    return korvel::test::runWithoutDisplay(program, args);
}

// The install is done once for the suite and shared by its tests, which only read from it.
class Installed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Held by pointer so that the folder exists only while the suite runs; QTemporaryDir
        // removes it from disk when it is deleted.
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        // --prefix replaces the prefix the build was configured with, so the finished build tree
        // is installed without configuring it again.
        const Outcome install = run(QStringLiteral(CMAKE_COMMAND),
                                    {"--install", QStringLiteral(BINARY_DIR), "--prefix", dir_->path()});
        ASSERT_EQ(install.code, 0) << install.out.toStdString() << install.err.toStdString();
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Only joins the names; whether the file exists is left to the caller to check.
    static QString path(const QString& relative) { return dir_->filePath(relative); }

  private:
    static inline QTemporaryDir* dir_ = nullptr;
};

TEST_F(Installed, ProgramsRunFromThePrefix) {
    for (const char* program : {"korvel-diagnost", "korvel-dump", "korvel-sim"}) {
        SCOPED_TRACE(program);
        // The whole output but for the line end must match, the program's name, a space and the
        // version, so extra text fails too.
        const Outcome version = run(path(QStringLiteral("bin/") + program), {"--version"});
        EXPECT_EQ(version.code, 0) << version.err.toStdString();
        EXPECT_EQ(version.out.trimmed(), QByteArray(program) + " " KORVEL_VERSION);
    }
}

TEST_F(Installed, DesktopFilesWhereTheMenuAndSoftwareCentreLook) {
    for (const char* file :
         {"share/applications/korvel-diagnost.desktop", "share/metainfo/ru.korvel.diagnost.metainfo.xml",
          "share/icons/hicolor/scalable/apps/korvel-diagnost.svg", "share/doc/korvel-diagnost/copyright",
          "share/doc/korvel-diagnost/changelog.Debian.gz", "share/lintian/overrides/korvel-diagnost"})
        EXPECT_TRUE(QFile::exists(path(file))) << file;
    // Every size drawn in resources/ is installed under its size.
    const QStringList drawn =
        QDir(QStringLiteral(SOURCE_DIR "/resources")).entryList({"korvel-diagnost-*.png"}, QDir::Files);
    ASSERT_FALSE(drawn.isEmpty());
    for (const QString& icon : drawn) {
        const QString size = QRegularExpression("-(\\d+)\\.png$").match(icon).captured(1);
        const QString installed =
            QStringLiteral("share/icons/hicolor/%1x%1/apps/korvel-diagnost.png").arg(size);
        EXPECT_TRUE(QFile::exists(path(installed))) << installed.toStdString();
    }
}

TEST_F(Installed, ManualPagesListEveryOption) {
    // Takes options only at the start of an indented line, so "  -h, --help" gives "help", while
    // an option mentioned within a description is passed over.
    const QRegularExpression option(QStringLiteral("^\\s+(?:-\\w, )?--([a-z][a-z-]*)"),
                                    QRegularExpression::MultilineOption);
    for (const char* program : {"korvel-diagnost", "korvel-dump", "korvel-sim"}) {
        SCOPED_TRACE(program);
        // This is the roff source, not the formatted page, so the patterns below match macros and
        // escapes.
        const Outcome page =
            run(QStringLiteral("gzip"), {"-dc", path(QStringLiteral("share/man/man1/%1.1.gz").arg(program))});
        ASSERT_EQ(page.code, 0) << page.err.toStdString();
        EXPECT_TRUE(page.out.contains("Korvel Diagnost " KORVEL_VERSION)) << "version in the page header";
        const Outcome help = run(path(QStringLiteral("bin/") + program), {"--help"});
        ASSERT_EQ(help.code, 0);
        int options = 0;
        for (const QRegularExpressionMatch& m : option.globalMatch(QString::fromUtf8(help.out))) {
            ++options;
            // Each option has an entry of its own: ".TP" then the option in bold, written
            // \-\-name in roff, after its short form if it has one.
            const QString name = QRegularExpression::escape(m.captured(1).replace("-", "\\-"));
            // The blank or line end after the name keeps \-\-report\-comment from passing as the
            // entry for --report.
            const QRegularExpression entry(
                QStringLiteral("^\\.TP\n\\.B[IR]? (?:\\\\-\\w \", \" )?\\\\-\\\\-") + name +
                    QStringLiteral("(?:\\s|$)"),
                QRegularExpression::MultilineOption);
            EXPECT_TRUE(entry.match(QString::fromUtf8(page.out)).hasMatch())
                << "--" << m.captured(1).toStdString() << " has no entry in the manual page";
        }
        // Guards against a changed help layout, where no option would match and the loop would
        // pass without checking one.
        EXPECT_GE(options, 3) << "no options read from --help";
    }
}

} // namespace
