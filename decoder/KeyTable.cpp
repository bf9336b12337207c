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
    {">GAS=1480;", nullptr},
    {">GAS=10;", nullptr},
    {">GAS=20;", nullptr},
    {">GAS=70;", nullptr},
    {">GAS=1520;", nullptr},
    {">GAS=340;", nullptr},
    {">GAS=960;", nullptr},
    {">GAS=1460;", nullptr},
    {">DF=", decodeDF},
    {">DN=", decodeDN},
    {">PB=", decodePB},
    {">DI=", decodeDI},
    {">TW=", decodeTW},
    {">LLS=", nullptr},
    {">MN=", decodeMN},
    {">MO=", decodeMO},
    {">MD=", decodeMD},
    {">ML=", decodeML},
    {">RW=", decodeRW},
    {">MT=", decodeMT},
    {">CV=", nullptr},
    {">SMS=", decodeSMS},
    {">MB=", decodeMB},
    {">MW=", decodeMW},
    {">SA=", decodeSA},
    {">SS=", decodeSS},
    {">DS=", decodeDS},
    {">MS=", decodeMS},
    {">I", nullptr},
    {">O", nullptr},
    {">PIN1=", decodePIN1},
    {">PIN2=", decodePIN2},
    {">ISS1=", decodeISS1},
    {">ISS2=", decodeISS2},
    {">CA=", nullptr},
    {">CB=", nullptr},
    {">CC=", nullptr},
    {">CD=", nullptr},
    {">CE=", nullptr},
    {">CF=", nullptr},
    {">CG=", nullptr},
    {">CH=", nullptr},
    {">CI=", nullptr},
    {">CJ=", nullptr},
    {">CK=", nullptr},
    {">CL=", nullptr},
    {">CM=", nullptr},
    {">CN=", nullptr},
    {">CO=", nullptr},
    {">CP=", nullptr},
    {">CR=", nullptr},
    {">CS=", nullptr},
    {">CQ=", nullptr},
    {">CU=", nullptr},
    {">OWT=", nullptr},
    {">ML3=", nullptr},
    {">ICT=", nullptr},
}};

} // namespace

std::span<const KeyEntry> keyTable() { return kKeys; }

} // namespace korvel
