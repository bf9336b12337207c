// Connection control: the port list in the menu and the connection strip,
// connecting, stopping, the bit rate and the connection state.

#include "app/ConnectionControl.h"

#include "core/Colors.h"
#include "decoder/Convert.h"
#include "display/LoggerPage.h"
#include "display/Widgets.h"
#include "model/ReceivePipeline.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace korvel {

namespace {

void paintPanel(QWidget* panel, Rgb background, Rgb text) {
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(background));
    pal.setColor(QPalette::WindowText, QColor::fromRgb(text));
    pal.setColor(QPalette::ButtonText, QColor::fromRgb(text));
    panel->setPalette(pal);
}

// "нет данных": a warning, darker than pure orange so that it reads on the light grey.
constexpr Rgb kNoDataOrange = 0xFFD06000;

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
    port_.setIdentityLookup(registry_.enumerator());
    port_.onLinkChanged = [this] {
        pipeline_.model().setValueNote("L_PNUM", port_.openedPath());
        updateStatus();
    };
    portGroup_ = new QActionGroup(this);
    portGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    port_.onReceiveData = [this](CommPortDriver*, const char* data, int size) {
        if (awaitingData_) dataArrived();
        pipeline_.receive(QByteArrayView(data, size));
    };
    // Beside the state field, in its row.
    QWidget* state = page_.find("L_PSTAT");
    noDataNote_ = new QLabel(QStringLiteral("нет данных"), LoggerPage::rowOf(state));
    noDataNote_->setObjectName("NoDataNote");
    noDataNote_->setTextFormat(Qt::PlainText);
    setFontColor(noDataNote_, kNoDataOrange);
    noDataNote_->hide();
    noDataNote_->installEventFilter(this);
    if (auto* row = qobject_cast<QBoxLayout*>(LoggerPage::rowOf(state)->layout()))
        row->insertWidget(row->indexOf(state) + 1, noDataNote_);
    noDataTimer_ = new QTimer(this);
    noDataTimer_->setSingleShot(true);
    noDataTimer_->setInterval(noDataAfterMs);
    connect(noDataTimer_, &QTimer::timeout, this, [this] {
        if (!awaitingData_) return;
        // Bytes without a line end yet (a wrong bit rate gives such) are data too; they are
        // looked for once a second while the note is shown.
        if (port_.pendingBytes() > 0) {
            dataArrived();
            return;
        }
        noDataNote_->show();
        noDataTimer_->start(1000);
    });
}

void ConnectionControl::dataArrived() {
    awaitingData_ = false;
    noDataTimer_->stop();
    noDataTimer_->setInterval(noDataAfterMs);
    noDataNote_->hide();
}

bool ConnectionControl::eventFilter(QObject* watched, QEvent* event) {
    // The silence counts on while the note is shown: its tooltip says how long at the time asked.
    if (watched == noDataNote_ && event->type() == QEvent::ToolTip)
        noDataNote_->setToolTip(
            QStringLiteral("Порт открыт; от трекера нет данных %1 с — проверьте кабель и скорость")
                .arg(linkUpSince_.elapsed() / 1000));
    return QObject::eventFilter(watched, event);
}

void ConnectionControl::attachMenu(QMenu* menu, QAction* portsEnd, QWidget* shortcutHost) {
    menu_ = menu;
    portsEnd_ = portsEnd;
    shortcutHost_ = shortcutHost;
    menu_->setToolTipsVisible(true); // an entry's tooltip is its full device path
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
    registry_.keep(port_.isConnected() ? port_.port() : 0);
    registry_.refresh();
    const QList<PortInfo>& now = registry_.ports();
    if (now == shownPorts_) return;
    auto listed = [](const QList<PortInfo>& list, int number) {
        return std::any_of(list.cbegin(), list.cend(),
                           [number](const PortInfo& p) { return p.number == number; });
    };
    for (qsizetype i = shownPorts_.size(); i-- > 0;)
        if (!listed(now, shownPorts_[i].number)) removePortEntry(i);
    for (const PortInfo& port : now) {
        qsizetype i = 0;
        while (i < shownPorts_.size() && shownPorts_[i].number < port.number)
            ++i;
        if (i < shownPorts_.size() && shownPorts_[i].number == port.number) {
            if (shownPorts_[i] != port) showPortInfo(i, port); // e.g. back at another node
        } else {
            addPortEntry(i, port);
        }
    }
    updatePort();
}

void ConnectionControl::followSystemPorts(int intervalMs) {
    if (!portListTimer_) {
        portListTimer_ = new QTimer(this);
        // Whole seconds: shares its wake-up with the other slow timers of the program.
        portListTimer_->setTimerType(Qt::VeryCoarseTimer);
        connect(portListTimer_, &QTimer::timeout, this, &ConnectionControl::refreshPorts);
    }
    portListTimer_->start(intervalMs);
}

void ConnectionControl::addPortEntry(qsizetype index, const PortInfo& port) {
    auto* entry = new QAction(portGroup_);
    entry->setCheckable(true);
    entry->setData(port.number); // the port number the entry connects
    if (port.number <= 9) entry->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(port.number)));
    entry->setShortcutContext(Qt::ApplicationShortcut);
    if (menu_) menu_->insertAction(index < portEntries_.size() ? portEntries_[index] : portsEnd_, entry);
    if (shortcutHost_) shortcutHost_->addAction(entry); // the shortcut works while the menu is closed
    connect(entry, &QAction::triggered, this, [this, n = port.number] { connectToPort(n); });

    QWidget* strip = page_.find("PanelCOM");
    auto* stripLayout = static_cast<QBoxLayout*>(strip->layout());
    auto* panel = new Panel(strip);
    panel->setFixedWidth(28);
    QFont bold = panel->font();
    bold.setBold(true);
    panel->setFont(bold);
    paintPanel(panel, kThemeGreen, 0xFF000000);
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
    button->setGeometry(4, 0, 24, 24);
    connect(button, &QToolButton::clicked, this, [this, n = port.number] { connectToPort(n); });
    // In number order, left of the Stop button.
    const int at =
        index < portButtons_.size() ? stripLayout->indexOf(portButtons_[index]) : stripLayout->count() - 1;
    stripLayout->insertWidget(at, panel);
    if (strip->isVisible()) panel->show();

    portEntries_.insert(index, entry);
    portButtons_.insert(index, panel);
    shownPorts_.insert(index, port);
    showPortInfo(index, port);
}

void ConnectionControl::showPortInfo(qsizetype index, const PortInfo& port) {
    QString caption = port.caption;
    portEntries_[index]->setText(caption.replace(u'&', QStringLiteral("&&")));
    portEntries_[index]->setToolTip(plainToolTip(port.path));
    QString tip = QStringLiteral("Порт COM%1\n%2").arg(port.number).arg(port.path);
    if (!port.description.isEmpty()) tip += QStringLiteral(" — ") + port.description;
    portButtons_[index]->findChild<QToolButton*>()->setToolTip(plainToolTip(tip));
    shownPorts_[index] = port;
}

void ConnectionControl::removePortEntry(qsizetype index) {
    delete portEntries_.takeAt(index);
    delete portButtons_.takeAt(index);
    shownPorts_.removeAt(index);
}

void ConnectionControl::connectToPort(int portNumber) {
    emit portRequested(portNumber);
    const bool otherPort = portNumber != port_.port();
    port_.disconnectPort();
    port_.setPort(quint8(portNumber & 0xFF));
    portChosen_ = true;
    if (otherPort) { // the reset sees the new port (the journal names its segment after it)
        pipeline_.startAfresh();
    }
    updateSpeed(false);
    port_.connectPort();
    registry_.keep(port_.isConnected() ? port_.port() : 0);
    updatePort();
    pipeline_.model().setV("L_PNUM", QStringLiteral("COM%1").arg(port_.port()), clBlack);
    pipeline_.model().setValueNote("L_PNUM", port_.isConnected() ? port_.openedPath() : port_.portPath());
    pipeline_.model().setV("LL_PIN", formatByteCount(pipeline_.decoder().receivedByteCount()), clGray);
    updateStatus();
}

void ConnectionControl::reconnect() {
    if (portChosen_) connectToPort(port_.port());
}

void ConnectionControl::stop() {
    port_.disconnectPort();
    registry_.keep(0);
    pipeline_.model().setV("L_PNUM", QStringLiteral("-"), clBlack);
    pipeline_.model().setValueNote("L_PNUM", QString());
    updateSpeed(true);
    updateStatus();
    updatePort();
}

void ConnectionControl::updatePort() {
    const int connected = port_.isConnected() ? port_.port() : 0;
    // The open port's button is dark; its number turns red while the device is lost.
    const Rgb mineText = port_.linkLost() ? clRed : kThemeGreen;
    for (qsizetype i = 0; i < portButtons_.size(); ++i) {
        const bool mine = shownPorts_[i].number == connected;
        paintPanel(portButtons_[i], mine ? 0xFF000000 : kThemeGreen, mine ? mineText : 0xFF000000);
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
    const bool open = port_.isConnected();
    const bool lost = open && port_.linkLost();
    QString tip;
    if (lost) {
        // The last values stay on the page; the commands wait for the device.
        pipeline_.model().setV("L_PSTAT", QStringLiteral("Нет связи"), clRed);
        tip = lostToolTip();
    } else if (open) {
        pipeline_.model().setV("L_PSTAT", QStringLiteral("Ok"), clBlack);
    } else if (!replaySource_.isEmpty()) { // a saved log plays instead of a port
        const QString name = QFileInfo(replaySource_).fileName();
        pipeline_.model().setV("L_PSTAT", QStringLiteral("Воспроизведение: %1").arg(name), clBlack);
    } else {
        pipeline_.model().setV("L_PSTAT", QStringLiteral("Нет подключения"), clRed);
        // Why the last open failed (access rights, a busy port, a missing device).
        tip = port_.lastOpenError().toolTip();
    }
    pipeline_.model().setValueNote("L_PSTAT", tip);
    const bool up = open && !lost;
    if (up && !linkWasUp_) {
        awaitingData_ = true;
        linkUpSince_.start();
        noDataTimer_->start(noDataAfterMs);
    } else if (!up) {
        awaitingData_ = false;
        noDataTimer_->setInterval(noDataAfterMs);
        noDataTimer_->stop();
        noDataNote_->hide();
    }
    const bool wentDown = linkWasUp_ && !up;
    linkWasUp_ = up;
    updatePort();
    if (wentDown) emit linkWentDown();
    emit connectionChanged(up);
}

QString ConnectionControl::lostToolTip() const {
    QString tip = QStringLiteral("Связь потеряна в %1: %2.\n")
                      .arg(port_.lostAt().toString(QStringLiteral("HH:mm:ss")), port_.lossReason());
    if (port_.reopensByItself()) {
        const QString who = port_.deviceIdentity().describe();
        tip += QStringLiteral("Порт откроется сам, когда вернётся это же устройство (%1).").arg(who);
    } else {
        tip += QStringLiteral("Устройство без серийного номера не узнаётся при возвращении: на его месте "
                              "может оказаться другое. Чтобы подключиться снова, нажмите «Подключить» "
                              "(Ctrl+N).");
    }
    return tip;
}

void ConnectionControl::setReplaySource(const QString& path) {
    replaySource_ = path;
    updateStatus();
}

} // namespace korvel
