/*
 * Parses the command line, checks the replay file, then builds the main window and runs the Qt
 * event loop. The steps go from cheap to costly: whatever can be answered or refused from the
 * arguments alone returns before a QApplication exists, and its messages go to the terminal. After
 * that the order is application identity, folder migration, translations and font, and only then
 * the window, which depends on all of them. The exit code is 2 for a bad command line or a replay
 * file that cannot be opened, 1 when the window cannot start the replay, and otherwise what the
 * event loop returns.
 */
#include "app/MainWindow.h"
#include "app/QtTranslations.h"
#include "core/AppFolders.h"
#include "core/Version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QMessageBox>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The command line is read before the window system is reached, so --help and
// --version work without a display and a bad option never opens a window.
QCommandLineParser* commandLine() {
    // Static, so the returned pointer stays valid after the call. The options are added on every
    // call, so call this once only.
    static QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Service tool for Korvel GPS/GLONASS trackers on a serial port: live values, commands, "
        "fuel-sensor calibration and a receive log. \"Файл → Отчёт о проверке…\" (Ctrl+P) writes a service "
        "report (PDF, HTML or a printout); a double click on a value shows it over time."));
    parser.addHelpOption();
    parser.addVersionOption();
    // Qt's own options ("-geometry 1280x800+0+0", "-platform offscreen", ...) pass through to
    // the application object; they are accepted here and not listed in the help.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The value name makes each of these consume the next argument. Without it, "-platform
    // offscreen" would leave "offscreen" as a positional argument, which main refuses.
    for (const char* name : {"platform",
                             "platformpluginpath",
                             "platformtheme",
                             "plugin",
                             "qwindowgeometry",
                             "qwindowicon",
                             "qwindowtitle",
                             "display",
                             "geometry",
                             "style",
                             "stylesheet",
                             "session",
                             "title",
                             "name",
                             "font",
                             "fn",
                             "bg",
                             "background",
                             "fg",
                             "foreground",
                             "btn",
                             "button",
                             "visual",
                             "ncols",
                             "cmap",
                             "im",
                             "inputstyle"}) {
        QCommandLineOption qtOption(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    // These are bare switches. With a value name, "-sync --port X" would swallow "--port" as the
    // value of "sync".
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption qtFlag(QString::fromLatin1(name));
        qtFlag.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtFlag);
    }
    parser.addOption(
        {QStringLiteral("port"),
         QStringLiteral("Add a serial device that discovery does not list, e.g. a pseudo-terminal "
                        "(repeatable; numbered first)."),
         QStringLiteral("path")});
    parser.addOption(
        {QStringLiteral("replay"),
         QStringLiteral("Play a saved receive log (or a raw capture) in the window from the start, "
                        "as \"Файл → Открыть лог-файл…\" does."),
         QStringLiteral("file")});
    return &parser;
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    // QCoreApplication::arguments() needs an application object, so the list is built by hand. The
    // program name stays in front because parse() skips the first entry.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser& parser = *commandLine();
    // parse() only reports errors, while process() would exit by itself and needs the application
    // object. An unknown option therefore wins over --help on the same line.
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "korvel-diagnost: %s (see --help)\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        // With no application object, Qt puts this placeholder where the program name belongs.
        std::fputs(qPrintable(parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                        QStringLiteral("korvel-diagnost"))),
                   stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("korvel-diagnost %s\n", korvel::kVersion);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "korvel-diagnost: unexpected argument '%s' (see --help)\n",
                     qPrintable(parser.positionalArguments().first()));
        return 2;
    }

    // If --replay is repeated, value() gives the last one.
    const QString replayFile = parser.value(QStringLiteral("replay"));
    // Tests isSet rather than the text, so an explicitly empty name is probed too and fails here.
    // Further down, an empty replayFile can only mean that the option was not given.
    if (parser.isSet(QStringLiteral("replay"))) {
        // Opened without waiting: a named pipe opens at once even before its writer comes.
        const int probe =
            ::open(QFile::encodeName(replayFile).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) {
            std::fprintf(stderr, "korvel-diagnost: cannot read '%s': %s\n", qPrintable(replayFile),
                         std::strerror(errno));
            return 2;
        }
        ::close(probe);
    }

    QApplication app(argc, argv);
    // Settings and data folders carry the name without the version, so that an upgrade finds
    // them; the version is in the main window's title only ("Korvel Diagnost 0.91"), message
    // boxes say "Korvel Diagnost".
    korvel::setApplicationIdentity();
    QApplication::setApplicationVersion(QString::fromLatin1(korvel::kVersion));
    // Runs before the window is built, so that the window finds folders already moved. The result
    // is kept until the window can be the parent of the warning.
    const korvel::FolderMigration migration = korvel::migrateVersionedFolders();
    korvel::installQtTranslations(QLocale());
    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);
    // Declared after app, so it is destroyed first; widgets must not outlive the QApplication.
    korvel::MainWindow form(parser.values(QStringLiteral("port")));
    form.show();
    for (const QString& moved : migration.moved)
        std::fprintf(stderr, "korvel-diagnost: moved %s\n", qPrintable(moved));
    if (!migration.problems.isEmpty()) {
        // The window starts with empty settings and journals then: say where the old ones are.
        for (const QString& problem : migration.problems)
            std::fprintf(stderr, "korvel-diagnost: %s\n", qPrintable(problem));
        // On the heap because show() returns at once and the box outlives this block. It is
        // deleted on closing, or with its parent if still open at exit.
        auto* box =
            new QMessageBox(QMessageBox::Warning, korvel::dialogTitle(),
                            QStringLiteral("Настройки и журналы прежней версии остались на старом месте:\n") +
                                migration.problems.join(u'\n'),
                            QMessageBox::Ok, &form);
        // Otherwise Qt guesses the format, and a folder name that looks like markup could be
        // rendered as such.
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    }
    // The earlier probe only showed that the path opens, so the start can still fail; the program
    // then ends without entering the event loop.
    if (!replayFile.isEmpty() && !form.startReplay(replayFile)) return 1;
    return app.exec();
}
