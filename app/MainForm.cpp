/*
 * Builds the main window and connects the serial port, the decoder and the log page. A received
 * block goes from the port's callback to `receiveData` and on to the decoder, which answers
 * through the display overrides here; these pass values, captions, bar positions and log text to
 * the page. Named actions are the shared state behind menus, shortcuts and the connection status,
 * so they are created before anything that looks them up. Errors take a separate path: they are
 * signalled at once and shown later in a single reusable box.
 */
#include "app/MainForm.h"

#include "app/Actions.h"
#include "log/LogView.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QSettings>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

// Images are compiled into this static library; register them before first use.
static void initResources() { Q_INIT_RESOURCE(resources); }

namespace korvel {

namespace {

// Adds the separator only where it is absent: `/opt/app` becomes `/opt/app/`, while the root `/`
// stays as it is.
QString appDirPath() {
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

} // namespace

// The order matters: the actions exist before the menus and the logger page ask for them by name,
// the page exists before the calibration page hooks into it, and `startUp` runs last because it
// touches all of them.
MainWindow::MainWindow(const QStringList& extraPorts, PortEnumerator enumerate, QWidget* parent)
    : QMainWindow(parent), registry_(extraPorts, std::move(enumerate)) {
    initResources();
    setObjectName("Form1");
    setWindowTitle(QStringLiteral("Korvel Diagnost"));
    setMinimumSize(1024, 600);
    QIcon icon;
    for (int size : {32, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icon-%1.png").arg(size));
    setWindowIcon(icon);
    // The minimum width set above wins, so the window becomes 1024 wide; `startUp` then sets the
    // height to 600.
    resize(1012, 832);

    port_.setEndByte(10);
    port_.setPortSpeed(BaudRate::Bps115200);
    // The path is looked up in the registry whenever the port asks for it, so no copy is kept that
    // could go stale.
    port_.setPortPathResolver([this](int n) { return registry_.pathOf(n); });
    port_.onReceiveData = [this](CommPortDriver* sender, const char* data, int size) { receiveData(sender, data, size); };

    buildActions();
    buildMenus();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PC = new QTabWidget(central);
    PC->setObjectName("PC");
    PC->setTabPosition(QTabWidget::South);
    PC->tabBar()->hide(); // pages are switched from the menu bar only
    PC->setDocumentMode(true);
    tabLogger = new QWidget;
    tabLogger->setObjectName("tabLogger");
    auto* loggerLayout = new QVBoxLayout(tabLogger);
    loggerLayout->setContentsMargins(0, 0, 0, 0);
    auto* panel0 = new QWidget(tabLogger);
    loggerLayout->addWidget(panel0);
    page_ = new LoggerPage(panel0, [this](const char* name) { return action(name); });
    // The window becomes the parent and so deletes the page; `page_` itself is a plain pointer.
    page_->setParent(this);
    // The logger must be added first: the menu bar switches pages by index, 0 for the logger and 1
    // for the calibration page.
    PC->addTab(tabLogger, QStringLiteral("Логгер"));
    buildCalibrationPage();
    layout->addWidget(PC, 1);
    buildBottomBar(central);
    setCentralWidget(central);

    startUp();
}

MainWindow::~MainWindow() = default;

// Each table row becomes one action stored under its name. `action()` returns null for an unknown
// name, so every name connected below has to be present in `actionTable()`.
void MainWindow::buildActions() {
    for (const ActionSpec& def : actionTable()) {
        auto* action = new QAction(QString::fromUtf8(def.caption), this);
        action->setObjectName(def.name);
        // `updateStatus` reads `Category` and `Tag` back to decide which actions to enable.
        action->setProperty("Category", QString::fromUtf8(def.category));
        action->setProperty("Tag", def.tag);
        // Shortcut and hint are optional; a null pointer leaves the action's default.
        if (def.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(def.shortcut)));
        if (def.hint)
            action->setToolTip(QString::fromUtf8(def.hint));
        addAction(action); // shortcuts work whichever page is shown
        actions_.insert(def.name, action);
    }
    connect(action("StatClear"), &QAction::triggered, this, &MainWindow::statClear);
    connect(action("SaveAction"), &QAction::triggered, this, &MainWindow::saveLog);
    connect(action("CloseAcion"), &QAction::triggered, this, &MainWindow::exitProgram);
    connect(action("GoHome"), &QAction::triggered, this, &MainWindow::openHomePage);
    connect(action("FindAction"), &QAction::triggered, this, &MainWindow::refreshPorts);
    connect(action("StopAction"), &QAction::triggered, this, &MainWindow::stopConnection);
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    QMenu* file = bar->addMenu(QStringLiteral("&Файл"));
    file->setObjectName("FileItem");
    // "Очистить лог-файл" runs the action "Очистить" under a caption of its own.
    QAction* clear = action("StatClear");
    auto* n7 = file->addAction(QStringLiteral("Очистить лог-файл"), clear, &QAction::trigger);
    n7->setObjectName("N7");
    // The entry is an action of its own, so its enabled state has to be copied whenever the
    // original changes.
    connect(clear, &QAction::changed, n7, [n7, clear] { n7->setEnabled(clear->isEnabled()); });
    file->addAction(action("SaveAction"));
    file->addSeparator();
    file->addAction(action("GoHome"));
    file->addSeparator();
    file->addAction(action("CloseAcion"));

    QMenu* device = bar->addMenu(QStringLiteral("&COM порт"));
    deviceItem = device;
    device->setObjectName("DeviceItem");
    device->addAction(action("StopAction"));
    device->addSeparator();
    portsEnd_ = device->addSeparator(); // port entries go before this separator
    // An action group is exclusive by default, so checking one rate unchecks the others.
    auto* rates = new QActionGroup(this);
    rateGroup_ = rates;
    const char* rateNames[] = {"br1", "br2", "br3", "br4", "br5"};
    const char* rateCaptions[] = {"Скорость 115200 бит/с", "Скорость 38400 бит/с", "Скорость 19200 бит/с",
                                  "Скорость 9600 бит/с", "Скорость 4800 бит/с"};
    for (int i = 0; i < 5; ++i) {
        auto* rate = new QAction(QString::fromUtf8(rateCaptions[i]), rates);
        rate->setObjectName(rateNames[i]);
        rate->setCheckable(true);
        // The first entry is checked to match the 115200 set on the port in the constructor;
        // change the two together.
        rate->setChecked(i == 0);
        device->addAction(rate);
        // The rates share the lookup by name but carry no `Category`, so `updateStatus` leaves
        // their enabled state alone.
        actions_.insert(rateNames[i], rate);
        connect(rate, &QAction::triggered, this, [this, rate] { chooseBitRate(rate); });
    }
    device->addSeparator();
    device->addAction(action("FindAction"));

    QMenu* commands = bar->addMenu(QStringLiteral("Команды"));
    commands->setObjectName("N6");
    // Each row holds up to four names. Shorter rows are filled with null pointers, which the inner
    // loop skips.
    const char* groups[][4] = {{"DeviceRestart"},
                               {"LogOn", "LogOff"},
                               {"GSMLogOn", "GSMLogOff"},
                               {"UpdateParam", "UpdateState", "GSMUpdate"},
                               {"DeviceUpdateWeb", "DeviceUpdateLocal", "SettingsUpdateWeb"},
                               {"CoordinatePack", "ClearMemory"}};
    // Separators go between groups and not before the first: six groups give five separators.
    bool first = true;
    for (const auto& group : groups) {
        if (!first)
            commands->addSeparator();
        first = false;
        for (const char* name : group)
            if (name)
                commands->addAction(action(name));
    }

    auto* logger = bar->addAction(QStringLiteral("Логгер"));
    logger->setObjectName("N8");
    connect(logger, &QAction::triggered, this, [this] { PC->setCurrentIndex(0); });
    auto* tar = bar->addAction(QStringLiteral("Тарировка"));
    tar->setObjectName("N9");
    connect(tar, &QAction::triggered, this, [this] { PC->setCurrentIndex(1); });
}

// The four columns get their width from the callback set below, not from the layout. If together
// they are wider than the view, the scroll area scrolls.
void MainWindow::buildCalibrationPage() {
    tabTar = new QWidget;
    tabTar->setObjectName("tabTar");
    auto* layout = new QVBoxLayout(tabTar);
    layout->setContentsMargins(0, 0, 0, 0);
    scb2 = new QScrollArea(tabTar);
    scb2->setObjectName("scb2");
    scb2->setFrameShape(QFrame::NoFrame);
    scb2->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        panDat[i] = new Panel(inner);
        panDat[i]->setObjectName(QStringLiteral("panDat%1").arg(i + 1));
        row->addWidget(panDat[i]);
    }
    // The stretch takes the spare width, keeping the columns packed to the left.
    row->addStretch(1);
    scb2->setWidget(inner);
    layout->addWidget(scb2);
    PC->addTab(tabTar, QStringLiteral("Тарировка"));
    page_->onCalibrationColumns = [this] {
        // All pages share one area; the hidden page's own geometry is not kept up to date.
        const int column = calibrationColumnWidth(PC->currentWidget()->width());
        for (QWidget* p : panDat)
            p->setFixedWidth(column);
    };
}

// `parent` must already have a layout holding the pages, since the bar is appended to it and so
// lands underneath them.
void MainWindow::buildBottomBar(QWidget* parent) {
    auto* panel5 = new Panel(parent);
    panel5->setObjectName("Panel5");
    panel5->setFixedHeight(40);
    panel5->setAutoFillBackground(true);
    QPalette white = panel5->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel5->setPalette(white);
    auto* l = new QHBoxLayout(panel5);
    l->setContentsMargins(8, 8, 8, 8);
    l->setSpacing(0);
    l->addSpacing(4);
    // Without auto-fill a child widget does not paint its palette's window colour, so both are
    // set.
    auto green = [](QWidget* w) {
        w->setAutoFillBackground(true);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, QColor(192, 220, 192));
        w->setPalette(pal);
    };
    auto* panel119 = new Panel(panel5);
    panel119->setObjectName("Panel119");
    green(panel119);
    // Stretch 1 gives this panel all the width that the fixed 126-pixel logo cell and the gaps
    // leave.
    l->addWidget(panel119, 1);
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
    // The tooltip shows the address read while building; `openHomePage` reads the setting again on
    // each use.
    logo->setToolTip(homePageAddress());
    connect(logo, &QToolButton::clicked, action("GoHome"), &QAction::trigger);
    cl->addWidget(logo, 0, Qt::AlignCenter);
    l->addWidget(logoCell);
    parent->layout()->addWidget(panel5);
}

QString MainWindow::homePageAddress() {
    return QSettings().value(QStringLiteral("HomePageAddress"), QString::fromLatin1(kDefaultHomePageAddress)).toString();
}

void MainWindow::openHomePage() { QDesktopServices::openUrl(QUrl(homePageAddress())); }

void MainWindow::exitProgram() { close(); }

// Brings the finished window to its initial state. The fields are cleared before `updateStatus`
// writes the connection state, so the reset cannot wipe it.
void MainWindow::startUp() {
    appDir = appDirPath();
    resize(width(), 600);
    scb2->horizontalScrollBar()->setValue(0);
    PC->setCurrentIndex(0);
    page_->drawToggleGlyphs();
    statClear();
    page_->layoutColumns();
    refreshPorts();
    updateStatus();
}

// Derives every connection-dependent part from `isConnected()`, so it can be called repeatedly and
// must be called after the connection changes.
void MainWindow::updateStatus() {
    const bool connected = isConnected();
    if (connected)
        setV("L_PSTAT", QStringLiteral("Ok"), clBlack);
    else
        setV("L_PSTAT", QStringLiteral("Нет подключения"), clRed);
    // Why the last open failed (access rights, a busy port, a missing device).
    page_->find("L_PSTAT")->setToolTip(connected || port_.lastOpenError().code == 0 ? QString()
                                                                                : port_.lastOpenError().toolTip());
    // Buttons the page does not have are skipped.
    for (const char* name :
         {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4", "SpeedButton6", "SpeedButton7", "SpeedButton8"})
        if (QWidget* w = page_->find(name))
            w->setEnabled(connected);
    // A `Device` action needs both a connection and `Tag` 0: with `Tag` 1 it stays disabled even
    // while connected. Actions of other categories are not touched.
    for (QAction* action : std::as_const(actions_))
        if (action->property("Category").toString() == QLatin1String("Device"))
            action->setEnabled(connected && action->property("Tag").toInt() == 0);
}

void MainWindow::receiveData(QObject*, const char* data, int size) { decoder_.receiveData(data, size); }

void MainWindow::setV(QWidget* control, const QString& s, QRgb color) { page_->setV(control, s, color); }

// A name the page does not know is ignored, so the decoder need not check which fields exist.
// `setCaption` and `setBarPosition` treat unknown names the same way.
void MainWindow::setV(std::string_view field, const QString& text, QRgb color) {
    if (QWidget* w = page_->find(field))
        page_->setV(w, text, color);
}

void MainWindow::setCaption(std::string_view control, const QString& text) {
    if (auto* label = page_->get<QLabel>(control))
        label->setText(text);
}

// An empty string can mean either an empty label or no label of that name.
QString MainWindow::caption(std::string_view control) const {
    auto* label = page_->get<QLabel>(control);
    return label ? label->text() : QString();
}

void MainWindow::setBarPosition(std::string_view bar, int position) {
    // `QProgressBar::setValue` ignores a value outside its range, which would leave the old
    // position showing. Clamping moves the bar to its end instead: 130 on a 0 to 100 bar shows
    // 100.
    if (auto* b = page_->get<QProgressBar>(bar))
        b->setValue(std::clamp(position, b->minimum(), b->maximum()));
}

void MainWindow::writeLog(QByteArrayView text) { page_->memo->writeLog(text); }

// Clears the values, the indicators and the log together, so none of them keeps data from before
// the reset.
void MainWindow::statClear() {
    page_->resetValueFields(page_->panel0);
    page_->resetIndicators();
    page_->memo->clear();
}

// The proposed file name is built from what the two identity fields show at this moment, along
// with the current time.
void MainWindow::saveLog() {
    const QString unitId = page_->get<QLineEdit>("LL_DN")->text();
    const QString imei = page_->get<QLineEdit>("LL_MN")->text();
    page_->memo->saveLog(this, proposedLogFileName(unitId, imei, QDateTime::currentDateTime(), QLocale()));
}

// Conversion errors are shown after the receive event has returned, in one
// non-modal box: a tracker repeating a bad line updates that box instead of
// stacking new ones, and the stream keeps flowing.
void MainWindow::reportError(const QString& message) {
    // Emitted before the switch is checked, so listeners receive the error even when boxes are
    // turned off.
    emit errorReported(message);
    if (!showErrorBoxes)
        return;
    // The box deletes itself on closing and the `QPointer` then becomes null, so the next error
    // after that opens a new box.
    if (errorBox_) {
        ++repeatedErrors_;
        errorBox_->setText(message);
        errorBox_->setInformativeText(QStringLiteral("Повторов: %1").arg(repeatedErrors_));
        return;
    }
    // A non-empty `pendingError_` means a call to `showPendingError` is already queued. Three
    // errors within one receive event therefore give one box with the third message and no repeat
    // count; a fourth, arriving while the box is open, shows 1.
    const bool scheduled = !pendingError_.isEmpty();
    pendingError_ = message;
    // A zero delay runs the slot from the event loop, once the current handler has returned.
    if (!scheduled)
        QTimer::singleShot(0, this, &MainWindow::showPendingError);
}

void MainWindow::showPendingError() {
    auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), pendingError_, QMessageBox::Ok, this);
    box->setObjectName("ErrorBox");
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Non-modal, so the window stays usable while the error is on screen.
    box->setWindowModality(Qt::NonModal);
    box->show();
    errorBox_ = box;
    // Clearing the text lets a later error queue a new box, and the count restarts for the box
    // just shown.
    pendingError_.clear();
    repeatedErrors_ = 0;
}

} // namespace korvel
