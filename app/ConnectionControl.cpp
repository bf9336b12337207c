// Connection control: the port list in the menu and the connection strip, the bit rate
// entries and the "нет данных" note, following the port connection.

#include "app/ConnectionControl.h"

#include "core/Colors.h"
#include "display/LoggerPage.h"
#include "display/Widgets.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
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

ConnectionControl::ConnectionControl(PortConnection& connection, LoggerPage& page, QObject* parent)
    : QObject(parent), page_(page), connection_(connection) {
    portGroup_ = new QActionGroup(this);
    portGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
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

    // The widgets follow the connection first; the window hears of it after.
    connect(&connection_, &PortConnection::silenceChanged, noDataNote_, &QWidget::setVisible);
    connect(&connection_, &PortConnection::portsChanged, this, &ConnectionControl::showPorts);
    connect(&connection_, &PortConnection::portRequested, this, [this] { updateSpeed(false); });
    connect(&connection_, &PortConnection::stopped, this, [this] { updateSpeed(true); });
    connect(&connection_, &PortConnection::connectionChanged, this, &ConnectionControl::updatePort);
    connect(&connection_, &PortConnection::portRequested, this, &ConnectionControl::portRequested);
    connect(&connection_, &PortConnection::linkWentDown, this, &ConnectionControl::linkWentDown);
    connect(&connection_, &PortConnection::connectionChanged, this, &ConnectionControl::connectionChanged);
}

bool ConnectionControl::eventFilter(QObject* watched, QEvent* event) {
    // The silence counts on while the note is shown: its tooltip says how long at the time asked.
    if (watched == noDataNote_ && event->type() == QEvent::ToolTip)
        noDataNote_->setToolTip(
            QStringLiteral("Порт открыт; от трекера нет данных %1 с — проверьте кабель и скорость")
                .arg(connection_.silentForMs() / 1000));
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
        rate->setChecked(e.rate == connection_.port().portSpeed());
        menu->addAction(rate);
        connect(rate, &QAction::triggered, this, [this, rate] { chooseBitRate(rate); });
    }
}

QList<QAction*> ConnectionControl::bitRateActions() const {
    return rateGroup_->actions();
}

void ConnectionControl::showPorts() {
    const QList<PortInfo>& now = connection_.ports().ports();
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
    button->setAccessibleName(QStringLiteral("Порт COM%1").arg(port.number)); // not a bare digit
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
    auto* button = portButtons_[index]->findChild<QToolButton*>();
    button->setToolTip(plainToolTip(tip));
    button->setAccessibleDescription(tip);
    shownPorts_[index] = port;
}

void ConnectionControl::removePortEntry(qsizetype index) {
    delete portEntries_.takeAt(index);
    delete portButtons_.takeAt(index);
    shownPorts_.removeAt(index);
}

void ConnectionControl::updatePort() {
    const int connected = connection_.port().isConnected() ? connection_.port().port() : 0;
    // The open port's button is dark; its number turns red while the device is lost.
    const Rgb mineText = connection_.port().linkLost() ? kRed : kThemeGreen;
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
    if (index < 0 || connection_.port().portSpeed() == kBitRates[index].rate) return;
    entry->setChecked(true);
    connection_.port().setPortSpeed(kBitRates[index].rate);
}

} // namespace korvel
