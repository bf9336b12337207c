#pragma once

#include "log/LogStore.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace korvel {

// Longest file name, in bytes, that the common Linux file systems accept.
inline constexpr qsizetype kMaxFileNameBytes = 255;

// The file name offered when the log is saved: unit ID, IMEI, and the date and
// time as digits separated by "-", with ".log". The date is the locale's short date when
// that holds only the digits 0-9 and separators, else day-month-year in digits. Characters of the tracker's
// fields that would change the path ("/", NUL, control characters, a leading ".")
// become "-"; the tracker's texts are cut to keep the name within kMaxFileNameBytes.

QString proposedLogFileName(const QString& unitId, const QString& imei, const QDateTime& now,
                            const QLocale& locale = QLocale());

// Writes the snapshot to path through SafeSave: every line followed by CR LF, then one
// more CR LF. An existing file is replaced only when the whole text was written (in a
// read-only folder the file is written directly and its old text put back on failure).
// Returns an empty string on success, otherwise the reason of the failure.
QString writeLogFile(const LogSnapshot& snapshot, const QString& path);

} // namespace korvel
