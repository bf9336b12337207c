#pragma once
// The file names offered in save dialogs (a saved log, a calibration table, a report, a
// trend): made of the tracker's texts (unit ID, IMEI), the program's own words, the date
// and an extension. A name must stay one file in the chosen folder and within what the
// file systems take, whatever the tracker reported.

#include <QList>
#include <QString>

namespace korvel {

// Longest file name, in bytes (UTF-8), that the common Linux file systems accept.
inline constexpr qsizetype kMaxFileNameBytes = 255;

struct FileNamePart {
    QString text;
    bool fromTracker = false; // cut first (the longest of them) when the name is too long
};

// The parts joined into one name of at most kMaxFileNameBytes bytes. Characters that would
// change the path or that a file name should not hold ("/", "\", NUL and other control
// characters) become "-"; the tracker's parts are cut, longest first and whole characters
// at a time, until the name fits, so the program's parts (the date, the extension) stay
// whole; leading "-" and "." are dropped (a name that looks like an option, a hidden file).
QString proposedFileName(const QList<FileNamePart>& parts);

} // namespace korvel
