#pragma once
// The commands' way to a serial port: each command one queued write, which goes whole or not
// at all, and a failure named the way the technician understands it.

#include "commands/TrackerCommands.h"

#include <QHash>
#include <QMetaObject>

namespace korvel {

class SerialPort;
enum class WriteStage;

class PortCommandWriter : public CommandPort {
  public:
    explicit PortCommandWriter(SerialPort& port);
    ~PortCommandWriter() override;
    PortCommandWriter(const PortCommandWriter&) = delete;
    PortCommandWriter& operator=(const PortCommandWriter&) = delete;

    Stage write(const QByteArray& bytes, QString* error, Report report) override;

  private:
    void moved(quint64 id, WriteStage stage, int error);
    QString reason(int error) const;

    SerialPort& port_;
    QMetaObject::Connection progress_;
    QHash<quint64, Report> reports_; // writes on their way
};

} // namespace korvel
