// korvel-dump: feeds tracker output through the receive path into the "Логгер" page's
// model and prints every value. It runs on the Core objects the window is built on (the
// receive path, the tracker commands, the port connection, the calibration tables), without
// widgets and without a display.

#include "calibration/CalibrationDrafts.h"
#include "core/AppFolders.h"
#include "core/Version.h"
#include "log/SavedLog.h"
#include "serial/NetworkComm.h"
#include "session/TrackerSession.h"
#include "tools/dump/DumpFormat.h"
#include "tools/dump/Outputs.h"
#include "tools/dump/PageRead.h"
#include "tools/dump/Steps.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <functional>

using namespace korvel;

namespace {

int print(const PageModel& page, bool json, const QStringList& extraLines = {}) {
    const dump::PageDump dumped = dump::readPage(page);
    QByteArray text = json ? dump::formatJson(dumped) : dump::formatTsv(dumped);
    if (!json)
        for (const QString& line : extraLines)
            text += line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}

int fail(const QString& message, int status = 1) {
    std::fprintf(stderr, "korvel-dump: %s\n", message.toUtf8().constData());
    return status;
}

// Exit status 3: reading ended while the device was gone (the page holds the
// values from before the loss).
constexpr int kLinkLostStatus = 3;
// Exit status 4: a command began but did not go whole: its device went away under it, or the
// run ended while the port was still taking it. Part of it reached the tracker.
constexpr int kCommandCutStatus = 4;
// How long a begun command is given to go out whole at the end of a run (on top of the time a
// waiting one has to begin): a long command at 9600 bit/s takes a few seconds.
constexpr int kFinishLimitMs = 10000;

int commandStatus(const TrackerCommands& commands) {
    if (commands.commandsSending() > 0)
        return fail(QStringLiteral("the run ended while a command was still being sent: "
                                   "part of it reached the tracker"),
                    kCommandCutStatus);
    if (commands.cuts() > 0) return fail(commands.lastCut(), kCommandCutStatus);
    return 0;
}

int linkStatus(const SerialPort& port, const QString& device) {
    if (!port.linkLost()) return 0;
    return fail(QStringLiteral("link to '%1' lost at %2: %3")
                    .arg(device, port.lostAt().toString(QStringLiteral("HH:mm:ss")), port.lossReason()),
                kLinkLostStatus);
}

// Feeds a capture (a saved receive log or raw lines) from a file, or standard input
// for "-", one line per packet as the serial component hands them over.
bool feedCapture(const QString& name, const std::function<void(const SavedLogLine&)>& feed, QString* error) {
    QFile input;
    bool opened;
    if (name.isEmpty() || name == QLatin1String("-")) {
        opened = input.open(stdin, QIODevice::ReadOnly);
    } else {
        input.setFileName(name);
        opened = input.open(QIODevice::ReadOnly);
    }
    QString reason = opened ? QString() : input.errorString();
    if (opened) {
        SavedLogReader reader(input);
        SavedLogLine line;
        while (reader.next(line))
            feed(line);
        reason = reader.errorString();
    }
    if (!reason.isEmpty()) {
        *error = QStringLiteral("cannot read '%1': %2").arg(input.fileName(), reason);
        return false;
    }
    return true;
}

// Where the values came from, as the report names it.
QString sourceName(const QString& device, const QString& capture) {
    if (!device.isEmpty()) return device;
    if (capture.isEmpty() || capture == QLatin1String("-")) return QStringLiteral("стандартный ввод");
    return QStringLiteral("файл %1").arg(capture);
}

// Writes the --trend and --report files; false when one failed (reported on stderr).
bool finishOutputs(dump::Outputs& outputs, ReceivePipeline& pipeline, const CalibrationModel* calibration,
                   const QString& source) {
    const QStringList failures = outputs.finish(pipeline, calibration, source);
    for (const QString& failure : failures)
        fail(failure);
    return failures.isEmpty();
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt Gui for the PDF report only; the platform is offscreen, no display is needed.
    QGuiApplication app(argc, argv);
    // The window's organisation: korvel-dump's own settings sit beside the window's, and its
    // calibration drafts are the window's (--restore brings back what the window kept).
    QGuiApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QGuiApplication::setApplicationName(QStringLiteral("korvel-dump"));
    for (const QString& problem : migrateVersionedFolders().problems)
        std::fprintf(stderr, "korvel-dump: %s\n", qPrintable(problem));
    QGuiApplication::setApplicationVersion(QString::fromLatin1(kVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Feeds tracker output (raw lines or a saved receive log) through the receive path "
        "and prints the values of the \"Логгер\" page. Steps (--feed, --send, ...) run in "
        "the order given, on the window's own actions, before the page is printed. --report writes "
        "the service report (PDF or HTML) and --trend a value over time (CSV)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("Capture to read; standard input if omitted or \"-\"."));
    parser.addOption({QStringLiteral("json"), QStringLiteral("Print JSON instead of tab-separated lines.")});
    parser.addOption({QStringLiteral("device"),
                      QStringLiteral("Read from this serial device instead of a file (with --seconds). "
                                     "Exit status 3 when the device is gone at the end (link lost), "
                                     "4 when only part of a command went (1 when one was not sent)."),
                      QStringLiteral("path")});
    parser.addOption({QStringLiteral("baud"), QStringLiteral("Bit rate for --device (default 115200)."),
                      QStringLiteral("rate"), QStringLiteral("115200")});
    parser.addOption({QStringLiteral("seconds"),
                      QStringLiteral("How long to read from --device, counted from the last step."),
                      QStringLiteral("s"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("locale"),
                      QStringLiteral("Locale for numbers and dates (default: the user's)."),
                      QStringLiteral("name")});
    dump::addOutputOptions(parser);
    const QList<dump::StepDef> stepDefs = dump::allSteps();
    for (const dump::StepDef& step : stepDefs)
        parser.addOption(step.valueName.isEmpty()
                             ? QCommandLineOption(step.option, step.help)
                             : QCommandLineOption(step.option, step.help, step.valueName));
    if (!parser.parse(QGuiApplication::arguments()))
        return fail(parser.errorText() + QStringLiteral(" (see --help)"), 2);
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();

    if (parser.isSet("locale")) {
        const QLocale locale(parser.value("locale"));
        if (locale == QLocale::c() && parser.value("locale") != QLatin1String("C"))
            return fail(QStringLiteral("unknown locale '%1'").arg(parser.value("locale")), 2);
        QLocale::setDefault(locale);
    }

    const QString device = parser.value("device");
    const std::optional<BaudRate> rate = baudRateFromValue(parser.value("baud").toInt());
    if (!rate) return fail(QStringLiteral("bad --baud: %1").arg(parser.value("baud")), 2);
    const std::optional<double> secondsValue = dump::parseSeconds(parser.value("seconds"));
    if (!secondsValue)
        return fail(QStringLiteral("--seconds: not a number of seconds from 0 to %1: %2")
                        .arg(dump::kMaxSeconds)
                        .arg(parser.value("seconds")),
                    2);
    const double seconds = *secondsValue;
    const QStringList args = parser.positionalArguments();
    const QString captureName = args.isEmpty() ? QString() : args.first();
    const bool json = parser.isSet("json");
    dump::Outputs outputs(parser);
    if (!outputs.error().isEmpty()) return fail(outputs.error(), 2);
    const QString source = sourceName(device, captureName);

    // A USB adapter with a serial number that comes back during the run is
    // reopened; anything else at the path is not read.
    const PortEnumerator deviceLookup = device.isEmpty() ? PortEnumerator([] { return QList<FoundPort>(); })
                                                         : PortEnumerator(PortRegistry::systemPorts);
    const QList<dump::StepCall> steps = dump::orderedSteps(QGuiApplication::arguments(), stepDefs);
    if (const QString refused = dump::checkStepValues(steps); !refused.isEmpty()) return fail(refused, 2);
    // The receive path, the commands and the connection as the window has them. Values are
    // printed, the log is not: received lines go nowhere.
    TrackerSession session(device.isEmpty() ? QStringList() : QStringList{device}, deviceLookup);
    ReceivePipeline& pipeline = session.pipeline();
    pipeline.setLogKept(false);
    QObject::connect(&pipeline.model(), &PageModel::errorReported,
                     [](const QString& message) { fail(message); });
    pipeline.model().resetDisplay();
    PortConnection& connection = session.connection();
    connection.updateStatus();
    if (!outputs.start(pipeline)) return fail(outputs.error());
    if (!device.isEmpty()) {
        connection.refreshPorts();
        connection.port().setPortSpeed(*rate);
        connection.connectToPort(1);
        if (!connection.isConnected())
            return fail(QStringLiteral("cannot open '%1': %2")
                            .arg(device, connection.port().lastOpenError().toolTip()));
        // A network port connects after it is opened: the steps wait for the connection, up
        // to its time-out (one that fails sooner ends the wait at once).
        if (connection.port().reconnectsByItself() && connection.port().linkLost() &&
            connection.port().lossReason() == describeLoss(EINPROGRESS)) {
            QEventLoop wait;
            QTimer::singleShot(NetworkCommPlatform::connectTimeoutMs, &wait, &QEventLoop::quit);
            QObject::connect(&connection.port(), &SerialPort::linkChanged, &wait, [&wait, &connection] {
                if (connection.port().lossReason() != describeLoss(EINPROGRESS) ||
                    !connection.port().linkLost())
                    wait.quit();
            });
            wait.exec();
        }
    } else if (!captureName.isEmpty() || steps.isEmpty()) {
        QString error;
        const auto feed = [&pipeline, &outputs](const SavedLogLine& line) {
            pipeline.receive(line.packet(), outputs.lineTime(line.stampMs));
        };
        if (!feedCapture(captureName, feed, &error)) return fail(error);
    }
    if (steps.isEmpty() && device.isEmpty()) {
        print(pipeline.model(), json);
        return finishOutputs(outputs, pipeline, nullptr, source) ? 0 : 1;
    }

    // The calibration steps work on the tables and the window's drafts (--restore brings back
    // what the window kept); an exported file is dated by the clock and written in the locale
    // the page would use.
    CalibrationDrafts drafts(&session.calibration(), appDataFolder() + QStringLiteral("/calibration-drafts"));
    dump::CalibrationTarget calibration{session.calibration(), drafts,
                                        [] { return QDateTime::currentDateTime(); }, QLocale()};
    dump::StepContext context{session, calibration, !device.isEmpty()};
    for (const dump::StepCall& call : steps) {
        const QString error = call.step->run(context, call.value);
        if (!error.isEmpty()) return fail(error, session.commands().cuts() > 0 ? kCommandCutStatus : 1);
    }
    if (!device.isEmpty()) {
        QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
        app.exec();
        // Commands still on their way are let through: only one unfinished after that is cut.
        const QDeadlineTimer limit(SerialPort::beginTimeoutMs + kFinishLimitMs);
        QEventLoop settle;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &settle, [&] {
            if (!session.commands().sending() || limit.hasExpired()) settle.quit();
        });
        check.start(20);
        if (session.commands().sending()) settle.exec();
    }
    const bool stepsRan = !steps.isEmpty();
    print(pipeline.model(), json,
          stepsRan ? dump::calibrationFieldLines(session.calibration()) : QStringList());
    if (!finishOutputs(outputs, pipeline, stepsRan ? &session.calibration() : nullptr, source)) return 1;
    if (const int status = commandStatus(session.commands()); status != 0) return status;
    return linkStatus(connection.port(), device);
}
