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

// A coloured cell: the fixed light surface's shades, but its own background and text, and
// a flat button on it takes the same face so that its text stays readable when raised.
void paintPanel(QWidget* panel, Rgb background, Rgb text) {
    setFixedSurface(panel, background);
    QPalette pal = panel->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText})
            pal.setColor(group, role, QColor::fromRgb(text));
    }
    const QPalette face{QColor::fromRgb(background)};
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::Button, QPalette::Light, QPalette::Midlight, QPalette::Mid,
                                         QPalette::Dark, QPalette::Shadow})
            pal.setColor(group, role, face.color(group, role));
    }
    panel->setPalette(pal);
}

// "нет данных": a warning, darker than pure orange so that it reads on the light grey.
constexpr Rgb kNoDataOrange = 0xFFD06000;

// addBitRateEntries creates the actions in this order and chooseBitRate goes back from an action's
// position to the rate, so the order of the rows ties the two together.
constexpr BitRateEntry kBitRates[] = {{"br1", BaudRate::Bps115200},
                                      {"br2", BaudRate::Bps38400},
                                      {"br3", BaudRate::Bps19200},
                                      {"br4", BaudRate::Bps9600},
                                      {"br5", BaudRate::Bps4800}};

// One cell of the strip: a 4 px white bar, then a 24 px flat button; cells stand side by side.
constexpr int kCellWidth = 28;

QToolButton* makeCell(QWidget* parent, const QString& name, const QString& text) {
    auto* panel = new Panel(parent);
    panel->setFixedSize(kCellWidth, 24);
    QFont bold = panel->font();
    bold.setBold(true);
    panel->setFont(bold);
    paintPanel(panel, kThemeGreen, 0xFF000000);
    auto* bar = new QWidget(panel);
    bar->setGeometry(0, 0, 4, 24);
    setFixedSurface(bar, kWhite);
    auto* button = new QToolButton(panel);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setText(text);
    button->setGeometry(4, 0, 24, 24);
    return button;
}

} // namespace

// The port buttons of the connection strip, in number order, one cell each. When the strip
// has no room for all, the last cell that fits is a "…" button whose menu lists the ports
// that did not get one. The strip's layout gives this widget what the caption and the Stop
// button leave, so nothing is covered and every port stays within reach.
class PortButtons : public QWidget, public TabOrdered {
  public:
    explicit PortButtons(QWidget* parent) : QWidget(parent) {
        setObjectName("PortButtons");
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        more_ = makeCell(this, QStringLiteral("PortMore"), QStringLiteral("…"));
        more_->setToolTip(QStringLiteral("Другие порты"));
        more_->setAccessibleName(QStringLiteral("Другие порты"));
        menu_ = new QMenu(more_);
        menu_->setObjectName("PortMoreMenu");
        menu_->setToolTipsVisible(true);
        // Opened below the button on a click (a button's own menu would add an arrow to "…").
        connect(more_, &QToolButton::clicked, menu_,
                [this] { menu_->popup(more_->mapToGlobal(QPoint(0, more_->height()))); });
        more_->parentWidget()->hide();
    }
    void insert(qsizetype index, QWidget* cell, QAction* entry) {
        cells_.insert(index, cell);
        entries_.insert(index, entry);
        changed();
    }
    void remove(qsizetype index) {
        delete cells_.takeAt(index);
        entries_.removeAt(index);
        changed();
    }
    // The cell of the "…" button.
    QWidget* moreCell() const { return more_->parentWidget(); }
    // Called after the cells were placed again.
    void setPlacedHook(std::function<void()> hook) { placed_ = std::move(hook); }

    // Tab reaches the cells in number order, "…" last.
    QList<QWidget*> tabOrder() const override { return cells_ + QList<QWidget*>{moreCell()}; }

    QSize sizeHint() const override { return {int(cells_.size()) * kCellWidth, 24}; }
    QSize minimumSizeHint() const override { return {cells_.isEmpty() ? 0 : kCellWidth, 24}; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

  private:
    void changed() {
        updateGeometry();
        place();
    }
    void place() {
        const qsizetype count = cells_.size();
        const qsizetype fit = width() / kCellWidth;
        const qsizetype shown = count <= fit ? count : std::max<qsizetype>(0, fit - 1);
        for (qsizetype i = 0; i < count; ++i) {
            cells_[i]->move(int(i) * kCellWidth, 0);
            cells_[i]->setVisible(i < shown);
        }
        menu_->clear();
        for (qsizetype i = shown; i < count; ++i)
            menu_->addAction(entries_[i]);
        moreCell()->move(int(shown) * kCellWidth, 0);
        moreCell()->setVisible(shown < count);
        if (placed_) placed_();
    }

    QList<QWidget*> cells_;
    QList<QAction*> entries_;
    QToolButton* more_ = nullptr;
    QMenu* menu_ = nullptr;
    std::function<void()> placed_;
};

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

    // The port buttons sit between the caption and the Stop button. The caption keeps room
    // for its short form ("COM"); the buttons get the rest.
    QWidget* strip = page_.find("PanelCOM");
    portButtons_ = new PortButtons(strip);
    portButtons_->setPlacedHook([this] { updatePort(); });
    auto* stripLayout = static_cast<QBoxLayout*>(strip->layout());
    stripLayout->insertWidget(stripLayout->count() - 1, portButtons_);
    if (auto* caption = qobject_cast<QLabel*>(page_.find("Panel289")))
        caption->setMinimumWidth(caption->fontMetrics().horizontalAdvance(QStringLiteral("COM")) +
                                 2 * std::max(0, caption->indent()));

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

// The text is renewed before the event is passed on, so the label's own tooltip handling shows the
// new value. The event is not swallowed here.
bool ConnectionControl::eventFilter(QObject* watched, QEvent* event) {
    // The silence counts on while the note is shown: its tooltip says how long at the time asked.
    if (watched == noDataNote_ && event->type() == QEvent::ToolTip)
        noDataNote_->setToolTip(
            QStringLiteral("Порт открыт; от трекера нет данных %1 с — проверьте кабель и скорость")
                .arg(connection_.silentForMs() / 1000));
    return QObject::eventFilter(watched, event);
}

// Call this before the first ports are shown: addPortEntry places an entry in the menu and on the
// shortcut host only when it creates it, and entries made earlier are not added afterwards.
void ConnectionControl::attachMenu(QMenu* menu, QAction* portsEnd, QWidget* shortcutHost) {
    menu_ = menu;
    portsEnd_ = portsEnd;
    shortcutHost_ = shortcutHost;
    menu_->setToolTipsVisible(true); // an entry's tooltip is its full device path
}

// Creates rateGroup_, so it has to run before bitRateActions, which uses the group without a
// check. The entry that matches the port's present speed starts out checked.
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

// Brings the shown entries in line with the registry by changing only what differs, so a port that
// stays keeps its widgets and check mark. shownPorts_ is kept in rising number order. With 1, 3, 5
// shown and 3, 4 now present, 5 and then 1 are removed, 3 stays at index 0, and 4 is added at
// index 1.
void ConnectionControl::showPorts() {
    const QList<PortInfo>& now = connection_.ports().ports();
    if (now == shownPorts_) return;
    auto listed = [](const QList<PortInfo>& list, int number) {
        return std::any_of(list.cbegin(), list.cend(),
                           [number](const PortInfo& p) { return p.number == number; });
    };
    // Going from the end means a removal does not shift the positions still to be visited.
    for (qsizetype i = shownPorts_.size(); i-- > 0;)
        if (!listed(now, shownPorts_[i].number)) removePortEntry(i);
    for (const PortInfo& port : now) {
        qsizetype i = 0;
        // Stops at the port's own position or, for a new port, at the place where it keeps the
        // list sorted.
        while (i < shownPorts_.size() && shownPorts_[i].number < port.number)
            ++i;
        if (i < shownPorts_.size() && shownPorts_[i].number == port.number) {
            if (shownPorts_[i] != port) showPortInfo(i, port); // e.g. back at another node
        } else {
            addPortEntry(i, port);
        }
    }
    // New buttons are made in idle colours, so the open port's button has to be painted again.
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

    QToolButton* button =
        makeCell(portButtons_, QStringLiteral("PortButton%1").arg(port.number), QString::number(port.number));
    button->setAccessibleName(QStringLiteral("Порт COM%1").arg(port.number)); // not a bare digit
    connect(button, &QToolButton::clicked, this, [this, n = port.number] { connectToPort(n); });
    portEntries_.insert(index, entry);
    portCells_.insert(index, button->parentWidget());
    shownPorts_.insert(index, port);
    portButtons_->insert(index, button->parentWidget(), entry);
    showPortInfo(index, port);
}

void ConnectionControl::showPortInfo(qsizetype index, const PortInfo& port) {
    QString caption = port.caption;
    portEntries_[index]->setText(caption.replace(u'&', QStringLiteral("&&")));
    portEntries_[index]->setToolTip(plainToolTip(port.path));
    QString tip = QStringLiteral("Порт COM%1\n%2").arg(port.number).arg(port.path);
    if (!port.description.isEmpty()) tip += QStringLiteral(" — ") + port.description;
    auto* button = portCells_[index]->findChild<QToolButton*>();
    button->setToolTip(plainToolTip(tip));
    button->setAccessibleDescription(tip);
    shownPorts_[index] = port;
}

void ConnectionControl::removePortEntry(qsizetype index) {
    portCells_.removeAt(index);
    shownPorts_.removeAt(index);
    portButtons_->remove(index); // the cell goes with it
    delete portEntries_.takeAt(index);
}

void ConnectionControl::updatePort() {
    const int connected = connection_.port().isConnected() ? connection_.port().port() : 0;
    // The open port's button is dark; its number turns red while the device is lost. A port
    // in the "…" menu makes the "…" dark.
    const Rgb mineText = connection_.port().linkLost() ? kRed : kThemeGreen;
    bool mineInMenu = false;
    for (qsizetype i = 0; i < portCells_.size(); ++i) {
        const bool mine = shownPorts_[i].number == connected;
        paintPanel(portCells_[i], mine ? 0xFF000000 : kThemeGreen, mine ? mineText : 0xFF000000);
        mineInMenu = mineInMenu || (mine && portCells_[i]->isHidden());
    }
    paintPanel(portButtons_->moreCell(), mineInMenu ? 0xFF000000 : kThemeGreen,
               mineInMenu ? mineText : 0xFF000000);
}

// Does nothing until the rate entries exist. The checked rate is skipped, so it stays enabled
// while a port is in use.
void ConnectionControl::updateSpeed(bool enable) {
    if (!rateGroup_) return;
    for (QAction* rate : rateGroup_->actions())
        if (!rate->isChecked()) rate->setEnabled(enable);
}

void ConnectionControl::chooseBitRate(QAction* entry) {
    // indexOf gives -1 for an action outside the group, which is turned away before the table is
    // read. Otherwise the position is the row: the third entry, index 2, sets 19200. Choosing the
    // rate already in use ends here without a call to the port.
    const qsizetype index = rateGroup_->actions().indexOf(entry);
    if (index < 0 || connection_.port().portSpeed() == kBitRates[index].rate) return;
    entry->setChecked(true);
    connection_.port().setPortSpeed(kBitRates[index].rate);
}

} // namespace korvel
