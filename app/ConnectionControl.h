#pragma once
// Connection control: the port list in the "COM порт" menu and the connection strip, the
// bit rate entries and the "нет данных" note, bound to the port connection (PortConnection),
// which holds the logic and writes the state fields.

#include "connection/PortConnection.h"

#include <QList>
#include <QObject>
#include <span>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QWidget;

namespace korvel {

class LoggerPage;
class PortButtons;
class ReceivePipeline;

// The bit rates the menu offers, top to bottom, with their entry names.
struct BitRateEntry {
    const char* name;
    BaudRate rate;
};
std::span<const BitRateEntry> bitRateEntries();

class ConnectionControl : public QObject {
    Q_OBJECT
  public:
    // The menu entries, the port strip and the note follow `connection`, which outlives this.
    ConnectionControl(PortConnection& connection, LoggerPage& page, QObject* parent = nullptr);

    // Where the port entries go: before `portsEnd` in `menu`; their shortcuts live on `shortcutHost`.
    void attachMenu(QMenu* menu, QAction* portsEnd, QWidget* shortcutHost);
    // The bit-rate entries, built once into `menu` at the current position.
    void addBitRateEntries(QMenu* menu);

    // The connection the menu and the strip drive.
    PortConnection& portConnection() { return connection_; }

    // Lists the ports again; the menu and the strip change only where the list
    // did, and the open port's entry stays even when the system stops listing it.
    void refreshPorts() { connection_.refreshPorts(); }
    // Refreshes the list every intervalMs from now on, so adapters come and go
    // without a click.
    void followSystemPorts(int intervalMs = PortConnection::portListIntervalMs) {
        connection_.followSystemPorts(intervalMs);
    }
    void connectToPort(int portNumber) { connection_.connectToPort(portNumber); }
    // Opens the chosen port again, whatever its device now is (the user's own
    // decision after a loss); nothing before the first choice.
    void reconnect() { connection_.reconnect(); }
    void stop() { connection_.stop(); }
    // The state fields; connectionChanged follows.
    void updateStatus() { connection_.updateStatus(); }
    // A saved log playing instead of a port (empty: none): while no port is open the
    // state field names it.
    void setReplaySource(const QString& path) { connection_.setReplaySource(path); }

    // A port is chosen and open (also while its device is lost).
    bool isConnected() const { return connection_.isConnected(); }
    // Open and its device there: tracker commands can go out.
    bool linkUp() const { return connection_.linkUp(); }
    bool portChosen() const { return connection_.portChosen(); }
    // The device of the port the user chose last; empty before the first choice.
    QString chosenPortPath() const { return connection_.chosenPortPath(); }
    SerialPort& port() { return connection_.port(); }
    const PortRegistry& ports() const { return connection_.ports(); }
    QList<QAction*> bitRateActions() const;
    // The port entries of the menu, in order; each carries its port number as data().
    const QList<QAction*>& portEntries() const { return portEntries_; }

  signals:
    // linkUp: a port is open and its device is there.
    void connectionChanged(bool linkUp);
    // The link that was up is not: the device went away or the port was closed.
    void linkWentDown();
    // A port was chosen; it is about to be opened.
    void portRequested(int portNumber);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The strip's buttons: the open port's is dark, its number red while the device is lost.
    void updatePort();
    // The bit-rate entries other than the marked one: enabled only while no port is in use.
    void updateSpeed(bool enable);
    void chooseBitRate(QAction* entry);
    void showPorts();
    void addPortEntry(qsizetype index, const PortInfo& port);
    void showPortInfo(qsizetype index, const PortInfo& port);
    void removePortEntry(qsizetype index);

    LoggerPage& page_;
    QMenu* menu_ = nullptr;
    QAction* portsEnd_ = nullptr;
    QWidget* shortcutHost_ = nullptr;
    QActionGroup* portGroup_ = nullptr;
    QActionGroup* rateGroup_ = nullptr;
    QList<QAction*> portEntries_;
    PortButtons* portButtons_ = nullptr; // the strip's buttons and its "…" menu
    QList<QWidget*> portCells_;          // each port's cell in portButtons_, in number order
    QList<PortInfo> shownPorts_;         // what the entries and buttons show, in number order
    // Beside "Ok" while the open port is silent (PortConnection::isSilent).
    QLabel* noDataNote_ = nullptr;
    PortConnection& connection_;
};

} // namespace korvel
