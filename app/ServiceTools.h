#pragma once
// The window's service report and value trends: "Файл → Отчёт о проверке…", the trend
// window opened by a double click on a value or "График" in its context menu, and
// "Открыть на карте" in the navigation section's context menu. It also starts the trends
// over when the values come from another source (another port, a replay).

#include "app/ReportDialog.h"
#include "report/ReportSnapshot.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class QPagedPaintDevice;

namespace korvel {

class MainWindow;
class TrendWindow;

class ServiceTools : public QObject {
    Q_OBJECT
  public:
    explicit ServiceTools(MainWindow& window);
    ~ServiceTools() override;

    // The trend window with this value (an index of trendFields()) overlaid; one window,
    // raised when it is open already.
    TrendWindow* showTrend(int fieldIndex);
    TrendWindow* trendWindow() const;

    // The page's position on OpenStreetMap; empty without one.
    QString mapLink() const;
    // Opens it; false when the page has no position.
    bool openMap();
    // How addresses are opened (by default the desktop's handler).
    void setUrlOpener(std::function<bool(const QUrl&)> open) { openUrl_ = std::move(open); }

    // The report of the page as it stands now.
    ReportSnapshot snapshot(const QString& comment) const;
    // Where the values come from, as the report names it.
    QString sourceDescription() const;
    // "Отчёт о проверке…".
    void showReportDialog();
    // Writes the report to path (PDF, or HTML by its name); answers the message shown.
    QString saveReport(const QString& path, ReportDialog::Output output, const QString& comment);
    void printReport(QPagedPaintDevice* device, const QString& comment);
    // Asks for the file of a report (proposed name, filter); empty: cancelled. By default the
    // save dialog.
    using FileChooser = std::function<QString(QWidget*, const QString& proposed, const QString& filter)>;
    void setFileChooser(FileChooser choose) { chooseFile_ = std::move(choose); }

    // The values now come from `source` ("port 3", "replay /path"): the trends start over
    // unless it is the source they hold.
    void startSession(const QString& source);

  signals:
    // A report was written (message says where) or could not be (message says why).
    void reportFinished(bool ok, const QString& message);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<bool(const QUrl&)> openUrl_;
    FileChooser chooseFile_;
    void installMenus();
    void showMenu(QWidget* widget, const QPoint& globalPos, int fieldIndex, bool navigation);
    // A report written shows in the bottom strip; one that could not be, in a message box.
    void notify(bool ok, const QString& path, const QString& message);

    MainWindow& window_;
    QPointer<TrendWindow> trend_;
    QHash<QObject*, int> valueFields_; // value widget -> trend field
    QWidget* navigation_ = nullptr;
    QString source_;
    QString comment_; // kept for the next report of the session
};

} // namespace korvel
