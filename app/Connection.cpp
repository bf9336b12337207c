// Connection control: the port list in the menu and the connection strip,
// connecting, stopping, the bit rate and the connection state.

#include "decoder/Convert.h"
#include "app/MainForm.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace korvel {

namespace {

constexpr QRgb kPortGreen = 0xFFC0DCC0;

// Sets both text roles because a panel's colours must also reach the tool button inside it, which
// draws its number with ButtonText.
void paintPanel(QWidget* panel, QRgb background, QRgb text) {
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(background));
    pal.setColor(QPalette::WindowText, QColor::fromRgb(text));
    pal.setColor(QPalette::ButtonText, QColor::fromRgb(text));
    panel->setPalette(pal);
}

} // namespace

// Rebuilds the menu entries and strip buttons from nothing after asking the registry for the
// current ports. Both lists are emptied along with the widgets they point to, so no stale pointer
// is left for updatePort to paint.
void MainWindow::refreshPorts() {
    registry_.refresh();
    for (QAction* entry : std::as_const(portEntries_))
        delete entry;
    portEntries_.clear();
    for (QWidget* panel : std::as_const(portButtons_))
        delete panel;
    portButtons_.clear();
    // The entries are children of this group, so they are deleted before it; the other way round,
    // the loop above would delete them a second time.
    delete portGroup_;
    portGroup_ = new QActionGroup(this);
    // ExclusiveOptional allows at most one checked entry but also none, which suits a list where
    // no port need be open.
    portGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);

    QWidget* strip = page_->find("PanelCOM");
    auto* stripLayout = static_cast<QBoxLayout*>(strip->layout());
    for (const PortInfo& port : registry_.ports()) {
        QString caption = port.caption;
        // A single & in menu text marks the mnemonic letter, so it is doubled to appear as itself.
        // The change is made to a copy, and the tooltip below uses the original caption.
        auto* entry = new QAction(caption.replace(u'&', QStringLiteral("&&")), portGroup_);
        entry->setCheckable(true);
        entry->setProperty("Tag", port.number);
        // Only one-digit numbers have a matching key: port 9 gets Ctrl+9, port 10 gets no
        // shortcut.
        if (port.number <= 9)
            entry->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(port.number)));
        entry->setShortcutContext(Qt::ApplicationShortcut);
        deviceItem->insertAction(portsEnd_, entry);
        addAction(entry); // the shortcut works while the menu is closed
        connect(entry, &QAction::triggered, this, [this, n = port.number] { connectToPort(n); });
        portEntries_.append(entry);

        auto* panel = new Panel(strip);
        panel->setProperty("Tag", port.number);
        panel->setFixedWidth(28);
        QFont bold = panel->font();
        bold.setBold(true);
        panel->setFont(bold);
        paintPanel(panel, kPortGreen, 0xFF000000);
        auto* bar = new QWidget(panel);
        bar->setProperty("Tag", -1);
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
        // The 4-pixel bar and the 24-pixel button together fill the panel's fixed width of 28.
        button->setGeometry(4, 0, 24, 24);
        connect(button, &QToolButton::clicked, this, [this, n = port.number] { connectToPort(n); });
        stripLayout->insertWidget(stripLayout->count() - 1, panel); // left of the Stop button
        portButtons_.append(panel);
    }
    // After a refresh every button shows the idle colours until the next connect or stop.
}

// Byte count and statistics are cleared only on a change of port, so connecting again to the same
// one goes on counting. The comparison has to come before setPort, which replaces the old number.
void MainWindow::connectToPort(int portNumber) {
    if (portNumber != port_.port()) {
        decoder_.setReceivedByteCount(0);
        statClear();
    }
    // The old connection is closed before the number changes, and the colours are updated only
    // after connectPort, because updatePort asks whether the port is connected.
    port_.disconnectPort();
    port_.setPort(quint8(portNumber & 0xFF));
    updateSpeed(false);
    port_.connectPort();
    updatePort();
    setV("L_PNUM", QStringLiteral("COM%1").arg(port_.port()), clBlack);
    page_->find("L_PNUM")->setToolTip(port_.portPath());
    setV("LL_PIN", formatByteCount(decoder_.receivedByteCount()), clGray);
    updateStatus();
}

// The port is closed first, so that updatePort finds no connection and gives the buttons their
// idle colours.
void MainWindow::stopConnection() {
    port_.disconnectPort();
    setV("L_PNUM", QStringLiteral("-"), clBlack);
    page_->find("L_PNUM")->setToolTip(QString());
    updateSpeed(true);
    updateStatus();
    updatePort();
}

void MainWindow::updatePort() {
    // 0 stands for no open port. With port 3 open, the panel tagged 3 gets swapped colours and the
    // others the idle ones.
    const int connected = port_.isConnected() ? port_.port() : 0;
    for (QWidget* panel : std::as_const(portButtons_)) {
        const bool mine = panel->property("Tag").toInt() == connected;
        paintPanel(panel, mine ? 0xFF000000 : kPortGreen, mine ? kPortGreen : 0xFF000000);
    }
}

// The checked rate is left alone, so the rate in use stays enabled while the others are locked.
void MainWindow::updateSpeed(bool enable) {
    for (QAction* rate : rateGroup_->actions())
        if (!rate->isChecked())
            rate->setEnabled(enable);
}

void MainWindow::chooseBitRate(QAction* entry) {
    // The order must match that of the actions in rateGroup_, since the entry's position picks the
    // rate: index 1 gives 38400.
    static constexpr BaudRate rates[] = {BaudRate::Bps115200, BaudRate::Bps38400, BaudRate::Bps19200, BaudRate::Bps9600, BaudRate::Bps4800};
    const int index = int(rateGroup_->actions().indexOf(entry));
    if (index < 0 || port_.portSpeed() == rates[index])
        return;
    entry->setChecked(true);
    port_.setPortSpeed(rates[index]);
}

} // namespace korvel
