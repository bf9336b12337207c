// korvel-dump: feeds tracker output through the receive path into the "Логгер" page
// (its widgets built offscreen, without the main window) and prints every value.

#include "tools/dump/DumpFormat.h"
#include "app/ConnectionControl.h"
#include "core/Version.h"
#include "display/LoggerPage.h"
#include "display/PageDisplay.h"
#include "display/Widgets.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <cstdio>

using namespace korvel;

namespace {

QString colorName(QRgb c) { return QColor::fromRgb(c).name(QColor::HexRgb); }

dump::PageDump readPage(LoggerPage& page) {
    dump::PageDump out;
    auto entry = [](QWidget* w, const QString& text) {
        const QWidget* row = LoggerPage::rowOf(w);
        return dump::Entry{w->objectName(), text, colorName(fontColor(w)), !row || panelHeight(row) >= 2};
    };
    for (QWidget* w : page.valueFields()) {
        if (auto* label = qobject_cast<QLabel*>(w))
            out.fields.append(entry(w, label->text()));
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            out.fields.append(entry(w, edit->text()));
    }
    QStringList captions;
    for (int i = 0; i < 8; ++i)
        captions << QStringLiteral("LL%1").arg(i);
    for (int i = 0; i < 10; ++i)
        captions << QStringLiteral("LLS%1").arg(i);
    for (int i = 0; i < 6; ++i)
        captions << QStringLiteral("LLOWT%1").arg(i);
    for (const QString& name : captions) {
        auto* label = page.get<QLabel>(name.toStdString());
        out.captions.append(entry(label, label->text()));
    }
    for (const char* bar : {"SB_ML", "SB_PB"})
        out.bars.append({QString::fromLatin1(bar), QString::number(page.get<QProgressBar>(bar)->value()), {}, true});
    return out;
}

// The page and the receive path, as the window has them, without the window.
class DumpPage {
public:
    DumpPage() : page_(&panel0_, [this](const char* name) { return actionFor(name); }), pipeline_(page_) {
        pipeline_.display().onError = [](const QString& message) {
            std::fprintf(stderr, "korvel-dump: %s\n", message.toUtf8().constData());
        };
        pipeline_.display().statClear();
    }
    LoggerPage& page() { return page_; }
    ReceivePipeline& pipeline() { return pipeline_; }

private:
    QAction* actionFor(const char* name) {
        QAction*& action = actions_[QByteArray(name)];
        if (!action)
            action = new QAction(&panel0_);
        return action;
    }

    QWidget panel0_;
    QHash<QByteArray, QAction*> actions_;
    LoggerPage page_;
    ReceivePipeline pipeline_;
};

int print(LoggerPage& page, bool json) {
    const dump::PageDump dumped = readPage(page);
    const QByteArray text = json ? dump::formatJson(dumped) : dump::formatTsv(dumped);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvel-dump"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Feeds tracker output (raw lines or a saved receive log) through the receive path "
                       "and prints the values of the \"Логгер\" page."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Capture to read; standard input if omitted or \"-\"."));
    parser.addOption({QStringLiteral("json"), QStringLiteral("Print JSON instead of tab-separated lines.")});
    parser.addOption({QStringLiteral("device"),
                      QStringLiteral("Read from this serial device instead of a file (with --seconds)."),
                      QStringLiteral("path")});
    parser.addOption({QStringLiteral("baud"), QStringLiteral("Bit rate for --device (default 115200)."),
                      QStringLiteral("rate"), QStringLiteral("115200")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("How long to read from --device."),
                      QStringLiteral("s"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("locale"), QStringLiteral("Locale for numbers and dates (default: the user's)."),
                      QStringLiteral("name")});
    parser.process(app);

    if (parser.isSet("locale")) {
        const QLocale locale(parser.value("locale"));
        if (locale == QLocale::c() && parser.value("locale") != QLatin1String("C")) {
            std::fprintf(stderr, "korvel-dump: unknown locale '%s'\n", qPrintable(parser.value("locale")));
            return 2;
        }
        QLocale::setDefault(locale);
    }

    if (parser.isSet("device")) {
        const std::optional<BaudRate> rate = baudRateFromValue(parser.value("baud").toInt());
        bool secondsOk = false;
        const double seconds = parser.value("seconds").toDouble(&secondsOk);
        if (!rate || !secondsOk || seconds < 0) {
            std::fprintf(stderr, "korvel-dump: bad --baud or --seconds\n");
            return 2;
        }
        DumpPage dumpPage;
        ConnectionControl connection({parser.value("device")}, [] { return QList<FoundPort>(); }, dumpPage.page(),
                                     dumpPage.pipeline());
        connection.refreshPorts();
        connection.port().setPortSpeed(*rate);
        connection.connectToPort(1);
        if (!connection.isConnected()) {
            std::fprintf(stderr, "korvel-dump: cannot open '%s': %s\n", qPrintable(parser.value("device")),
                         qPrintable(connection.port().lastOpenError().toolTip()));
            return 1;
        }
        QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
        app.exec();
        return print(dumpPage.page(), parser.isSet("json"));

    }

    const QStringList args = parser.positionalArguments();
    QFile input;
    bool opened;
    if (args.isEmpty() || args.first() == QLatin1String("-")) {
        opened = input.open(stdin, QIODevice::ReadOnly);
    } else {
        input.setFileName(args.first());
        opened = input.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        std::fprintf(stderr, "korvel-dump: cannot read '%s': %s\n", qPrintable(input.fileName()),
                     qPrintable(input.errorString()));
        return 1;
    }
    const QByteArray capture = input.readAll();
    if (input.error() != QFileDevice::NoError) {
        std::fprintf(stderr, "korvel-dump: cannot read '%s': %s\n", qPrintable(input.fileName()),
                     qPrintable(input.errorString()));
        return 1;
    }

    DumpPage dumpPage;
    ConnectionControl connection({}, [] { return QList<FoundPort>(); }, dumpPage.page(), dumpPage.pipeline());
    connection.updateStatus();
    for (const QByteArray& block : dump::splitCapture(capture))
        dumpPage.pipeline().receive(block);
    return print(dumpPage.page(), parser.isSet("json"));
}
