#pragma once
// The commands' way to a serial port: one sendString() per command, and a failure named the
// way the technician understands it.

#include "commands/TrackerCommands.h"

namespace korvel {

class SerialPort;

class PortCommandWriter : public CommandPort {
  public:
    explicit PortCommandWriter(SerialPort& port) : port_(port) {}
    bool write(const QByteArray& bytes, QString* error) override;

  private:
    SerialPort& port_;
};

} // namespace korvel
