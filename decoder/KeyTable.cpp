#include "Decoder.h"
#include "Families.h"

#include <array>

namespace korvel {

namespace {

// Order matters: every key is tested on every block, and a later key overwrites
// the values an earlier one wrote.
constexpr std::array<KeyEntry, 61> kKeys{{
    {">SERV=", DecodeSERV},
    {">GK=", DecodeGK},
    {">GP=", DecodeGP},
    {">GS=", DecodeGS},
    {">GAS=1480;", nullptr},
    {">GAS=10;", nullptr},
    {">GAS=20;", nullptr},
    {">GAS=70;", nullptr},
    {">GAS=1520;", nullptr},
    {">GAS=340;", nullptr},
    {">GAS=960;", nullptr},
    {">GAS=1460;", nullptr},
    {">DF=", DecodeDF},
    {">DN=", DecodeDN},
    {">PB=", DecodePB},
    {">DI=", DecodeDI},
    {">TW=", DecodeTW},
    {">LLS=", nullptr},
    {">MN=", DecodeMN},
    {">MO=", DecodeMO},
    {">MD=", DecodeMD},
    {">ML=", DecodeML},
    {">RW=", DecodeRW},
    {">MT=", DecodeMT},
    {">CV=", nullptr},
    {">SMS=", DecodeSMS},
    {">MB=", DecodeMB},
    {">MW=", DecodeMW},
    {">SA=", DecodeSA},
    {">SS=", DecodeSS},
    {">DS=", DecodeDS},
    {">MS=", DecodeMS},
    {">I", nullptr},
    {">O", nullptr},
    {">PIN1=", DecodePIN1},
    {">PIN2=", DecodePIN2},
    {">ISS1=", DecodeISS1},
    {">ISS2=", DecodeISS2},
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

std::span<const KeyEntry> KeyTable() { return kKeys; }

} // namespace korvel
