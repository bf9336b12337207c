// CAN bus values: one row per vehicle value, some of them scaled.

#include "decoder/Families.h"

namespace korvel {

namespace {

bool showText(Decoder& d, std::string_view field) {
    d.setV(field, takeText(d, '\r'), clBlack);
    return true;
}

// An integer in hundredths or tenths; a value that is not a number shows as zero.
bool showScaled(Decoder& d, std::string_view field, double divisor, int decimals) {
    d.setV(field, formatFixed(takeInt(d, '\r') / divisor, decimals), clBlack);
    return true;
}

} // namespace

bool decodeCV(Decoder& d) {
    d.setV("LL_CV0", takeText(d, ';'), clBlack);
    const QString valid = takeText(d, ';');
    const QString invalid = takeText(d, '\r');
    d.setV("LL_CV1", valid + u'/' + invalid, clBlack);
    return true;
}

// Engine hours, mileage and fuel used each come under two keys writing one row.
bool decodeCA(Decoder& d) {
    return showScaled(d, "LL_CA", 100, 2);
}
bool decodeCB(Decoder& d) {
    return showScaled(d, "LL_CA", 100, 2);
}
bool decodeCC(Decoder& d) {
    return showScaled(d, "LL_CC", 100, 2);
}
bool decodeCD(Decoder& d) {
    return showScaled(d, "LL_CC", 100, 2);
}
bool decodeCE(Decoder& d) {
    return showScaled(d, "LL_CE", 10, 1);
}
bool decodeCF(Decoder& d) {
    return showScaled(d, "LL_CE", 10, 1);
}
bool decodeCG(Decoder& d) {
    return showScaled(d, "LL_CG", 10, 1);
}
bool decodeCH(Decoder& d) {
    return showText(d, "LL_CH");
}
bool decodeCI(Decoder& d) {
    return showText(d, "LL_CI");
}
bool decodeCJ(Decoder& d) {
    return showText(d, "LL_CJ");
}
bool decodeCK(Decoder& d) {
    return showText(d, "LL_CK");
}
bool decodeCL(Decoder& d) {
    return showText(d, "LL_CL");
}
bool decodeCM(Decoder& d) {
    return showText(d, "LL_CM");
}
bool decodeCN(Decoder& d) {
    return showText(d, "LL_CN");
}
bool decodeCO(Decoder& d) {
    return showText(d, "LL_CO");
}
bool decodeCP(Decoder& d) {
    return showText(d, "LL_CP");
}
bool decodeCR(Decoder& d) {
    return showScaled(d, "LL_CR", 10, 1);
}
bool decodeCS(Decoder& d) {
    return showText(d, "LL_CS");
}
// Instant consumption has no key of its own name.
bool decodeCQ(Decoder& d) {
    return showScaled(d, "LL_CT", 10, 1);
}
bool decodeCU(Decoder& d) {
    return showText(d, "LL_CU");
}

} // namespace korvel
