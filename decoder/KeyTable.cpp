#include "decoder/Decoder.h"
#include "decoder/Families.h"

#include <array>

namespace korvel {

namespace {

constexpr KeyEntry handled(std::string_view key, KeyHandler handler) {
    return {.key = key, .handler = handler};
}
// A value shown as received.
constexpr KeyEntry text(std::string_view key, std::string_view field) {
    return {.key = key, .form = ValueForm::Text, .field = field};
}
// An integer in hundredths or tenths; a value that is not a number shows as zero.
constexpr KeyEntry scaled(std::string_view key, std::string_view field, int divisor, int decimals) {
    return {.key = key, .form = ValueForm::Scaled, .field = field, .divisor = divisor, .decimals = decimals};
}
// A gas analyser reading: the bits of a float, four decimals.
constexpr KeyEntry gas(std::string_view key, std::string_view field) {
    return {.key = key, .form = ValueForm::FloatBits, .field = field, .decimals = 4};
}

// Order matters: every key is tested on every block, and a later key overwrites
// the values an earlier one wrote.
constexpr std::array<KeyEntry, 61> kKeys{{
    handled(">SERV=", decodeSERV),
    handled(">GK=", decodeGK),
    handled(">GP=", decodeGP),
    handled(">GS=", decodeGS),
    gas(">GAS=1480;", "LL_GAS1480"),
    gas(">GAS=10;", "LL_GAS10"),
    gas(">GAS=20;", "LL_GAS20"),
    gas(">GAS=70;", "LL_GAS70"),
    gas(">GAS=1520;", "LL_GAS1520"),
    gas(">GAS=340;", "LL_GAS340"),
    gas(">GAS=960;", "LL_GAS960"),
    gas(">GAS=1460;", "LL_GAS1460"),
    handled(">DF=", decodeDF),
    handled(">DN=", decodeDN),
    handled(">PB=", decodePB),
    handled(">DI=", decodeDI),
    handled(">TW=", decodeTW),
    handled(">LLS=", decodeLLS),
    handled(">MN=", decodeMN),
    handled(">MO=", decodeMO),
    handled(">MD=", decodeMD),
    handled(">ML=", decodeML),
    handled(">RW=", decodeRW),
    handled(">MT=", decodeMT),
    handled(">CV=", decodeCV),
    handled(">SMS=", decodeSMS),
    handled(">MB=", decodeMB),
    handled(">MW=", decodeMW),
    handled(">SA=", decodeSA),
    handled(">SS=", decodeSS),
    handled(">DS=", decodeDS),
    handled(">MS=", decodeMS),
    handled(">I", decodeInput),
    handled(">O", decodeOutput),
    handled(">PIN1=", decodePIN1),
    handled(">PIN2=", decodePIN2),
    handled(">ISS1=", decodeISS1),
    handled(">ISS2=", decodeISS2),
    // Engine hours, mileage and fuel used each come under two keys writing one row.
    scaled(">CA=", "LL_CA", 100, 2),
    scaled(">CB=", "LL_CA", 100, 2),
    scaled(">CC=", "LL_CC", 100, 2),
    scaled(">CD=", "LL_CC", 100, 2),
    scaled(">CE=", "LL_CE", 10, 1),
    scaled(">CF=", "LL_CE", 10, 1),
    scaled(">CG=", "LL_CG", 10, 1),
    text(">CH=", "LL_CH"),
    text(">CI=", "LL_CI"),
    text(">CJ=", "LL_CJ"),
    text(">CK=", "LL_CK"),
    text(">CL=", "LL_CL"),
    text(">CM=", "LL_CM"),
    text(">CN=", "LL_CN"),
    text(">CO=", "LL_CO"),
    text(">CP=", "LL_CP"),
    scaled(">CR=", "LL_CR", 10, 1),
    text(">CS=", "LL_CS"),
    scaled(">CQ=", "LL_CT", 10, 1), // instant consumption: no field of the key's own name
    text(">CU=", "LL_CU"),
    handled(">OWT=", decodeOWT),
    handled(">ML3=", decodeML3),
    handled(">ICT=", decodeICT),
}};

} // namespace

bool decodeOneValue(Decoder& d, const KeyEntry& entry) {
    switch (entry.form) {
    case ValueForm::Text:
        d.setValue(entry.field, takeText(d, '\r'), kBlack);
        return true;
    case ValueForm::Scaled:
        d.setValue(entry.field, formatFixed(takeInt(d, '\r') / double(entry.divisor), entry.decimals),
                   kBlack);
        return true;
    case ValueForm::FloatBits: {
        const auto shown = floatFieldText(d, '\r', entry.decimals);
        if (!shown) return false;
        d.setValue(entry.field, *shown, kBlack);
        return true;
    }
    case ValueForm::Handler:
        break;
    }
    return entry.handler ? entry.handler(d) : true;
}

std::span<const KeyEntry> keyTable() {
    return kKeys;
}

} // namespace korvel
