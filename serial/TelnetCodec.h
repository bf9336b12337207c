// The telnet side of a serial port reached over the network with the COM-PORT option: data
// bytes 0xFF are doubled, the far port's bit rate and line settings go as sub-negotiations,
// and what the server negotiates is answered (binary, suppress-go-ahead and COM-PORT are
// agreed to, everything else refused, each answered once).
#pragma once

#include "serial/SerialPort.h"

#include <QByteArray>

#include <array>
#include <cstdint>

namespace korvel {

class TelnetCodec {
  public:
    // What the client says first: it will do COM-PORT and binary, and asks the server for
    // binary and suppress-go-ahead.
    static QByteArray greeting();
    // The sub-negotiations that set the far port to these settings.
    static QByteArray lineSettings(const LineSettings& settings);
    // Data as it goes on the wire: every 0xFF doubled.
    static QByteArray escape(const char* data, qint64 size);

    // Takes bytes from the wire: appends the data bytes to `data` and the answers the
    // server's negotiation needs to `replies`. Keeps its state across calls, so a
    // sequence may be cut anywhere.
    void decode(const char* wire, qint64 size, QByteArray& data, QByteArray& replies);
    // A new connection: the negotiation starts afresh.
    void reset();

  private:
    enum class State : std::uint8_t { Data, Command, Option, Sub, SubCommand };
    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    qint64 subBytes_ = 0;
    // Whether an option was already answered, per direction (the server's WILL/WONT and DO/DONT).
    std::array<bool, 256> answeredWill_{};
    std::array<bool, 256> answeredDo_{};
};

} // namespace korvel
