// korvel-dump: feeds tracker output through the receive path into the "Логгер" page
// (its widgets built offscreen, without the main window) and prints every value.

#include "app/ActionSet.h"
#include "app/CommandsController.h"
#include "app/MainForm.h"
#include "connection/PortConnection.h"
#include "core/AppFolders.h"
#include "core/Version.h"
#include "display/LoggerPage.h"
#include "display/PageDisplay.h"
#include "log/SavedLog.h"
#include "tools/dump/DumpFormat.h"
#include "tools/dump/Outputs.h"
#include "tools/dump/PageRead.h"
#include "tools/dump/Steps.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <functional>

using namespace korvel;

namespace {

// The page and the receive path, as the window has them, without the window. The SIM
// editors' rules run on every value as in the window (a value they refuse prints red).
class DumpPage {
  public:
    DumpPage()
        : actions_(nullptr), page_(&panel0_, [this](const char* name) { return actions_.action(name); }),
          pipeline_(page_), editorRules_(actions_, page_, idlePort_, nullptr) {
        editorRules_.persistHistory = false;
        pipeline_.display().setLogKept(false); // values are printed, the log is not
        pipeline_.display().onError = [](const QString& message) {
            std::fprintf(stderr, "korvel-dump: %s\n", message.toUtf8().constData());
        };
        pipeline_.display().statClear();
    }
    LoggerPage& page() { return page_; }
    ReceivePipeline& pipeline() { return pipeline_; }

  private:
    QWidget panel0_;
    ActionSet actions_;
    LoggerPage page_;
    ReceivePipeline pipeline_;
    CommPortDriver idlePort_; // never opened: nothing is sent from here
    CommandsController editorRules_;
};

int print(LoggerPage& page, bool json, const QStringList& extraLines = {}) {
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

int linkStatus(const CommPortDriver& port, const QString& device) {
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
    QApplication app(argc, argv);
    // The window's organisation: korvel-dump's own settings sit beside the window's, and its
    // calibration drafts are the window's (--restore brings back what the window kept).
    QApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QApplication::setApplicationName(QStringLiteral("korvel-dump"));
    for (const QString& problem : migrateVersionedFolders().problems)
        std::fprintf(stderr, "korvel-dump: %s\n", qPrintable(problem));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));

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
                                     "Exit status 3 when the device is gone at the end (link lost)."),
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
    if (!parser.parse(QApplication::arguments()))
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
    const QList<dump::StepCall> steps = dump::orderedSteps(QApplication::arguments(), stepDefs);
    if (const QString refused = dump::checkStepValues(steps); !refused.isEmpty()) return fail(refused, 2);
    if (!steps.isEmpty()) {
        // The whole window (offscreen, never shown): commands run through the very actions
        // of its menus and editors, with their enabled rules.
        MainWindow::keepJournal = false;
        MainWindow window(device.isEmpty() ? QStringList() : QStringList{device}, deviceLookup);
        window.showErrorBoxes = false;
        QObject::connect(&window, &MainWindow::errorReported, [](const QString& message) { fail(message); });
        if (!outputs.start(window.pipeline())) return fail(outputs.error());
        if (!device.isEmpty()) {
            window.connection().port().setPortSpeed(*rate);
            window.connection().connectToPort(1);
            if (!window.connection().isConnected())
                return fail(QStringLiteral("cannot open '%1': %2")
                                .arg(device, window.connection().port().lastOpenError().toolTip()));
        } else if (!captureName.isEmpty()) {
            QString error;
            const auto feed = [&window, &outputs](const SavedLogLine& line) {
                outputs.setLineStamp(line.stampMs);
                const QByteArray packet = line.packet();
                window.receiveData(packet.constData(), int(packet.size()));
            };
            if (!feedCapture(captureName, feed, &error)) return fail(error);
        }
        // The calibration steps work on the window's tables and drafts; an exported file is
        // dated by the clock and written in the locale the page would use.
        dump::CalibrationTarget calibration{window.calibrationModel(), *window.calibrationDrafts(),
                                            [] { return QDateTime::currentDateTime(); }, QLocale()};
        dump::StepContext context{window, calibration, !device.isEmpty()};
        for (const dump::StepCall& call : steps) {
            const QString error = call.step->run(context, call.value);
            if (!error.isEmpty()) return fail(error);
        }
        if (!device.isEmpty()) {
            QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
            app.exec();
        }
        print(window.page(), json, dump::calibrationFieldLines(window.calibrationModel()));
        if (!finishOutputs(outputs, window.pipeline(), &window.calibrationModel(), source)) return 1;
        return linkStatus(window.connection().port(), device);
    }

    if (!device.isEmpty()) {
        DumpPage dumpPage;
        if (!outputs.start(dumpPage.pipeline())) return fail(outputs.error());
        PortConnection connection({device}, deviceLookup, dumpPage.pipeline().decoder());
        connection.refreshPorts();
        connection.port().setPortSpeed(*rate);
        connection.connectToPort(1);
        if (!connection.isConnected())
            return fail(QStringLiteral("cannot open '%1': %2")
                            .arg(device, connection.port().lastOpenError().toolTip()));
        QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
        app.exec();
        print(dumpPage.page(), json);
        if (!finishOutputs(outputs, dumpPage.pipeline(), nullptr, source)) return 1;
        return linkStatus(connection.port(), device);
    }

    DumpPage dumpPage;
    PortConnection connection(
        {}, [] { return QList<FoundPort>(); }, dumpPage.pipeline().decoder());
    connection.updateStatus();
    if (!outputs.start(dumpPage.pipeline())) return fail(outputs.error());
    QString error;
    const auto feed = [&](const SavedLogLine& line) {
        outputs.setLineStamp(line.stampMs);
        dumpPage.pipeline().receive(line.packet());
    };
    if (!feedCapture(captureName, feed, &error)) return fail(error);
    print(dumpPage.page(), json);
    return finishOutputs(outputs, dumpPage.pipeline(), nullptr, source) ? 0 : 1;
}
