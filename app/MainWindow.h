#pragma once
// The main window: menus and actions, the two pages, and the glue between the
// receive path, the display and the log.

#include "app/ActionSet.h"
#include "app/CommandsController.h"
#include "app/ConnectionControl.h"
#include "commands/TrackerCommands.h"
#include "display/LoggerPage.h"
#include "model/ReceivePipeline.h"
#include "serial/PortRegistry.h"
#include "session/TrackerSession.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <memory>

class QAction;
class QActionGroup;
class QMenu;
class QMessageBox;
class QScrollArea;
class QTabWidget;

namespace korvel {
class Journal;
} // namespace korvel

namespace korvel {

// Calibration page (tables, journal).
class CalibrationDrafts;
class CalibrationDraftsOffer;
class CalibrationModel;
class CalibrationPage;
class ReplayController;
class ServiceTools;
class StatusStrip;

// How a window runs: a person's window, or one that tests and tools drive for a moment.
struct WindowOptions {
    // A session journal of the received lines (a window driven for a moment keeps none).
    bool keepJournal = true;
    // Conversion errors and failed reports in a message box; they are announced through
    // MainWindow::errorReported either way.
    bool showErrorBoxes = true;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // extraPorts: devices given on the command line (--port), numbered first.
    explicit MainWindow(const QStringList& extraPorts = {},
                        PortEnumerator enumerate = PortRegistry::systemPorts, WindowOptions options = {},
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // The receive event handler: one received block per call.
    void receiveData(const char* bytes, int count) { pipeline().receive(QByteArrayView(bytes, count)); }
    void resetDisplay() { pipeline().model().resetDisplay(); }

    void saveLog();
    // Says in the bottom strip that a file was written: what, and the file's name (the
    // whole path as tooltip).
    void showSaved(const QString& what, const QString& path);
    // A note in the strip's left half, stamped with the time; `detail` joins its tooltip.
    void showStatus(const QString& text, const QString& detail = {});
    // A program of the desktop (browser, file manager) could not open target: said in the
    // bottom strip, target there to copy.
    void showOpenFailed(const QString& what, const QString& reason, const QString& target);
    // The bottom strip: files written, programs that did not start, a command not sent.
    StatusStrip* statusStrip() const { return statusStrip_; }
    void openHomePage();
    void exitProgram();
    // The address "Домашняя страница" opens: the setting HomePageAddress, or the maker's site.
    static QString homePageAddress();
    static constexpr const char* kDefaultHomePageAddress = "https://www.korvel.ru/";

    const WindowOptions& options() const { return options_; }
    void setShowErrorBoxes(bool shown) { options_.showErrorBoxes = shown; }

    QAction* action(const char* name) const { return actions_->action(name); }
    ActionSet& actions() { return *actions_; }
    LoggerPage& page() { return *page_; }
    ReceivePipeline& pipeline() { return session_->pipeline(); }
    // The window's Core state: receive path, commands, connection and calibration tables.
    TrackerSession& session() { return *session_; }
    ConnectionControl& connection() { return *connection_; }
    Journal* journal() { return journal_.get(); }
    CommandsController& commands() { return *commands_; }
    // The tracker commands' state: enabled rules, the editors' texts, the command line.
    TrackerCommands& trackerCommands() { return *trackerCommands_; }
    QTabWidget* pages() const { return pages_; }
    QWidget* calibrationColumn(int i) const { return panDat_[i]; }
    QScrollArea* calibrationArea() const { return scb2_; }
    // The program's folder with a trailing separator (start folder for saved tables).
    const QString& appDir() const { return appDir_; }
    // Calibration page: the tables, their widgets and the draft journal.
    CalibrationModel& calibrationModel() { return *tarModel_; }
    CalibrationPage* calibrationPage() const { return tarPage_; }
    CalibrationDrafts* calibrationDrafts() const { return tarDrafts_; }
    CalibrationDraftsOffer* calibrationDraftsOffer() const { return tarOffer_; }
    // "Тарировка → Восстановить таблицу…".
    void showRestoreDialog();
    // A new journal segment, named after the port (a display reset starts one).
    void startJournalSegment();
    void showJournals();
    // "Открыть лог-файл…": asks for a saved log (or a raw capture) and plays it.
    void openLogForReplay();
    // Plays a saved log into the page in place of a port; false (with the reason
    // reported) when the file cannot be read. A file that does not look like a log (a
    // picture, say) is refused unless the user says to open it anyway, or `anyFile`.
    bool startReplay(const QString& path, bool anyFile = false);
    ReplayController& replay() { return *replay_; }
    // The service report, the trend window and the map link.
    ServiceTools& serviceTools() { return *serviceTools_; }

  signals:
    void errorReported(const QString& message);

  protected:
    // Tab and Shift+Tab follow the page's columns (LoggerPage::orderTabs).
    bool focusNextPrevChild(bool next) override;

  private:
    void buildActions();
    void buildMenus();
    void buildBottomBar(QWidget* parent);
    void buildCalibrationPage();
    void startUp();
    void reportError(const QString& message);
    void showPendingError();
    // While the window is shown and its event loop runs, the page shows the model's changes
    // on the log view's refresh tick (at most every LogView::kRefreshMs); elsewhere (tests,
    // tools) at once.
    bool rendersOnTick() const;
    // The calibration columns' width for the current page width.
    void fitCalibrationColumns();
    // The journal's note below the log: a bad size setting, a disk that refuses lines.
    void showJournalState();

    ActionSet* actions_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QScrollArea* scb2_ = nullptr;
    QWidget* panDat_[4] = {};
    // Calibration page.
    CalibrationModel* tarModel_ = nullptr;
    CalibrationPage* tarPage_ = nullptr;
    CalibrationDrafts* tarDrafts_ = nullptr;
    CalibrationDraftsOffer* tarOffer_ = nullptr;
    QString appDir_;
    LoggerPage* page_ = nullptr;
    WindowOptions options_;
    std::unique_ptr<TrackerSession> session_;
    std::unique_ptr<Journal> journal_; // null when switched off in the settings
    QString journalSettingNote_;       // why Journal/MaxTotalMB was not taken
    QString viewSettingNote_;          // why Log/MaxViewMB was not taken
    QStringList unreadableDrafts_;     // calibration drafts found unreadable at start
    ConnectionControl* connection_ = nullptr;
    TrackerCommands* trackerCommands_ = nullptr; // what may be sent, and sending it
    CommandsController* commands_ = nullptr;     // the widgets of the commands
    ReplayController* replay_ = nullptr;         // a saved log played in place of a port
    StatusStrip* statusStrip_ = nullptr;         // the bottom strip (Panel119)
    ServiceTools* serviceTools_ = nullptr;
    QPointer<QMessageBox> errorBox_;
    QString pendingError_;
    int repeatedErrors_ = 0;
};

} // namespace korvel
