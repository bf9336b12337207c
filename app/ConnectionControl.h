#pragma once
// Connection control: the port list in the "COM порт" menu and the connection strip,
// connecting, stopping, the bit rate and the connection state fields.

#include "serial/CommDrv.h"
#include "serial/PortRegistry.h"

#include <QList>
#include <QObject>
#include <span>

class QAction;
class QActionGroup;
class QMenu;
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

    void refreshPorts();
    void connectToPort(int portNumber);
    void stop();
    void updatePort();
    void updateSpeed(bool enable);
    void chooseBitRate(QAction* entry);
    // The state fields; connectionChanged follows.
    void updateStatus();
    // A saved log playing instead of a port (empty: none): while no port is open the
    // state field names it.
    void setReplaySource(const QString& path);

    bool isConnected() const { return port_.isConnected(); }
    // The device of the port the user chose last; empty before the first choice.
    QString chosenPortPath() const { return portChosen_ ? port_.portPath() : QString(); }
    CommPortDriver& port() { return port_; }
    const PortRegistry& ports() const { return registry_; }
    QList<QAction*> bitRateActions() const;
    // The port entries of the menu, in order; each carries its port number as data().
    const QList<QAction*>& portEntries() const { return portEntries_; }

  signals:
    void connectionChanged(bool connected);
    // A port was chosen; it is about to be opened.
    void portChosen(int portNumber);

  private:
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
    QList<int> portButtonNumbers_;
    bool portChosen_ = false;
    QString replaySource_;
    // Declared last: destroyed first, which closes an open port.
    CommPortDriver port_;
};

} // namespace korvel
