// CAN bus values: the program number and the valid/invalid counts; the one-value rows
// (scaled or as received) are rows of the key table.

#include "decoder/Families.h"

namespace korvel {

bool decodeCV(Decoder& d) {
    d.setValue("LL_CV0", takeText(d, ';'), kBlack);
    const QString valid = takeText(d, ';');
    const QString invalid = takeText(d, '\r');
    d.setValue("LL_CV1", valid + u'/' + invalid, kBlack);
    return true;
}

} // namespace korvel
