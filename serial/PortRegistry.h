// The serial ports of this computer, each with a number 1..99 that stays the
// same for the whole run.
#pragma once

#include "serial/DeviceIdentity.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace korvel {

struct PortInfo {
    int number = 0;
    QString path;
    QString description;
    QString caption; // "COM3  ttyUSB0 — CP2102 USB to UART", or "COM3  ttyUSB0"
    DeviceIdentity identity = {};
    bool operator==(const PortInfo&) const = default;
};

// The menu caption of a port: its COM name, two spaces, the node's own name,
// then " — " and the description when there is one.
QString portCaption(int number, const QString& path, const QString& description);

class PortRegistry {
  public:
    static constexpr int maxNumber = 99;

    // Extra paths (given on the command line) are numbered first, in the order
    // given, and always listed. Call Refresh to enumerate.
    explicit PortRegistry(QStringList extraPaths = {}, PortEnumerator enumerate = systemPorts);

    // Enumerates again. A device keeps its number for the whole run, also while
    // it is away: an adapter with a serial number by its identity (so it keeps
    // it at another node), any other by its path. A new one takes the lowest
    // number none holds. When all are taken, the number of an absent one is
    // given up.
    void refresh();
    // A number that stays listed, as last seen, even when the system stops
    // listing it (the open port); 0 for none.
    void keep(int number) { kept_ = number; }
    const PortEnumerator& enumerator() const { return enumerate_; }

    // The listed ports, in number order.
    const QList<PortInfo>& ports() const { return ports_; }
    // Device path of a listed port number; empty when none.
    QString pathOf(int number) const;
    // Number of a listed path; 0 when none.
    int numberOf(const QString& path) const;

    // Serial device nodes with hardware behind them (QSerialPortInfo), with
    // their USB identity and /dev/serial/by-id link where there is one. The
    // last answer is reused while the device nodes stay as they were.
    static QList<FoundPort> systemPorts();
    // The same, enumerated afresh.
    static QList<FoundPort> enumerateSystemPorts();
    // The values of every "--port PATH" and "--port=PATH" in Args.
    static QStringList portArguments(const QStringList& Args);

  private:
    int takeNumber(const QString& key, const QStringList& present);

    QStringList extra_;
    PortEnumerator enumerate_;
    QMap<QString, int> numbers_; // every device seen this run, by its key
    QList<PortInfo> ports_;
    int kept_ = 0;
};

} // namespace korvel
