// The serial ports of this computer, each with a number 1..99 that stays the
// same for the whole run.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

struct TFoundPort {
    QString Path;        // device node, e.g. /dev/ttyUSB0
    QString Description; // adapter description where known
};

struct TPortInfo {
    int Number = 0;
    QString Path;
    QString Description;
    QString Caption; // "/dev/ttyUSB0 — CP2102 USB to UART", or the path alone
};

using TPortEnumerator = std::function<QList<TFoundPort>()>;

class TPortRegistry {
  public:
    static constexpr int MaxNumber = 99;

    // Extra paths (given on the command line) are numbered first, in the order
    // given, and always listed. Call Refresh to enumerate.
    explicit TPortRegistry(QStringList ExtraPaths = {}, TPortEnumerator Enumerate = SystemPorts);

    // Enumerates again. A path keeps its number for the whole run, also while it
    // is away; a new path takes the lowest number no path holds. When all are
    // taken, the number of an absent path is given up.
    void Refresh();

    // The listed ports, in number order.
    const QList<TPortInfo>& Ports() const { return FPorts; }
    // Device path of a listed port number; empty when none.
    QString PathOf(int Number) const;
    // Number of a listed path; 0 when none.
    int NumberOf(const QString& Path) const;

    // Serial device nodes with hardware behind them (QSerialPortInfo).
    static QList<TFoundPort> SystemPorts();
    // The values of every "--port PATH" and "--port=PATH" in Args.
    static QStringList PortArguments(const QStringList& Args);

  private:
    int TakeNumber(const QString& Path, const QStringList& Present);

    QStringList FExtra;
    TPortEnumerator FEnumerate;
    QMap<QString, int> FNumbers; // every path seen this run
    QList<TPortInfo> FPorts;
};
