// The serial ports of this computer, each with a number 1..99 that stays the
// same for the whole run.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace korvel {

struct FoundPort {
    QString path;        // device node, e.g. /dev/ttyUSB0
    QString description; // adapter description where known
};

struct PortInfo {
    int number = 0;
    QString path;
    QString description;
    QString caption; // "/dev/ttyUSB0 — CP2102 USB to UART", or the path alone
};

using PortEnumerator = std::function<QList<FoundPort>()>;

class PortRegistry {
  public:
    static constexpr int maxNumber = 99;

    // Extra paths (given on the command line) are numbered first, in the order
    // given, and always listed. Call Refresh to enumerate.
    explicit PortRegistry(QStringList extraPaths = {}, PortEnumerator enumerate = systemPorts);

    // Enumerates again. A path keeps its number for the whole run, also while it
    // is away; a new path takes the lowest number no path holds. When all are
    // taken, the number of an absent path is given up.
    void refresh();

    // The listed ports, in number order.
    const QList<PortInfo>& ports() const { return ports_; }
    // Device path of a listed port number; empty when none.
    QString pathOf(int number) const;
    // Number of a listed path; 0 when none.
    int numberOf(const QString& path) const;

    // Serial device nodes with hardware behind them (QSerialPortInfo).
    static QList<FoundPort> systemPorts();
    // The values of every "--port PATH" and "--port=PATH" in Args.
    static QStringList portArguments(const QStringList& Args);

  private:
    int takeNumber(const QString& path, const QStringList& present);

    QStringList extra_;
    PortEnumerator enumerate_;
    QMap<QString, int> numbers_; // every path seen this run
    QList<PortInfo> ports_;
};

} // namespace korvel
