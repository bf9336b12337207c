#pragma once
// Every name a decoder or the window may address on the "Логгер" page: value fields,
// captions the decoder rewrites and the two bar indicators. Built from the catalogue's
// tables, so a misspelt name in a decoder is caught without building a window.

#include <span>
#include <string_view>

namespace korvel::catalogue {

// The value fields of the "Настройки" section (settings editors), which the page
// builds with their own editors rather than from section rows.
std::span<const char* const> settingsFieldNames();
// The bar indicators.
std::span<const char* const> barNames();

// Value fields, rewritten captions and bars, each once.
bool isAddressableName(std::string_view name);

} // namespace korvel::catalogue
