#pragma once
// The port connection without widgets: the computer's ports numbered for the run (the ones
// given on the command line first), opening the port chosen by its number, the link lost and
// back (an adapter with a serial number is reopened when it returns; a network port connects
// again by itself, and a tracker there that reports another unit ID starts a fresh page), the silence of a
// port that sends nothing, and the state fields "L_PNUM" and "L_PSTAT" written through the page's model. What
// the port receives goes into the receive path, one line per call, stamped with the wall clock. The window's
// menu and port strip (ConnectionControl) drive it, and so can a tool without a window.

#include "serial/PortRegistry.h"
#include "serial/SerialPort.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

namespace korvel {

class ReceivePipeline;

class PortConnection : public QObject {
    Q_OBJECT
  public:
    // extraPorts: device paths given on the command line, numbered first and always listed;
    // enumerate: the system's ports. The port reads lines (up to LF) at 115200 bit/s until
    // port().setPortSpeed() says otherwise.
    PortConnection(const QStringList& extraPorts, PortEnumerator enumerate, ReceivePipeline& pipeline,
                   QObject* parent = nullptr);
    ~PortConnection() override;

    // Lists the ports again (portsChanged when the list changed); the open port stays listed
    // even when the system stops listing it.
    void refreshPorts();
    // Refreshes the list every intervalMs from now on, so adapters come and go by themselves.
    void followSystemPorts(int intervalMs = portListIntervalMs);
    static constexpr int portListIntervalMs = 2000;
    const PortRegistry& ports() const { return registry_; }

    // Opens the listed port with this number (portRequested first). Another port than the
    // last one starts afresh: the byte count from zero and the display reset. A failed open
    // leaves the port chosen, with the reason in the state field's tooltip.
    void connectToPort(int portNumber);
    // Opens the chosen port again, whatever its device now is (the user's own decision after
    // a loss); nothing before the first choice.
    void reconnect();
    // Closes the port; stopped follows.
    void stop();
    // Writes the state field "L_PSTAT" and its tooltip from the port's state; connectionChanged
    // follows (and linkWentDown first when the link that was up is not).
    void updateStatus();
    // A saved log playing instead of a port (empty: none): while no port is open the state
    // field names it.
    void setReplaySource(const QString& path);

    // A port is chosen and open (also while its device is lost).
    bool isConnected() const { return port_.isConnected(); }
    // Open and its device there: tracker commands can go out.
    bool linkUp() const { return port_.isConnected() && !port_.linkLost(); }
    bool portChosen() const { return portChosen_; }
    // The device of the port chosen last; empty before the first choice.
    QString chosenPortPath() const { return portChosen_ ? port_.portPath() : QString(); }
    SerialPort& port() { return port_; }
    const SerialPort& port() const { return port_; }

    // Silence: a port whose link came up and that has not received a byte for noDataAfterMs()
    // (bytes without a line end count as data). Checked again every silenceRecheckMs while silent.
    bool isSilent() const { return silent_; }
    // While no byte has come since the link came up: how long that is; else 0.
    qint64 silentForMs() const;
    static constexpr int defaultNoDataAfterMs = 5000;
    static constexpr int silenceRecheckMs = 1000;
    int noDataAfterMs() const { return noDataAfterMs_; }
    // Takes effect the next time a port is opened or the link comes up.
    void setNoDataAfterMs(int ms) { noDataAfterMs_ = ms; }

  signals:
    // linkUp: a port is open and its device is there.
    void connectionChanged(bool linkUp);
    // The link that was up is not: the device went away or the port was closed.
    void linkWentDown();
    // A port was chosen; it is about to be opened.
    void portRequested(int portNumber);
    // The port chosen is another than the last one: another tracker may be at its end, and
    // what the last one sent is not this one's. Told after the display reset, before the open.
    void anotherPortChosen(int portNumber);
    // The port was closed by stop(): none is in use until the next choice.
    void stopped();
    // The list of ports (ports()) changed.
    void portsChanged();
    // The tooltip of a state field ("L_PNUM", "L_PSTAT") as plain text (empty: none), told
    // whenever the connection writes the field or the port's device moves.
    void fieldToolTipChanged(const QString& field, const QString& text);
    // The port became silent (true), or a byte came or the link went (false).
    void silenceChanged(bool silent);

  private:
    void receive(const char* data, int size);
    void dataArrived();
    void setSilent(bool silent);
    QString lostToolTip() const;
    // The field's note in the page's model (its tooltip), announced.
    void setFieldNote(const QString& field, const QString& text);

    ReceivePipeline& pipeline_;
    PortRegistry registry_;
    QList<PortInfo> listed_; // the list as portsChanged last announced it
    QTimer* portListTimer_ = nullptr;
    bool portChosen_ = false;
    QString replaySource_;
    bool linkWasUp_ = false;
    bool freshOpen_ = false;    // connectToPort opened the port (also one that was up already)
    bool awaitingData_ = false; // the link is up and no byte has come yet
    bool silent_ = false;
    int noDataAfterMs_ = defaultNoDataAfterMs;
    QElapsedTimer linkUpSince_;
    // A network port back after a loss: the unit ID shown before it, and whether the
    // tracker now there has yet to report its own.
    QString unitBeforeLoss_;
    bool checkingUnit_ = false;
    QTimer* silenceTimer_ = nullptr;
    // Declared last: destroyed first, which closes an open port.
    SerialPort port_;
};

} // namespace korvel
