#pragma once
// Locale time formats as this program shows them.

#include <QLocale>
#include <QString>

namespace korvel {

// The locale's long time format reduced to hours, minutes and seconds: Qt's long
// format adds a time-zone name, which the tracker's clock, file names and tables
// must not carry.
QString longTimeFormat(const QLocale& locale = QLocale());

} // namespace korvel
