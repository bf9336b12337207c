#pragma once
// The number behind a value as the page shows it.

#include "trend/TrendFields.h"

#include <QStringView>
#include <optional>

namespace korvel {

// Reads the number a shown text starts with: an optional sign, digits, and a fraction
// after "." or "," (the page writes the locale's separator; values shown as received keep
// the tracker's point). What follows must be nothing, a blank, "%", "[" or "]", so that
// times ("1:02:05"), pairs ("12/3") and texts ("Err", "-") give no number. A leading "["
// is skipped ("[17]").
std::optional<double> leadingNumber(QStringView text);

// The number of a field's text by its kind (see NumberKind).
std::optional<double> valueNumber(QStringView text, NumberKind kind);

} // namespace korvel
