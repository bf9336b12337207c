// CAN bus values: the program number and the valid/invalid counts; the one-value rows
// (scaled or as received) are rows of the key table.

#include "decoder/Families.h"

namespace korvel {

bool decodeCV(Decoder& d) {
    d.setV("LL_CV0", takeText(d, ';'), clBlack);
    const QString valid = takeText(d, ';');
    const QString invalid = takeText(d, '\r');
    d.setV("LL_CV1", valid + u'/' + invalid, clBlack);
    return true;
}

} // namespace korvel
