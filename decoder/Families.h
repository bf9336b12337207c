#pragma once
// Decoders of the message families; each is listed in the key table.

#include "decoder/Convert.h"
#include "decoder/Decoder.h"

namespace korvel {

// The next field as a display string (tracker text is Windows-1251).
inline QString takeText(Decoder& d, char delimiter) {
    return fromTracker(d.takeField(delimiter));
}
// The next field as an integer; 0 when it is not a number.
inline qint32 takeInt(Decoder& d, char delimiter) {
    return strToIntDef(d.takeField(delimiter));
}
// The next field carrying the 32 bits of a single-precision float as an unsigned decimal,
// as fixed-point text; nullopt (decoding stops) when it is not an integer.
std::optional<QString> floatFieldText(Decoder& d, char delimiter, int decimals);

// Device identity and self-test.
bool decodeSERV(Decoder& d);
bool decodeDF(Decoder& d);
bool decodeDN(Decoder& d);
bool decodePB(Decoder& d);
bool decodeDI(Decoder& d);
bool decodeTW(Decoder& d);
bool decodeMN(Decoder& d);
bool decodeDS(Decoder& d);

// GSM and server link.
bool decodeMO(Decoder& d);
bool decodeMD(Decoder& d);
bool decodeML(Decoder& d);
bool decodeMT(Decoder& d);
bool decodeSMS(Decoder& d);
bool decodeMB(Decoder& d);
bool decodeMW(Decoder& d);
bool decodeSA(Decoder& d);
bool decodeSS(Decoder& d);
bool decodeMS(Decoder& d);
bool decodePIN1(Decoder& d);
bool decodePIN2(Decoder& d);
bool decodeISS1(Decoder& d);
bool decodeISS2(Decoder& d);

// Navigation and record memory.
bool decodeGK(Decoder& d);
bool decodeGP(Decoder& d);
bool decodeGS(Decoder& d);
bool decodeRW(Decoder& d);

// Inputs and outputs (">I", ">O").
bool decodeInput(Decoder& d);
bool decodeOutput(Decoder& d);

// CAN bus values.
bool decodeCV(Decoder& d);

// External sensors.
bool decodeLLS(Decoder& d);
bool decodeOWT(Decoder& d);
bool decodeML3(Decoder& d);
bool decodeICT(Decoder& d);

} // namespace korvel
