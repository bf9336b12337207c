#include "serial/TelnetCodec.h"

namespace korvel {

namespace {

constexpr char kIac = char(255);
constexpr std::uint8_t kSe = 240, kSb = 250, kWill = 251, kWont = 252, kDo = 253, kDont = 254;
constexpr std::uint8_t kIacByte = 255;
constexpr std::uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;
// COM-PORT commands from the client.
constexpr std::uint8_t kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4, kSetControl = 5;
// A sub-negotiation longer than this is not the server's: it is cut off and read on as data.
constexpr qint64 kMaxSubBytes = 4096;

void command(QByteArray& out, std::uint8_t verb, std::uint8_t option) {
    out.append(kIac);
    out.append(char(verb));
    out.append(char(option));
}

// One COM-PORT sub-negotiation; its value bytes 0xFF doubled like data.
void comPort(QByteArray& out, std::uint8_t what, const QByteArray& value) {
    out.append(kIac);
    out.append(char(kSb));
    out.append(char(kComPort));
    out.append(char(what));
    out.append(TelnetCodec::escape(value.constData(), value.size()));
    out.append(kIac);
    out.append(char(kSe));
}

std::uint8_t parityCode(Parity parity) {
    switch (parity) {
    case Parity::Odd:
        return 2;
    case Parity::Even:
        return 3;
    case Parity::Mark:
        return 4;
    case Parity::Space:
        return 5;
    default:
        return 1;
    }
}

std::uint8_t stopCode(StopBits bits) {
    switch (bits) {
    case StopBits::Two:
        return 2;
    case StopBits::OneAndHalf:
        return 3;
    default:
        return 1;
    }
}

bool agreed(std::uint8_t option) {
    return option == kBinary || option == kSuppressGoAhead || option == kComPort;
}

} // namespace

QByteArray TelnetCodec::greeting() {
    QByteArray out;
    command(out, kWill, kComPort);
    command(out, kWill, kBinary);
    command(out, kDo, kBinary);
    command(out, kDo, kSuppressGoAhead);
    return out;
}

QByteArray TelnetCodec::lineSettings(const LineSettings& settings) {
    QByteArray out;
    const auto rate = quint32(settings.bitRate);
    const char rateBytes[] = {char(rate >> 24), char((rate >> 16) & 0xFF), char((rate >> 8) & 0xFF),
                              char(rate & 0xFF)};
    comPort(out, kSetBaudRate, QByteArray(rateBytes, 4));
    comPort(out, kSetDataSize, QByteArray(1, char(settings.dataBits)));
    comPort(out, kSetParity, QByteArray(1, char(parityCode(settings.parity))));
    comPort(out, kSetStopSize, QByteArray(1, char(stopCode(settings.stopBits))));
    std::uint8_t control = 1; // no flow control
    if (settings.swHandshaking == SwHandshaking::XonXoff) control = 2;
    if (settings.hwHandshaking == HwHandshaking::RtsCts) control = 3;
    comPort(out, kSetControl, QByteArray(1, char(control)));
    return out;
}

QByteArray TelnetCodec::escape(const char* data, qint64 size) {
    QByteArray out;
    out.reserve(size);
    for (qint64 i = 0; i < size; ++i) {
        out.append(data[i]);
        if (data[i] == kIac) out.append(kIac);
    }
    return out;
}

void TelnetCodec::reset() {
    *this = TelnetCodec();
}

void TelnetCodec::decode(const char* wire, qint64 size, QByteArray& data, QByteArray& replies) {
    for (qint64 i = 0; i < size; ++i) {
        const auto byte = std::uint8_t(wire[i]);
        switch (state_) {
        case State::Data:
            if (byte == kIacByte)
                state_ = State::Command;
            else
                data.append(char(byte));
            break;
        case State::Command:
            state_ = State::Data;
            if (byte == kIacByte) {
                data.append(kIac);
            } else if (byte >= kWill) {
                verb_ = byte;
                state_ = State::Option;
            } else if (byte == kSb) {
                subBytes_ = 0;
                state_ = State::Sub;
            } // other commands (NOP, go-ahead, break...) carry nothing for the stream
            break;
        case State::Option: {
            state_ = State::Data;
            const bool will = verb_ == kWill || verb_ == kWont;
            std::array<bool, 256>& answered = will ? answeredWill_ : answeredDo_;
            if (answered[byte]) break;
            answered[byte] = true;
            const bool yes = (verb_ == kWill || verb_ == kDo) && agreed(byte);
            // The greeting already offered what is agreed to; those need no second word.
            if (yes && (byte == kComPort || byte == kBinary || (will && byte == kSuppressGoAhead))) break;
            command(replies, will ? (yes ? kDo : kDont) : (yes ? kWill : kWont), byte);
            break;
        }
        case State::Sub:
            if (byte == kIacByte)
                state_ = State::SubCommand;
            else if (++subBytes_ > kMaxSubBytes)
                state_ = State::Data;
            break;
        case State::SubCommand:
            // IAC SE ends it; a doubled IAC is a value byte. The server's answers to the
            // settings are not needed: what it set is what was asked, or the port keeps its own.
            state_ = byte == kSe ? State::Data : State::Sub;
            break;
        }
    }
}

} // namespace korvel
