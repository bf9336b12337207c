#include "app/MainWindow.h"

#include "core/AppFolders.h"

#include "commands/CommandTable.h"

#include "app/AccessStrip.h"
#include "app/Actions.h"
#include "app/ExternalOpen.h"
#include "app/JournalDialog.h"
#include "app/ReplayController.h"
#include "app/ReplayStrip.h"
#include "app/ServiceTools.h"
#include "app/StatusStrip.h"
#include "calibration/CalibrationDrafts.h"
#include "calibration/page/CalibrationDraftsUi.h"
#include "calibration/page/CalibrationPage.h"
#include "core/Colors.h"
#include "core/SafeSave.h"
#include "display/Widgets.h"
#include "display/WindowState.h"
#include "log/Journal.h"
#include "log/LogFile.h"
#include "log/LogView.h"
#include "log/ReceiveLog.h"
#include "log/SavedLog.h"
#include "session/TrackerSession.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

// Images are compiled into this static library; register them before first use.
static void initResources() {
    Q_INIT_RESOURCE(resources);
}

namespace korvel {

namespace {

// A line of the bottom strip: the time it was said, then what.
QString stamped(const QString& text) {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + text;
}

QString appDirPath() {
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(u'/')) dir += u'/';
    return dir;
}

} // namespace

MainWindow::MainWindow(const QStringList& extraPorts, PortEnumerator enumerate, WindowOptions options,
                       QWidget* parent)
    : QMainWindow(parent), options_(options) {
    initResources();
    setObjectName("Form1");
    setWindowTitle(mainWindowTitle());
    setMinimumSize(1024, 600);
    QIcon icon;
    for (int size : {32, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icon-%1.png").arg(size));
    setWindowIcon(icon);
    resize(1012, 832);

    // The tracker commands: what may be sent and the command line's history (kept in the
    // settings file); the actions below take their enabled state from it.
    session_ = std::make_unique<TrackerSession>(extraPorts, std::move(enumerate));
    trackerCommands_ = &session_->commands();
    trackerCommands_->setHistoryKept(true);
    buildActions();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pages_ = new QTabWidget(central);
    pages_->setObjectName("PC");
    pages_->setTabPosition(QTabWidget::South);
    pages_->tabBar()->hide(); // pages are switched from the menu bar only
    // Its focus would go to the hidden tab bar: Tab would stay where it was.
    pages_->setFocusPolicy(Qt::NoFocus);
    pages_->setDocumentMode(true);
    auto* tabLogger = new QWidget;
    tabLogger->setObjectName("tabLogger");
    auto* loggerLayout = new QVBoxLayout(tabLogger);
    loggerLayout->setContentsMargins(0, 0, 0, 0);
    auto* panel0 = new QWidget(tabLogger);
    loggerLayout->addWidget(panel0);
    PageModel& model = pipeline().model();
    page_ = new LoggerPage(
        panel0, [this](const char* name) { return action(name); }, model);
    page_->setParent(this);
    page_->logView()->setLog(&pipeline().log());
    // The page shows the model on the log view's refresh tick, so values and lines reach
    // the screen in one paint.
    connect(&model, &PageModel::changed, this, [this] {
        if (rendersOnTick())
            page_->logView()->requestRefresh();
        else
            page_->render();
    });
    page_->logView()->setRefreshHook([this] { page_->render(); });
    connect(&model, &PageModel::errorReported, this, &MainWindow::reportError);
    // Session journal: every log line also goes to a file under the user's data folder,
    // so a reset, a crash or a power cut never takes received lines with it.
    const bool journalOn =
        options_.keepJournal && QSettings().value(QStringLiteral("Journal/Enabled"), true).toBool();
    // The log's hidden store on disk is bounded too: past its size, or with its disk short of
    // free space, the oldest lines leave the view (the journal still has them).
    LogStore::Bounds bounds;
    bounds.maxBytes =
        LogStore::maxBytesFromSetting(QSettings().value(QStringLiteral("Log/MaxViewMB")), &viewSettingNote_);
    bounds.keepFreeSpace = true;
    bounds.journalKeeps = journalOn;
    pipeline().log().setBounds(bounds);
    connect(&pipeline().log(), &ReceiveLog::frontDropped, this,
            [this](qint64, const QString& note) { statusStrip_->showRecurringNotice(stamped(note)); });
    if (journalOn) {
        // A size that is not a sane number keeps the default rather than deleting journals.
        const qint64 maxBytes = Journal::maxTotalBytesFromSetting(
            QSettings().value(QStringLiteral("Journal/MaxTotalMB")), &journalSettingNote_);
        journal_ = std::make_unique<Journal>(appDataFolder() + QStringLiteral("/logs"), maxBytes);
        // A journal that cannot write says so below the log, from the writer thread.
        journal_->setStatusCallback(
            [this] { QMetaObject::invokeMethod(this, &MainWindow::showJournalState, Qt::QueuedConnection); });
        connect(&pipeline().log(), &ReceiveLog::lineAppended, this, [this](const QByteArray& line) {
            if (!replay_ || !replay_->isActive()) journal_->append(line); // a replay is already a file
        });
        connect(&model, &PageModel::unitIdChanged, this, [this](const QString& id) {
            if (replay_ && replay_->isActive()) return; // a replayed unit, not this session's
            if (isKnownDeviceId(id)) journal_->setUnitId(id);
        });
    }
    showJournalState();
    connection_ = new ConnectionControl(session_->connection(), *page_, this);
    connect(connection_, &ConnectionControl::connectionChanged, this,
            [this] { action("ReconnectAction")->setEnabled(connection_->portChosen()); });
    // When the link goes, what the page shows is no longer live: values turn grey until the
    // tracker sends them again (also after a reconnect).
    connect(connection_, &ConnectionControl::linkWentDown, this, [this] {
        const SerialPort& port = connection_->port();
        const QString note =
            port.linkLost()
                ? QStringLiteral("Получено до потери связи в %1").arg(port.lostAt().toString(u"HH:mm:ss"))
                : QStringLiteral("Получено до закрытия порта в %1")
                      .arg(QTime::currentTime().toString(u"HH:mm:ss"));
        pipeline().model().markValuesStale(note);
    });
    buildMenus();
    pages_->addTab(tabLogger, QStringLiteral("Логгер"));
    buildCalibrationPage();
    layout->addWidget(pages_, 1);
    buildBottomBar(central);
    setCentralWidget(central);
    // Port access: an open refused for want of group rights is explained in a strip above the page.
    auto* accessStrip = new AccessStrip(central);
    layout->insertWidget(0, accessStrip);
    connect(connection_, &ConnectionControl::connectionChanged, accessStrip,
            [this, accessStrip] { accessStrip->noteOpenResult(connection_->port().lastOpenError()); });
    // Replay of a saved log: its strip sits right above the pages while it runs.
    replay_ = new ReplayController(*page_, pipeline(), *connection_, central, this);
    layout->insertWidget(layout->indexOf(pages_), replay_->strip());
    connect(replay_, &ReplayController::problem, this,
            [this](const QString& text) { showStatus(text, replay_->player().path()); });
    // The widgets of the tracker commands, the question box before a command that loses
    // data, and the port the commands are written to; a failed send shows in the bottom
    // strip (Panel119).
    commands_ = new CommandsController(*trackerCommands_, *page_, statusStrip_, this);
    trackerCommands_->setConfirmation(commands_);
    // Settings a replayed log put into the editors are not the connected tracker's.
    connect(replay_, &ReplayController::activeChanged, trackerCommands_, &TrackerCommands::setReplayFeeding);
    serviceTools_ = new ServiceTools(*this);
    enableKeyboardContextMenus();

    startUp();

    // Window state kept across runs: size, position, page and folded sections
    // (restored here, saved when the window closes).
    (new WindowState(this, *page_, pages_))->restore();
}

MainWindow::~MainWindow() {
    trackerCommands_->setConfirmation(nullptr);            // the question box goes with the window's children
    delete serviceTools_;                                  // its trend window uses the receive path
    disconnect(&pipeline().log(), nullptr, this, nullptr); // the journal goes before the log
    page_->logView()->setRefreshHook({});                  // the model goes before the page
    if (journal_) journal_->setStatusCallback(nullptr);
}

bool MainWindow::focusNextPrevChild(bool next) {
    page_->orderTabs(); // port buttons and rows shown since take their places first
    return QMainWindow::focusNextPrevChild(next);
}

void MainWindow::showJournalState() {
    QStringList notes;
    if (!viewSettingNote_.isEmpty()) notes << viewSettingNote_;
    if (!journal_) {
        page_->logView()->setJournalNotice(notes.join(u'\n'));
        return;
    }
    if (!journalSettingNote_.isEmpty()) notes << journalSettingNote_;
    if (const QString failure = journal_->status().note(); !failure.isEmpty()) notes << failure;
    page_->logView()->setJournalNotice(notes.join(u'\n'));
    // A segment deleted by another program, and where the lines go now.
    for (const QString& notice : journal_->takeNotices())
        showStatus(notice, journal_->currentPath());
}

void MainWindow::buildActions() {
    actions_ = new ActionSet(this, trackerCommands_, this);
    connect(action("StatClear"), &QAction::triggered, this, &MainWindow::resetDisplay);
    connect(action("SaveAction"), &QAction::triggered, this, &MainWindow::saveLog);
    connect(action("OpenLogAction"), &QAction::triggered, this, &MainWindow::openLogForReplay);
    connect(action("CloseAcion"), &QAction::triggered, this, &MainWindow::exitProgram);
    connect(action("GoHome"), &QAction::triggered, this, &MainWindow::openHomePage);
    connect(action("FindAction"), &QAction::triggered, this, [this] { connection_->refreshPorts(); });
    connect(action("StopAction"), &QAction::triggered, this, [this] { connection_->stop(); });
    connect(action("ReconnectAction"), &QAction::triggered, this, [this] { connection_->reconnect(); });
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    // The button that shows the entries a narrow window leaves out of the bar.
    if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button")))
        more->setAccessibleName(QStringLiteral("Другие пункты меню"));
    QMenu* file = bar->addMenu(QStringLiteral("&Файл"));
    file->setObjectName("FileItem");
    // "Очистить лог-файл" runs the action "Очистить" under a caption of its own.
    QAction* clear = action("StatClear");
    auto* n7 = file->addAction(QStringLiteral("Очистить лог-файл"), clear, &QAction::trigger);
    n7->setObjectName("N7");
    connect(clear, &QAction::changed, n7, [n7, clear] { n7->setEnabled(clear->isEnabled()); });
    file->addAction(action("SaveAction"));
    file->addAction(action("OpenLogAction"));
    auto* journals = file->addAction(QStringLiteral("Журналы сеансов…"), this, &MainWindow::showJournals);
    journals->setObjectName("JournalsAction");
    journals->setEnabled(journal_ != nullptr);
    file->addAction(action("ReportAction"));
    file->addSeparator();
    file->addAction(action("GoHome"));
    file->addSeparator();
    file->addAction(action("CloseAcion"));

    QMenu* device = bar->addMenu(QStringLiteral("&COM порт"));
    device->setObjectName("DeviceItem");
    device->addAction(action("StopAction"));
    device->addAction(action("ReconnectAction"));
    device->addSeparator();
    QAction* portsEnd_ = device->addSeparator(); // port entries go before this separator
    connection_->attachMenu(device, portsEnd_, this);
    connection_->addBitRateEntries(device);
    for (QAction* rate : connection_->bitRateActions())
        actions_->add(rate);
    device->addSeparator();
    device->addAction(action("FindAction"));

    QMenu* commands = bar->addMenu(QStringLiteral("Команды"));
    commands->setObjectName("N6");
    for (const MenuEntry& entry : commandsMenu) {
        if (entry.isSeparator())
            commands->addSeparator();
        else
            commands->addAction(
                action(QByteArray(entry.action.data(), qsizetype(entry.action.size())).constData()));
    }

    auto* logger = bar->addAction(QStringLiteral("Логгер"));
    logger->setObjectName("N8");
    connect(logger, &QAction::triggered, this, [this] { pages_->setCurrentIndex(0); });
    // Calibration menu: its first entry shows the page (N9), then the draft journal.
    QMenu* tarMenu = bar->addMenu(QStringLiteral("Тарировка"));
    tarMenu->setObjectName("N9Menu");
    auto* tar = tarMenu->addAction(QStringLiteral("Страница тарировки"));
    tar->setObjectName("N9");
    connect(tar, &QAction::triggered, this, [this] { pages_->setCurrentIndex(1); });
    auto* restore = tarMenu->addAction(QStringLiteral("Восстановить таблицу…"));
    restore->setObjectName("TarRestore");
    connect(restore, &QAction::triggered, this, &MainWindow::showRestoreDialog);
}

void MainWindow::buildCalibrationPage() {
    auto* tabTar = new QWidget;
    tabTar->setObjectName("tabTar");
    auto* layout = new QVBoxLayout(tabTar);
    layout->setContentsMargins(0, 0, 0, 0);
    scb2_ = new QScrollArea(tabTar);
    scb2_->setObjectName("scb2");
    scb2_->setFrameShape(QFrame::NoFrame);
    scb2_->setWidgetResizable(true);
    // Calibration page: the model takes the decoder's readings and is reset with the display.
    tarModel_ = &session_->calibration();
    PageModel& model = pipeline().model();
    // The display reset (which also empties the log and the calibration tables) is shown at
    // once and starts a new journal segment. Nothing stale is left on the page.
    connect(&model, &PageModel::displayReset, this, [this] {
        page_->render();
        startJournalSegment();
    });
    tarPage_ = new CalibrationPage(tarModel_);
    connect(tarPage_, &CalibrationPage::exported, this, [this](int, const QString& path) {
        showSaved(QStringLiteral("Тарировочная таблица записана"), path);
    });
    for (int i = 0; i < 4; ++i)
        panDat_[i] = tarPage_->column(i + 1);
    scb2_->setWidget(tarPage_);
    tarDrafts_ =
        new CalibrationDrafts(tarModel_, appDataFolder() + QStringLiteral("/calibration-drafts"), this);
    connect(tarDrafts_, &CalibrationDrafts::writeFailed, this,
            [this](const QString& file, const QString& reason) {
                reportError(
                    QStringLiteral("Черновик тарировочной таблицы не записан: %1: %2").arg(file, reason));
            });
    // A table that leaves its column unwritten (a reset, another source) says where it went.
    connect(tarDrafts_, &CalibrationDrafts::tablesSetAside, this, [this](const QList<SetAsideTable>& tables) {
        QString toolTip;
        const QString text = setAsideMessage(tables, &toolTip);
        if (!text.isEmpty()) showStatus(text, toolTip);
    });
    // Tables kept from an earlier run (a crash, or never written to a file) are offered.
    tarOffer_ = new CalibrationDraftsOffer(pages_->parentWidget());
    pages_->parentWidget()->layout()->addWidget(tarOffer_);
    connect(tarOffer_, &CalibrationDraftsOffer::restoreRequested, this, &MainWindow::showRestoreDialog);
    // The folder is read once at start: for the offer, and for the drafts it cannot read.
    tarOffer_->follow(tarDrafts_, int(tarDrafts_->drafts(&unreadableDrafts_).size()));
    layout->addWidget(scb2_);
    pages_->addTab(tabTar, QStringLiteral("Тарировка"));
    connect(page_, &LoggerPage::layingOutColumns, this, &MainWindow::fitCalibrationColumns);
    // While the calibration page is shown, the logger page gets no resize: the columns
    // follow the calibration page's own.
    whenResized(tabTar, [this] {
        if (pages_->currentIndex() == 1) fitCalibrationColumns();
    });
}

void MainWindow::fitCalibrationColumns() {
    // All pages share one area; the hidden page's own geometry is not kept up to date.
    const int column = calibrationColumnWidth(pages_->currentWidget()->width());
    for (QWidget* p : panDat_)
        p->setFixedWidth(column);
}

bool MainWindow::rendersOnTick() const {
    // Only a shown window inside a running event loop is sure to get the tick; a caller
    // that reads the page right after writing never waits.
    return isVisible() && QThread::currentThread()->loopLevel() > 0;
}

void MainWindow::startJournalSegment() {
    if (!journal_ || (replay_ && replay_->isActive())) return;
    const QString port = connection_->chosenPortPath();
    journal_->startSegment(port.isEmpty() ? QStringLiteral("none") : port);
}

void MainWindow::showJournals() {
    if (!journal_) return;
    auto* dialog = new JournalDialog(*journal_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &JournalDialog::replayRequested, this, [this, dialog](const QString& path) {
        if (startReplay(path)) dialog->close();
    });
    connect(dialog, &JournalDialog::copySaved, this,
            [this](const QString& path) { showSaved(QStringLiteral("Копия журнала сохранена"), path); });
    connect(dialog, &JournalDialog::openFolderFailed, this,
            [this](const QString& folder, const QString& reason) {
                showOpenFailed(QStringLiteral("Папка журналов не открыта"), reason, folder);
            });
    dialog->show();
}

void MainWindow::openLogForReplay() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть лог-файл"), QString(),
                                                      QStringLiteral("Логи (*.log *.txt);;Все файлы (*)"));
    if (!path.isEmpty()) startReplay(path);
}

bool MainWindow::startReplay(const QString& path, bool anyFile) {
    // A pipe or a device is taken as it comes: looking at its start would wait for a writer
    // here and take the lines from the replay.
    if (!anyFile && QFileInfo(path).isFile()) {
        QFile file(path);
        const QString reason =
            file.open(QIODevice::ReadOnly) ? notLogReason(file.read(kLogCheckBytes)) : QString();
        if (!reason.isEmpty()) {
            const QString message =
                QStringLiteral("Файл не похож на журнал приёма: %1: %2").arg(path, reason);
            if (!options_.showErrorBoxes) {
                emit errorReported(message);
                return false;
            }
            QMessageBox box(QMessageBox::Warning, dialogTitle(), message, QMessageBox::NoButton, this);
            box.setObjectName("NotALogBox");
            box.setTextFormat(Qt::PlainText);
            QPushButton* anyway = box.addButton(QStringLiteral("Открыть всё равно"), QMessageBox::AcceptRole);
            box.addButton(QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Cancel);
            box.exec();
            if (box.clickedButton() != anyway) return false;
        }
    }
    const QString error = replay_->start(path);
    if (error.isEmpty()) {
        serviceTools_->startSession(QStringLiteral("replay ") + path);
        return true;
    }
    const QString message = QStringLiteral("Лог-файл не открыт: %1").arg(error);
    emit errorReported(message);
    if (options_.showErrorBoxes) showPlainMessage(this, QMessageBox::Warning, dialogTitle(), message);
    return false;
}

void MainWindow::showRestoreDialog() {
    auto* dialog = new CalibrationRestoreDialog(tarDrafts_, tarModel_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &CalibrationRestoreDialog::restored, this, [this] { pages_->setCurrentIndex(1); });
    dialog->show();
}

void MainWindow::buildBottomBar(QWidget* parent) {
    auto* panel5 = new Panel(parent);
    panel5->setObjectName("Panel5");
    panel5->setFixedHeight(40);
    setFixedSurface(panel5, kWhite);
    auto* l = new QHBoxLayout(panel5);
    l->setContentsMargins(8, 8, 8, 8);
    l->setSpacing(0);
    l->addSpacing(4);
    auto green = [](QWidget* w) { setFixedSurface(w, kThemeGreen); };
    // What was done with a file or another program, and a command not sent.
    statusStrip_ = new StatusStrip(panel5);
    green(statusStrip_);
    l->addWidget(statusStrip_, 1);
    connect(&pipeline().log(), &ReceiveLog::saveFinished, this,
            [this](const QString& path, const QString& error) {
                if (error.isEmpty()) showSaved(QStringLiteral("Лог-файл сохранён"), path);
            });
    l->addSpacing(4);
    auto* logoCell = new Panel(panel5);
    logoCell->setFixedWidth(126);
    green(logoCell);
    auto* cl = new QHBoxLayout(logoCell);
    cl->setContentsMargins(0, 0, 0, 0);
    auto* logo = new QToolButton(logoCell);
    logo->setObjectName("SpeedButton5");
    logo->setAutoRaise(true);
    QIcon logoIcon;
    logoIcon.addFile(QStringLiteral(":/logo.png"));
    logoIcon.addFile(QStringLiteral(":/logo@2x.png"));
    logo->setIcon(logoIcon);
    logo->setIconSize(QSize(80, 24));
    logo->setToolTip(homePageAddress());
    logo->setAccessibleName(action("GoHome")->text());
    logo->setAccessibleDescription(homePageAddress());
    connect(logo, &QToolButton::clicked, action("GoHome"), &QAction::trigger);
    cl->addWidget(logo, 0, Qt::AlignCenter);
    l->addWidget(logoCell);
    parent->layout()->addWidget(panel5);
}

QString MainWindow::homePageAddress() {
    return QSettings()
        .value(QStringLiteral("HomePageAddress"), QString::fromLatin1(kDefaultHomePageAddress))
        .toString();
}

void MainWindow::openHomePage() {
    const QString address = homePageAddress();
    openExternally(QUrl(address), this, [this, address](const QString& reason) {
        showOpenFailed(QStringLiteral("Домашняя страница не открыта"), reason, address);
    });
}

void MainWindow::showOpenFailed(const QString& what, const QString& reason, const QString& target) {
    // The address or path stays in the strip to be selected and copied.
    statusStrip_->showMessage(stamped(QStringLiteral("%1: %2. Скопируйте:").arg(what, reason)), target);
}

void MainWindow::exitProgram() {
    close();
}

void MainWindow::startUp() {
    appDir_ = appDirPath();
    resize(width(), 600);
    scb2_->horizontalScrollBar()->setValue(0);
    pages_->setCurrentIndex(0);
    page_->drawToggleGlyphs();
    resetDisplay();
    page_->layoutColumns();
    connection_->refreshPorts();
    connection_->followSystemPorts(); // adapters plugged in or out later show up by themselves
    connection_->updateStatus();
    // What start-up found wrong is said once, in the strip: a settings file the window
    // cannot keep its state in, a save cut short by a kill or a crash (its temporary file
    // goes; the copy of a file it was writing directly is named), drafts that cannot be read.
    QStringList notes;
    if (const QString settings = settingsProblem(QSettings()); !settings.isEmpty()) notes << settings;
    notes << finishInterruptedSaves();
    for (const QString& draft : std::as_const(unreadableDrafts_))
        notes << QStringLiteral("Черновик тарировочной таблицы не прочитан: ") + draft;
    // The tooltip shows the text whole; a list of several notes adds them one a line.
    if (!notes.isEmpty())
        showStatus(notes.join(QStringLiteral("; ")), notes.size() > 1 ? notes.join(u'\n') : QString());
}

void MainWindow::saveLog() {
    const PageModel& model = pipeline().model();
    page_->logView()->saveLog(
        this, proposedLogFileName(model.unitId(), model.imei(), QDateTime::currentDateTime(), QLocale()));
}

void MainWindow::showStatus(const QString& text, const QString& detail) {
    statusStrip_->showMessage(stamped(text), {}, detail);
}

void MainWindow::showSaved(const QString& what, const QString& path) {
    statusStrip_->showMessage(stamped(QStringLiteral("%1: %2").arg(what, QFileInfo(path).fileName())), {},
                              QDir::toNativeSeparators(path));
}

// Conversion errors are shown after the receive event has returned, in one
// non-modal box: a tracker repeating a bad line updates that box instead of
// stacking new ones, and the stream keeps flowing.
void MainWindow::reportError(const QString& message) {
    emit errorReported(message);
    if (!options_.showErrorBoxes) return;
    if (errorBox_) {
        ++repeatedErrors_;
        errorBox_->setText(message);
        errorBox_->setInformativeText(QStringLiteral("Повторов: %1").arg(repeatedErrors_));
        setPlainText(errorBox_); // the message holds tracker text
        return;
    }
    const bool scheduled = !pendingError_.isEmpty();
    pendingError_ = message;
    if (!scheduled) QTimer::singleShot(0, this, &MainWindow::showPendingError);
}

void MainWindow::showPendingError() {
    auto* box = new QMessageBox(QMessageBox::Critical, dialogTitle(), pendingError_, QMessageBox::Ok, this);
    box->setObjectName("ErrorBox");
    setPlainText(box); // the message holds tracker text
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    errorBox_ = box;
    pendingError_.clear();
    repeatedErrors_ = 0;
}

} // namespace korvel
