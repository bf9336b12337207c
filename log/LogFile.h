#pragma once

#include "core/FileNames.h"
#include "log/LogStore.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace korvel {

// The file name offered when the log is saved: unit ID, IMEI, and the date and
// time as digits separated by "-", with ".log". The date is the locale's short date when
// that holds only the digits 0-9 and separators, else day-month-year in digits. The
// tracker's texts are made safe and cut as proposedFileName() does.
QString proposedLogFileName(const QString& unitId, const QString& imei, const QDateTime& now,
                            const QLocale& locale = QLocale());
// The same name with another extension (a report, "html" or "pdf") and, given `what`, that
// word and "-" in front (a trend's CSV or picture).
QString proposedTrackerFileName(const QString& unitId, const QString& imei, const QDateTime& now,
                                const QLocale& locale, const QString& suffix, const QString& what = {});

// Writes the snapshot to path through SafeSave: every line followed by CR LF, then one
// more CR LF. An existing file is replaced only when the whole text was written (in a
// read-only folder the file is written directly and its old text put back on failure).
// Returns an empty string on success, otherwise the reason of the failure.
QString writeLogFile(const LogSnapshot& snapshot, const QString& path);

} // namespace korvel
