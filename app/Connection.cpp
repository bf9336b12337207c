// Connection control: the port list in the menu and the connection strip,
// connecting, stopping, the bit rate and the connection state.

#include "Convert.h"
#include "MainForm.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace korvel {

namespace {

constexpr QRgb kPortGreen = 0xFFC0DCC0;

void PaintPanel(QWidget* panel, QRgb background, QRgb text) {
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(background));
    pal.setColor(QPalette::WindowText, QColor::fromRgb(text));
    pal.setColor(QPalette::ButtonText, QColor::fromRgb(text));
    panel->setPalette(pal);
}

} // namespace

void TForm1::FindActionExecute() {
    registry_.Refresh();
    for (QAction* entry : std::as_const(portEntries_))
        delete entry;
    portEntries_.clear();
    for (QWidget* panel : std::as_const(portButtons_))
        delete panel;
    portButtons_.clear();
    delete portGroup_;
    portGroup_ = new QActionGroup(this);
    portGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);

    QWidget* strip = page_->Find("PanelCOM");
    auto* stripLayout = static_cast<QBoxLayout*>(strip->layout());
    for (const TPortInfo& port : registry_.Ports()) {
        QString caption = port.Caption;
        auto* entry = new QAction(caption.replace(u'&', QStringLiteral("&&")), portGroup_);
        entry->setCheckable(true);
        entry->setProperty("Tag", port.Number);
        if (port.Number <= 9)
            entry->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(port.Number)));
        entry->setShortcutContext(Qt::ApplicationShortcut);
        DeviceItem->insertAction(portsEnd_, entry);
        addAction(entry); // the shortcut works while the menu is closed
        connect(entry, &QAction::triggered, this, [this, n = port.Number] { StartExecute(n); });
        portEntries_.append(entry);

        auto* panel = new TPanel(strip);
        panel->setProperty("Tag", port.Number);
        panel->setFixedWidth(28);
        QFont bold = panel->font();
        bold.setBold(true);
        panel->setFont(bold);
        PaintPanel(panel, kPortGreen, 0xFF000000);
        auto* bar = new QWidget(panel);
        bar->setProperty("Tag", -1);
        bar->setGeometry(0, 0, 4, 24);
        bar->setAutoFillBackground(true);
        QPalette white = bar->palette();
        white.setColor(QPalette::Window, Qt::white);
        bar->setPalette(white);
        auto* button = new QToolButton(panel);
        button->setObjectName(QStringLiteral("PortButton%1").arg(port.Number));
        button->setAutoRaise(true);
        button->setText(QString::number(port.Number));
        button->setToolTip(QStringLiteral("Порт COM%1\n%2").arg(port.Number).arg(port.Caption));
        button->setGeometry(4, 0, 24, 24);
        connect(button, &QToolButton::clicked, this, [this, n = port.Number] { StartExecute(n); });
        stripLayout->insertWidget(stripLayout->count() - 1, panel); // left of the Stop button
        portButtons_.append(panel);
    }
    // After a refresh every button shows the idle colours until the next connect or stop.
}

void TForm1::StartExecute(int portNumber) {
    if (portNumber != Q.Port()) {
        decoder_.SetReceivedByteCount(0);
        StatClearExecute();
    }
    Q.Disconnect();
    Q.SetPort(quint8(portNumber & 0xFF));
    UpdateSpeed(false);
    Q.Connect();
    UpdatePort();
    SetV("L_PNUM", QStringLiteral("COM%1").arg(Q.Port()), clBlack);
    page_->Find("L_PNUM")->setToolTip(Q.PortPath());
    SetV("LL_PIN", FormatByteCount(decoder_.ReceivedByteCount()), clGray);
    UpdateStatus();
}

void TForm1::StopActionExecute() {
    Q.Disconnect();
    SetV("L_PNUM", QStringLiteral("-"), clBlack);
    page_->Find("L_PNUM")->setToolTip(QString());
    UpdateSpeed(true);
    UpdateStatus();
    UpdatePort();
}

void TForm1::UpdatePort() {
    const int connected = Q.Connected() ? Q.Port() : 0;
    for (QWidget* panel : std::as_const(portButtons_)) {
        const bool mine = panel->property("Tag").toInt() == connected;
        PaintPanel(panel, mine ? 0xFF000000 : kPortGreen, mine ? kPortGreen : 0xFF000000);
    }
}

void TForm1::UpdateSpeed(bool enable) {
    for (QAction* rate : rateGroup_->actions())
        if (!rate->isChecked())
            rate->setEnabled(enable);
}

void TForm1::brClick(QAction* entry) {
    static constexpr TPortBaudRate rates[] = {br115200, br38400, br19200, br9600, br4800};
    const int index = int(rateGroup_->actions().indexOf(entry));
    if (index < 0 || Q.PortSpeed() == rates[index])
        return;
    entry->setChecked(true);
    Q.SetPortSpeed(rates[index]);
}

} // namespace korvel
