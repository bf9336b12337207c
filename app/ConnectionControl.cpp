// Connection control: the port list in the menu and the connection strip,
// connecting, stopping, the bit rate and the connection state.

#include "app/ConnectionControl.h"

#include "decoder/Convert.h"
#include "display/LoggerPage.h"
#include "display/PageDisplay.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace korvel {

namespace {

constexpr Rgb kPortGreen = 0xFFC0DCC0;

void paintPanel(QWidget* panel, Rgb background, Rgb text) {
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(background));
    pal.setColor(QPalette::WindowText, QColor::fromRgb(text));
    pal.setColor(QPalette::ButtonText, QColor::fromRgb(text));
    panel->setPalette(pal);
}

constexpr BitRateEntry kBitRates[] = {{"br1", BaudRate::Bps115200},
                                      {"br2", BaudRate::Bps38400},
                                      {"br3", BaudRate::Bps19200},
                                      {"br4", BaudRate::Bps9600},
                                      {"br5", BaudRate::Bps4800}};

} // namespace

std::span<const BitRateEntry> bitRateEntries() {
    return kBitRates;
}

ConnectionControl::ConnectionControl(const QStringList& extraPorts, PortEnumerator enumerate,
                                     LoggerPage& page, ReceivePipeline& pipeline, QObject* parent)
    : QObject(parent), page_(page), pipeline_(pipeline), registry_(extraPorts, std::move(enumerate)) {
    port_.setEndByte(10);
    port_.setPortSpeed(BaudRate::Bps115200);
    port_.setPortPathResolver([this](int n) { return registry_.pathOf(n); });
    port_.onReceiveData = [this](CommPortDriver*, const char* data, int size) {
        pipeline_.receive(data, size);
    };
}

void ConnectionControl::attachMenu(QMenu* menu, QAction* portsEnd, QWidget* shortcutHost) {
    menu_ = menu;
    portsEnd_ = portsEnd;
    shortcutHost_ = shortcutHost;
}

void ConnectionControl::addBitRateEntries(QMenu* menu) {
    rateGroup_ = new QActionGroup(this);
    for (const BitRateEntry& e : kBitRates) {
        auto* rate = new QAction(QStringLiteral("Скорость %1 бит/с").arg(baudRateValue(e.rate)), rateGroup_);
        rate->setObjectName(e.name);
        rate->setCheckable(true);
        rate->setChecked(e.rate == port_.portSpeed());
        menu->addAction(rate);
        connect(rate, &QAction::triggered, this, [this, rate] { chooseBitRate(rate); });
    }
}

QList<QAction*> ConnectionControl::bitRateActions() const {
    return rateGroup_->actions();
}

void ConnectionControl::refreshPorts() {
    registry_.refresh();
    for (QAction* entry : std::as_const(portEntries_))
        delete entry;
    portEntries_.clear();
    for (QWidget* panel : std::as_const(portButtons_))
        delete panel;
    portButtons_.clear();
    portButtonNumbers_.clear();
    delete portGroup_;
    portGroup_ = new QActionGroup(this);
    portGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);

    QWidget* strip = page_.find("PanelCOM");
    auto* stripLayout = static_cast<QBoxLayout*>(strip->layout());
    for (const PortInfo& port : registry_.ports()) {
        QString caption = port.caption;
        auto* entry = new QAction(caption.replace(u'&', QStringLiteral("&&")), portGroup_);
        entry->setCheckable(true);
        entry->setData(port.number); // the port number the entry connects
        if (port.number <= 9) entry->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(port.number)));
        entry->setShortcutContext(Qt::ApplicationShortcut);
        if (menu_) menu_->insertAction(portsEnd_, entry);
        if (shortcutHost_) shortcutHost_->addAction(entry); // the shortcut works while the menu is closed
        connect(entry, &QAction::triggered, this, [this, n = port.number] { connectToPort(n); });
        portEntries_.append(entry);

        auto* panel = new Panel(strip);
        panel->setFixedWidth(28);
        QFont bold = panel->font();
        bold.setBold(true);
        panel->setFont(bold);
        paintPanel(panel, kPortGreen, 0xFF000000);
        auto* bar = new QWidget(panel);
        bar->setGeometry(0, 0, 4, 24);
        bar->setAutoFillBackground(true);
        QPalette white = bar->palette();
        white.setColor(QPalette::Window, Qt::white);
        bar->setPalette(white);
        auto* button = new QToolButton(panel);
        button->setObjectName(QStringLiteral("PortButton%1").arg(port.number));
        button->setAutoRaise(true);
        button->setText(QString::number(port.number));
        button->setToolTip(QStringLiteral("Порт COM%1\n%2").arg(port.number).arg(port.caption));
        button->setGeometry(4, 0, 24, 24);
        connect(button, &QToolButton::clicked, this, [this, n = port.number] { connectToPort(n); });
        stripLayout->insertWidget(stripLayout->count() - 1, panel); // left of the Stop button
        portButtons_.append(panel);
        portButtonNumbers_.append(port.number);
    }
    // After a refresh every button shows the idle colours until the next connect or stop.
}

void ConnectionControl::connectToPort(int portNumber) {
    emit portChosen(portNumber);
    const bool otherPort = portNumber != port_.port();
    port_.disconnectPort();
    port_.setPort(quint8(portNumber & 0xFF));
    portChosen_ = true;
    if (otherPort) { // the reset sees the new port (the journal names its segment after it)
        pipeline_.decoder().setReceivedByteCount(0);
        pipeline_.display().statClear();
    }
    updateSpeed(false);
    port_.connectPort();
    updatePort();
    pipeline_.display().setV("L_PNUM", QStringLiteral("COM%1").arg(port_.port()), clBlack);
    page_.find("L_PNUM")->setToolTip(port_.portPath());
    pipeline_.display().setV("LL_PIN", formatByteCount(pipeline_.decoder().receivedByteCount()), clGray);
    updateStatus();
}

void ConnectionControl::stop() {
    port_.disconnectPort();
    pipeline_.display().setV("L_PNUM", QStringLiteral("-"), clBlack);
    page_.find("L_PNUM")->setToolTip(QString());
    updateSpeed(true);
    updateStatus();
    updatePort();
}

void ConnectionControl::updatePort() {
    const int connected = port_.isConnected() ? port_.port() : 0;
    for (qsizetype i = 0; i < portButtons_.size(); ++i) {
        const bool mine = portButtonNumbers_[i] == connected;
        paintPanel(portButtons_[i], mine ? 0xFF000000 : kPortGreen, mine ? kPortGreen : 0xFF000000);
    }
}

void ConnectionControl::updateSpeed(bool enable) {
    if (!rateGroup_) return;
    for (QAction* rate : rateGroup_->actions())
        if (!rate->isChecked()) rate->setEnabled(enable);
}

void ConnectionControl::chooseBitRate(QAction* entry) {
    const qsizetype index = rateGroup_->actions().indexOf(entry);
    if (index < 0 || port_.portSpeed() == kBitRates[index].rate) return;
    entry->setChecked(true);
    port_.setPortSpeed(kBitRates[index].rate);
}

void ConnectionControl::updateStatus() {
    const bool connected = port_.isConnected();
    if (connected)
        pipeline_.display().setV("L_PSTAT", QStringLiteral("Ok"), clBlack);
    else
        pipeline_.display().setV("L_PSTAT", QStringLiteral("Нет подключения"), clRed);
    // Why the last open failed (access rights, a busy port, a missing device).
    page_.find("L_PSTAT")->setToolTip(
        connected || port_.lastOpenError().code == 0 ? QString() : port_.lastOpenError().toolTip());
    if (!connected && !replaySource_.isEmpty()) { // a saved log plays instead of a port
        const QString name = QFileInfo(replaySource_).fileName();
        pipeline_.display().setV("L_PSTAT", QStringLiteral("Воспроизведение: %1").arg(name), clBlack);
    }
    emit connectionChanged(connected);
}

void ConnectionControl::setReplaySource(const QString& path) {
    replaySource_ = path;
    updateStatus();
}

} // namespace korvel
