// External sensors: gas analyser, fuel level sensors, 1-wire probes, the container's
// refrigeration unit and the bill acceptor.

#include "decoder/Families.h"

#include <bit>
#include <string>

namespace korvel {

namespace {

constexpr int kFuelSlots = 10;
constexpr int kOneWireSlots = 6;
const QString kFreeSlot = QStringLiteral(":");

// A fuel sensor's temperature: the low byte as a signed number, "+" before all but
// negatives; "Err" when the field is not a number (decoding goes on).
QString signedByteText(QByteArrayView text) {
    const auto value = parseInt(text);
    if (!value) return QStringLiteral("Err");
    const auto byte = static_cast<qint8>(static_cast<quint8>(*value & 0xFF));
    return byte < 0 ? QString::number(byte) : u'+' + QString::number(byte);
}

// Up to four characters packed into an integer, the most significant first; zero bytes
// above the lowest are skipped. Empty text gives empty text.
std::optional<QString> packedCharsText(Decoder& d, QByteArrayView text) {
    if (text.isEmpty()) return QString();
    const auto value = d.strToInt(text);
    if (!value) return std::nullopt;
    const auto n = static_cast<quint32>(*value);
    QByteArray chars(1, char(n & 0xFF));
    for (int shift : {8, 16, 24}) {
        const char c = char((n >> shift) & 0xFF);
        if (c != 0) chars.prepend(c);
    }
    return fromTracker(chars);
}

// The slot captions hold which sensor owns which row: the address and ":" when taken,
// ":" alone when free. A sensor keeps the slot whose caption names it, else takes the
// first free one. A sensor that finds neither is refused: its readings would otherwise
// land in another sensor's row (and calibration table).
std::optional<int> findSlot(Decoder& d, SensorKind kind, const QString& address) {
    const bool fuel = kind == SensorKind::FuelLevel;
    const int slotCount = fuel ? kFuelSlots : kOneWireSlots;
    auto captionName = [fuel](int slot) { return std::string(fuel ? "LLS" : "LLOWT") + char('0' + slot); };
    const QString owned = address + u':';
    for (int slot = 0; slot < slotCount; ++slot)
        if (d.display().caption(captionName(slot)) == owned) return slot;
    for (int slot = 0; slot < slotCount; ++slot) {
        if (d.display().caption(captionName(slot)) != kFreeSlot) continue;
        // Slots are freed only by the display reset: sensors refused before it are gone.
        Decoder::Refused& refused = d.unslotted(kind);
        if (!refused.addresses.isEmpty()) {
            refused = {};
            d.display().reportUnslotted(kind, refused.shown);
        }
        d.display().setCaption(captionName(slot), owned);
        return slot;
    }
    Decoder::Refused& refused = d.unslotted(kind);
    const size_t hash = qHash(address);
    if (refused.addresses.contains(hash)) return std::nullopt;
    if (refused.addresses.size() >= Decoder::Refused::kRemembered) {
        // Not remembered: whether it reported before is unknown; the count is now "at least".
        if (refused.shown.atLeast) return std::nullopt;
        refused.shown.atLeast = true;
        d.display().reportUnslotted(kind, refused.shown);
        return std::nullopt;
    }
    refused.addresses.insert(hash);
    ++refused.shown.total;
    if (refused.shown.named.size() < UnslottedSensors::kNamed) refused.shown.named.append(address);
    d.display().reportUnslotted(kind, refused.shown);
    return std::nullopt;
}

bool showFloat(Decoder& d, std::string_view field, int decimals) {
    const auto text = floatFieldText(d, '\r', decimals);
    if (!text) return false;
    d.setValue(field, *text, kBlack);
    return true;
}

} // namespace

std::optional<QString> floatFieldText(Decoder& d, char delimiter, int decimals) {
    const auto value = d.strToInt64(d.takeField(delimiter));
    if (!value) return std::nullopt;
    const float f = std::bit_cast<float>(static_cast<quint32>(*value));
    return formatFixedSignificant(f, decimals);
}

QString UnslottedSensors::text() const {
    QString text = named.join(QStringLiteral(", "));
    if (total > named.size())
        text += (atLeast ? QStringLiteral(", … и ещё не менее %1") : QStringLiteral(", … и ещё %1"))
                    .arg(total - named.size());
    return text;
}

bool decodeLLS(Decoder& d) {
    d.takeField(';'); // not shown
    const QString address = takeText(d, ';');
    const auto slot = findSlot(d, SensorKind::FuelLevel, address);
    const QString level = takeText(d, ';');
    const QString frequency = takeText(d, ';');
    const QByteArray temperature = d.takeField('\r');
    if (!slot) return true;
    const char digit = char('0' + *slot);
    const std::string row = std::string("LL_LS") + digit;
    d.setValue(row + 'Y', level, kBlack);
    d.setValue(row + 'Z', frequency, kBlack);
    d.setValue(row + 'T', signedByteText(temperature), kBlack);
    // Calibration follows the row, not the sensor's address.
    const QString index(QLatin1Char{digit});
    d.takeReading(index, QStringLiteral("Y"), level);
    d.takeReading(index, QStringLiteral("Z"), frequency);
    return true;
}

bool decodeOWT(Decoder& d) {
    const QString address = takeText(d, ';');
    const auto slot = findSlot(d, SensorKind::OneWire, address);
    const QString temperature = takeText(d, '\r');
    if (slot) d.setValue(std::string("LL_OW") + char('0' + *slot), temperature, kBlack);
    return true;
}

bool decodeML3(Decoder& d) {
    const auto selector = d.strToInt(d.takeField(';'));
    if (!selector) return false;
    switch (*selector) {
    case 0:
        return showFloat(d, "LL_ML0", 2);
    case 1:
        return showFloat(d, "LL_ML1", 2);
    case 2:
        return showFloat(d, "LL_ML2", 2);
    case 3: {
        const auto prefix = packedCharsText(d, d.takeField(';'));
        if (!prefix) return false;
        d.setValue("LL_ML3", *prefix + takeText(d, '\r'), kBlack);
        return true;
    }
    case 5:
        d.setValue("LL_ML5", takeText(d, '\r'), kBlack);
        return true;
    default:
        return true;
    }
}

bool decodeICT(Decoder& d) {
    d.setValue("LL_ICT0", takeText(d, ';'), kBlack);
    d.setValue("LL_ICT1", takeText(d, ';'), kBlack);
    d.setValue("LL_ICT2", takeText(d, '\r'), kBlack);
    return true;
}

} // namespace korvel
