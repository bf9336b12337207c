/*
 * Joins the page's value widgets, the trend store and the report writer. The constructor connects
 * the signals and puts an event filter on the widgets that hold trend values and on the navigation
 * panel; from there a double click or a context menu leads to showTrend() or openMap(). The report
 * dialog leads to saveReport() or printReport(), and both take a fresh snapshot() of the page
 * model when they run. The trend store belongs to the window's pipeline and is shared with the
 * trend window; it is cleared here when the source of the values changes or a replay restarts.
 */
#include "app/ServiceTools.h"

#include "app/MainWindow.h"
#include "app/ReplayController.h"
#include "app/TrendWindow.h"
#include "core/AppFolders.h"
#include "core/Version.h"
#include "report/ReportDocument.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

namespace korvel {

ServiceTools::ServiceTools(MainWindow& window) : QObject(&window), window_(window) {
    // The opener and the file chooser are held as functions, so setUrlOpener() and
    // setFileChooser() can replace the desktop's handler and the modal save dialog.
    openUrl_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    chooseFile_ = [](QWidget* parent, const QString& proposed, const QString& filter) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Отчёт о проверке"),
                                            QDir(folder).filePath(proposed), filter);
    };
    connect(window_.action("ReportAction"), &QAction::triggered, this, &ServiceTools::showReportDialog);
    // Another port, another tracker: its values are not the ones kept.
    connect(&window_.connection(), &ConnectionControl::portRequested, this,
            [this](int port) { startSession(QStringLiteral("port %1").arg(port)); });
    // A jump back in a replay plays its lines again: their values start over too.
    connect(&window_.replay().player(), &ReplayPlayer::restarted, this,
            [this] { window_.pipeline().trends().clear(); });
    installMenus();
}

ServiceTools::~ServiceTools() {
    // The trend window deletes itself on close, which sets this QPointer to null; the delete then
    // does nothing.
    delete trend_;
}

void ServiceTools::startSession(const QString& source) {
    // The same port asked for again keeps its trends: "port 3" after "port 3" returns here. A
    // replay goes on even with the same text, because opening the file again plays its lines from
    // the start. "port 3", a replay, then "port 3" clears at both changes.
    if (source == source_ && !source.startsWith(QLatin1String("replay"))) return;
    source_ = source;
    window_.pipeline().trends().clear();
}

void ServiceTools::installMenus() {
    LoggerPage& page = window_.page();
    for (size_t i = 0; i < trendFields().size(); ++i)
        if (QWidget* w = page.find(trendFields()[i].name)) {
            w->installEventFilter(this);
            // Reached by Tab too: the Menu key or Shift+F10 opens the menu there.
            w->setFocusPolicy(Qt::StrongFocus);
            // The index into trendFields() is kept beside the widget, so the event filter finds
            // the field without comparing names. Fields without a widget on the page are left out.
            valueFields_.insert(w, int(i));
        }
    navigation_ = page.find("PanelB1");
    if (navigation_) navigation_->installEventFilter(this);
}

bool ServiceTools::eventFilter(QObject* watched, QEvent* event) {
    // 0 is a valid field index, so -1 stands for a widget that is not a value field, such as the
    // navigation panel.
    const int field = valueFields_.value(watched, -1);
    if (event->type() == QEvent::MouseButtonDblClick && field >= 0 &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        showTrend(field);
        // Answering true keeps the double click from the widget, whose own handling of it would
        // run as well.
        return true;
    }
    if (event->type() == QEvent::ContextMenu && (field >= 0 || watched == navigation_)) {
        auto* widget = static_cast<QWidget*>(watched);
        // A value field inside the navigation panel gets both entries, the chart and the map; one
        // elsewhere gets the chart alone, and the panel itself the map alone.
        const bool inNavigation = navigation_ && (widget == navigation_ || navigation_->isAncestorOf(widget));
        showMenu(widget, static_cast<QContextMenuEvent*>(event)->globalPos(), field, inNavigation);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ServiceTools::showMenu(QWidget* widget, const QPoint& globalPos, int fieldIndex, bool navigation) {
    auto* menu = new QMenu(widget);
    menu->setObjectName("ValueMenu");
    // popup() returns at once, so the menu has to outlive this method; it is made on the heap and
    // goes when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (fieldIndex >= 0) {
        QAction* chart =
            menu->addAction(QStringLiteral("График"), this, [this, fieldIndex] { showTrend(fieldIndex); });
        chart->setObjectName("TrendAction");
    }
    if (navigation) {
        QAction* map = menu->addAction(QStringLiteral("Открыть на карте"), this, [this] { openMap(); });
        map->setObjectName("MapAction");
        // Checked once, as the menu opens. openMap() builds the link again when the entry is
        // chosen, so it opens the position of that moment and answers false if it has gone.
        map->setEnabled(!mapLink().isEmpty());
        if (!map->isEnabled()) map->setToolTip(QStringLiteral("Координат нет"));
    }
    menu->popup(globalPos);
}

TrendWindow* ServiceTools::showTrend(int fieldIndex) {
    // Null before the first chart and again after the window was closed; a new window then starts
    // with this field alone, not with the earlier selection.
    if (!trend_) {
        trend_ = new TrendWindow(window_.pipeline().trends(), window_.pipeline().model(), &window_);
        trend_->setAttribute(Qt::WA_DeleteOnClose);
    }
    trend_->addField(fieldIndex);
    trend_->show();
    trend_->raise();
    trend_->activateWindow();
    return trend_;
}

TrendWindow* ServiceTools::trendWindow() const {
    return trend_;
}

QString ServiceTools::mapLink() const {
    const PageModel& v = window_.pipeline().model();
    return openStreetMapLink(v.value("LL_GK0").text, v.value("LL_GK1").text);
}

bool ServiceTools::openMap() {
    const QString link = mapLink();
    if (link.isEmpty()) return false;
    return openUrl_(QUrl(link));
}

QString ServiceTools::sourceDescription() const {
    ReplayController& replay = window_.replay();
    // A replay comes before the port: while it is active the values are from its file, even if a
    // port is chosen too.
    if (replay.isActive())
        return QStringLiteral("Воспроизведение: %1").arg(QDir::toNativeSeparators(replay.player().path()));
    ConnectionControl& connection = window_.connection();
    if (!connection.portChosen()) return QStringLiteral("нет подключения");
    QString text =
        QStringLiteral("COM%1 (%2)").arg(connection.port().port()).arg(connection.chosenPortPath());
    // The two additions exclude each other: a port that is not open is reported as such, and a
    // missing link is named just for an open one.
    if (!connection.isConnected())
        text += QStringLiteral(", не подключён");
    else if (!connection.linkUp())
        text += QStringLiteral(", нет связи");
    return text;
}

ReportSnapshot ServiceTools::snapshot(const QString& comment) const {
    ReportInfo info;
    // Time, source and model are read in one call, so the report describes one moment. Each save
    // or print calls this anew.
    info.createdAt = QDateTime::currentDateTime();
    info.programVersion = QStringLiteral("Korvel Diagnost %1").arg(QString::fromLatin1(kVersion));
    info.port = sourceDescription();
    info.comment = comment;
    return buildReportSnapshot(window_.pipeline().model(), &window_.calibrationModel(), info);
}

QString ServiceTools::saveReport(const QString& path, ReportDialog::Output output, const QString& comment) {
    // An empty string from writeReport() means success; the message, the signal and the choice
    // between strip and box below rest on it.
    const QString error =
        writeReport(path, snapshot(comment),
                    output == ReportDialog::Output::Html ? ReportFormat::Html : ReportFormat::Pdf);
    const QString message = error.isEmpty()
                                ? QStringLiteral("Отчёт сохранён: %1").arg(QDir::toNativeSeparators(path))
                                : QStringLiteral("Отчёт не сохранён: %1: %2").arg(path, error);
    notify(error.isEmpty(), path, message);
    return message;
}

void ServiceTools::printReport(QPagedPaintDevice* device, const QString& comment) {
    // The qualified name is needed: inside the class, printReport alone finds this member, which
    // hides the free function.
    korvel::printReport(snapshot(comment), device);
}

void ServiceTools::notify(bool ok, const QString& path, const QString& message) {
    // Sent before anything is shown and whatever the options say, so a listener hears of a failure
    // even when message boxes are off.
    emit reportFinished(ok, message);
    // A report written says so in the bottom strip, as every other file written does.
    if (ok) {
        window_.showSaved(QStringLiteral("Отчёт сохранён"), path);
        return;
    }
    if (!window_.options().showErrorBoxes) return;
    auto* box = new QMessageBox(QMessageBox::Warning, dialogTitle(), message, QMessageBox::Ok, &window_);
    box->setTextFormat(Qt::PlainText); // the file's name may hold the tracker's unit ID
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void ServiceTools::showReportDialog() {
    auto* dialog = new ReportDialog(&window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setComment(comment_);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // Kept on acceptance only; a cancelled dialog leaves the earlier comment. Comment and
        // output are read before the next dialog opens, as this one deletes itself after closing.
        comment_ = dialog->comment();
        const ReportDialog::Output output = dialog->output();
        if (output == ReportDialog::Output::Print) {
            // The printer lives on the stack, so the report is drawn before this block ends. Page
            // size and name are set first, for the print dialog to start from them.
            QPrinter printer(QPrinter::HighResolution);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setDocName(QStringLiteral("Отчёт о проверке"));
            QPrintDialog ask(&printer, &window_);
            if (ask.exec() == QDialog::Accepted) printReport(&printer, comment_);
            return;
        }
        const bool html = output == ReportDialog::Output::Html;
        const PageModel& v = window_.pipeline().model();
        const QString proposed =
            proposedReportFileName(v.unitId(), v.imei(), QDateTime::currentDateTime(), QLocale(),
                                   html ? QStringLiteral("html") : QStringLiteral("pdf"));
        const QString path = chooseFile_(
            &window_, proposed, html ? QStringLiteral("HTML (*.html *.htm)") : QStringLiteral("PDF (*.pdf)"));
        // An empty path means the user cancelled: nothing is written and no message appears.
        if (!path.isEmpty()) saveReport(path, output, comment_);
    });
    dialog->open();
}

} // namespace korvel
