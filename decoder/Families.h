#pragma once
// Decoders of the message families; each is listed in the key table.

#include "Convert.h"
#include "Decoder.h"

namespace korvel {

// The next field as a display string (tracker text is Windows-1251).
inline QString TakeText(TDecoder& d, char delimiter) {
    return FromTracker(d.TakeField(delimiter));
}
// The next field as an integer; 0 when it is not a number.
inline qint32 TakeInt(TDecoder& d, char delimiter) {
    return StrToIntDef(d.TakeField(delimiter));
}

// Device identity and self-test.
bool DecodeSERV(TDecoder& d);
bool DecodeDF(TDecoder& d);
bool DecodeDN(TDecoder& d);
bool DecodePB(TDecoder& d);
bool DecodeDI(TDecoder& d);
bool DecodeTW(TDecoder& d);
bool DecodeMN(TDecoder& d);
bool DecodeDS(TDecoder& d);

// GSM and server link.
bool DecodeMO(TDecoder& d);
bool DecodeMD(TDecoder& d);
bool DecodeML(TDecoder& d);
bool DecodeMT(TDecoder& d);
bool DecodeSMS(TDecoder& d);
bool DecodeMB(TDecoder& d);
bool DecodeMW(TDecoder& d);
bool DecodeSA(TDecoder& d);
bool DecodeSS(TDecoder& d);
bool DecodeMS(TDecoder& d);
bool DecodePIN1(TDecoder& d);
bool DecodePIN2(TDecoder& d);
bool DecodeISS1(TDecoder& d);
bool DecodeISS2(TDecoder& d);

// Navigation and record memory.
bool DecodeGK(TDecoder& d);
bool DecodeGP(TDecoder& d);
bool DecodeGS(TDecoder& d);
bool DecodeRW(TDecoder& d);

} // namespace korvel
