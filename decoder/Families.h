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
bool decodeCA(Decoder& d);
bool decodeCB(Decoder& d);
bool decodeCC(Decoder& d);
bool decodeCD(Decoder& d);
bool decodeCE(Decoder& d);
bool decodeCF(Decoder& d);
bool decodeCG(Decoder& d);
bool decodeCH(Decoder& d);
bool decodeCI(Decoder& d);
bool decodeCJ(Decoder& d);
bool decodeCK(Decoder& d);
bool decodeCL(Decoder& d);
bool decodeCM(Decoder& d);
bool decodeCN(Decoder& d);
bool decodeCO(Decoder& d);
bool decodeCP(Decoder& d);
bool decodeCR(Decoder& d);
bool decodeCS(Decoder& d);
bool decodeCQ(Decoder& d);
bool decodeCU(Decoder& d);

// External sensors.
bool decodeGAS1480(Decoder& d);
bool decodeGAS10(Decoder& d);
bool decodeGAS20(Decoder& d);
bool decodeGAS70(Decoder& d);
bool decodeGAS1520(Decoder& d);
bool decodeGAS340(Decoder& d);
bool decodeGAS960(Decoder& d);
bool decodeGAS1460(Decoder& d);
bool decodeLLS(Decoder& d);
bool decodeOWT(Decoder& d);
bool decodeML3(Decoder& d);
bool decodeICT(Decoder& d);

} // namespace korvel
