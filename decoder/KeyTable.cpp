#include "Decoder.h"
#include "Families.h"

#include <array>

namespace korvel {

namespace {

// Order matters: every key is tested on every block, and a later key overwrites
// the values an earlier one wrote.
constexpr std::array<KeyEntry, 61> kKeys{{
    {">SERV=", nullptr},
    {">GK=", nullptr},
    {">GP=", nullptr},
    {">GS=", nullptr},
    {">GAS=1480;", nullptr},
    {">GAS=10;", nullptr},
    {">GAS=20;", nullptr},
    {">GAS=70;", nullptr},
    {">GAS=1520;", nullptr},
    {">GAS=340;", nullptr},
    {">GAS=960;", nullptr},
    {">GAS=1460;", nullptr},
    {">DF=", nullptr},
    {">DN=", nullptr},
    {">PB=", nullptr},
    {">DI=", nullptr},
    {">TW=", nullptr},
    {">LLS=", nullptr},
    {">MN=", nullptr},
    {">MO=", nullptr},
    {">MD=", nullptr},
    {">ML=", nullptr},
    {">RW=", nullptr},
    {">MT=", nullptr},
    {">CV=", nullptr},
    {">SMS=", nullptr},
    {">MB=", nullptr},
    {">MW=", nullptr},
    {">SA=", nullptr},
    {">SS=", nullptr},
    {">DS=", nullptr},
    {">MS=", nullptr},
    {">I", nullptr},
    {">O", nullptr},
    {">PIN1=", nullptr},
    {">PIN2=", nullptr},
    {">ISS1=", nullptr},
    {">ISS2=", nullptr},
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
