#pragma once
// Connection control: the port list in the "COM порт" menu and the connection strip,
// connecting, stopping, the bit rate and the connection state fields.

#include "serial/CommDrv.h"
#include "serial/PortRegistry.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <span>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QTimer;
class QWidget;

namespace korvel {

class LoggerPage;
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
    ConnectionControl(const QStringList& extraPorts, PortEnumerator enumerate, LoggerPage& page,
                      ReceivePipeline& pipeline, QObject* parent = nullptr);

    // Where the port entries go: before `portsEnd` in `menu`; their shortcuts live on `shortcutHost`.
    void attachMenu(QMenu* menu, QAction* portsEnd, QWidget* shortcutHost);
    // The bit-rate entries, built once into `menu` at the current position.
    void addBitRateEntries(QMenu* menu);

    // Lists the ports again; the menu and the strip change only where the list
    // did, and the open port's entry stays even when the system stops listing it.
    void refreshPorts();
    // Refreshes the list every intervalMs from now on, so adapters come and go
    // without a click.
    void followSystemPorts(int intervalMs = portListIntervalMs);
    static constexpr int portListIntervalMs = 2000;
    void connectToPort(int portNumber);
    // Opens the chosen port again, whatever its device now is (the user's own
    // decision after a loss); nothing before the first choice.
    void reconnect();
    void stop();
    void updatePort();
    void updateSpeed(bool enable);
    void chooseBitRate(QAction* entry);
    // The state fields; connectionChanged follows. The one place that writes them.
    void updateStatus();
    // A saved log playing instead of a port (empty: none): while no port is open the
    // state field names it.
    void setReplaySource(const QString& path);

    // A port is chosen and open (also while its device is lost).
    bool isConnected() const { return port_.isConnected(); }
    // Open and its device there: tracker commands can go out.
    bool linkUp() const { return port_.isConnected() && !port_.linkLost(); }
    bool portChosen() const { return portChosen_; }
    // The device of the port the user chose last; empty before the first choice.
    QString chosenPortPath() const { return portChosen_ ? port_.portPath() : QString(); }
    CommPortDriver& port() { return port_; }
    const PortRegistry& ports() const { return registry_; }
    QList<QAction*> bitRateActions() const;
    // The port entries of the menu, in order; each carries its port number as data().
    const QList<QAction*>& portEntries() const { return portEntries_; }
    // How long an open port may stay silent before the state says "нет данных".
    static constexpr int noDataAfterMs = 5000;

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
    void addPortEntry(qsizetype index, const PortInfo& port);
    void showPortInfo(qsizetype index, const PortInfo& port);
    void removePortEntry(qsizetype index);
    QString lostToolTip() const;

    LoggerPage& page_;
    ReceivePipeline& pipeline_;
    PortRegistry registry_;
    QMenu* menu_ = nullptr;
    QAction* portsEnd_ = nullptr;
    QWidget* shortcutHost_ = nullptr;
    QActionGroup* portGroup_ = nullptr;
    QActionGroup* rateGroup_ = nullptr;
    QList<QAction*> portEntries_;
    QList<QWidget*> portButtons_;
    QList<PortInfo> shownPorts_; // what the entries and buttons show, in number order
    QTimer* portListTimer_ = nullptr;
    bool portChosen_ = false;
    QString replaySource_;
    // An open port that has not received a byte yet: after noDataAfterMs a small orange
    // "нет данных" beside "Ok" says so, until the first byte.
    bool linkWasUp_ = false;
    bool awaitingData_ = false;
    QElapsedTimer linkUpSince_;
    QTimer* noDataTimer_ = nullptr;
    QLabel* noDataNote_ = nullptr;
    void dataArrived();
    // Declared last: destroyed first, which closes an open port.
    CommPortDriver port_;
};

} // namespace korvel
