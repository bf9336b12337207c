/*
 * Gathers the names that may be addressed on the page into one set and answers membership
 * questions from it. The set is built from the catalogue's sections, sensor groups and LLS slots,
 * plus three local lists for names that no table row carries, so a name missing from all of these
 * counts as unknown.
 */
#include "catalogue/FieldNames.h"

#include "catalogue/Catalogue.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>

namespace korvel::catalogue {

namespace {

constexpr std::array<const char*, 8> kSettingsFields{"LL_SP",   "LL_SP2",  "LL_SS01", "LL_SS11",
                                                     "LL_SS21", "LL_SS02", "LL_SS12", "LL_SS22"};
constexpr std::array<const char*, 2> kBars{"SB_ML", "SB_PB"};
// The received-byte count under the log view.
constexpr std::array<const char*, 1> kDataFields{"LL_PIN"};

// Built by the lambda on the first call and kept for later ones; initialisation of a local static
// is thread-safe. The transparent comparator lets a string_view be looked up without making a
// std::string.
const std::set<std::string, std::less<>>& addressableNames() {
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> out;
        auto add = [&out](const char* name) {
            // Separators have no field, and constructing a string from null is undefined.
            if (name) out.insert(name);
        };
        for (const SectionDef& section : sections())
            for (const RowDef& row : section.rows) {
                add(row.field);
                add(row.captionName);
            }
        for (const SensorGroup& group : sensorGroups())
            for (const SensorMember& member : group.members) {
                add(member.field);
                add(member.captionName);
            }
        for (const LlsFields& slot : llsSlotFields()) {
            add(slot.level);
            add(slot.frequency);
            add(slot.temperature);
        }
        std::for_each(kSettingsFields.begin(), kSettingsFields.end(), add);
        std::for_each(kBars.begin(), kBars.end(), add);
        std::for_each(kDataFields.begin(), kDataFields.end(), add);
        return out;
    }();
    return names;
}

} // namespace

std::span<const char* const> settingsFieldNames() {
    return kSettingsFields;
}
std::span<const char* const> barNames() {
    return kBars;
}

bool isAddressableName(std::string_view name) {
    return addressableNames().contains(name);
}

} // namespace korvel::catalogue
