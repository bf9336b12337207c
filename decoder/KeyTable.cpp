#include "decoder/Decoder.h"
#include "decoder/Families.h"

#include <array>

namespace korvel {

namespace {

// Order matters: every key is tested on every block, and a later key overwrites
// the values an earlier one wrote.
constexpr std::array<KeyEntry, 61> kKeys{{
    {">SERV=", decodeSERV},
    {">GK=", decodeGK},
    {">GP=", decodeGP},
    {">GS=", decodeGS},
    {">GAS=1480;", decodeGAS1480},
    {">GAS=10;", decodeGAS10},
    {">GAS=20;", decodeGAS20},
    {">GAS=70;", decodeGAS70},
    {">GAS=1520;", decodeGAS1520},
    {">GAS=340;", decodeGAS340},
    {">GAS=960;", decodeGAS960},
    {">GAS=1460;", decodeGAS1460},
    {">DF=", decodeDF},
    {">DN=", decodeDN},
    {">PB=", decodePB},
    {">DI=", decodeDI},
    {">TW=", decodeTW},
    {">LLS=", decodeLLS},
    {">MN=", decodeMN},
    {">MO=", decodeMO},
    {">MD=", decodeMD},
    {">ML=", decodeML},
    {">RW=", decodeRW},
    {">MT=", decodeMT},
    {">CV=", decodeCV},
    {">SMS=", decodeSMS},
    {">MB=", decodeMB},
    {">MW=", decodeMW},
    {">SA=", decodeSA},
    {">SS=", decodeSS},
    {">DS=", decodeDS},
    {">MS=", decodeMS},
    {">I", decodeInput},
    {">O", decodeOutput},
    {">PIN1=", decodePIN1},
    {">PIN2=", decodePIN2},
    {">ISS1=", decodeISS1},
    {">ISS2=", decodeISS2},
    {">CA=", decodeCA},
    {">CB=", decodeCB},
    {">CC=", decodeCC},
    {">CD=", decodeCD},
    {">CE=", decodeCE},
    {">CF=", decodeCF},
    {">CG=", decodeCG},
    {">CH=", decodeCH},
    {">CI=", decodeCI},
    {">CJ=", decodeCJ},
    {">CK=", decodeCK},
    {">CL=", decodeCL},
    {">CM=", decodeCM},
    {">CN=", decodeCN},
    {">CO=", decodeCO},
    {">CP=", decodeCP},
    {">CR=", decodeCR},
    {">CS=", decodeCS},
    {">CQ=", decodeCQ},
    {">CU=", decodeCU},
    {">OWT=", decodeOWT},
    {">ML3=", decodeML3},
    {">ICT=", decodeICT},
}};

} // namespace

std::span<const KeyEntry> keyTable() {
    return kKeys;
}

} // namespace korvel
