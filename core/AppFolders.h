#pragma once
// Where the program keeps what outlives a run: the settings file, the session journals and
// the calibration drafts. The folders carry a name without the version, so an upgrade finds
// what the earlier version kept; the version is only in the title shown for the program.

#include <QSettings>
#include <QString>
#include <QStringList>

namespace korvel {

inline constexpr char kOrganizationName[] = "Korvel";
inline constexpr char kApplicationName[] = "Korvel Diagnost";

// Sets the organisation and the name the settings and folders go by. No display name is set:
// Qt appends it to every window's title (after " — "), so the name would stand there twice.
void setApplicationIdentity();
// The title of the main window: the name and the version ("Korvel Diagnost 0.91").
QString mainWindowTitle();
// The title of the program's message boxes: the name alone.
QString dialogTitle();

// The window's data folder (journals in "logs", drafts in "calibration-drafts"), the same
// for korvel-dump: $XDG_DATA_HOME/Korvel/Korvel Diagnost.
QString appDataFolder();
// The records of saves under way and the copies of files written directly (SafeSave):
// $XDG_CACHE_HOME/Korvel/Korvel Diagnost.
QString appCacheFolder();

// What stands in the way of the settings file: it is garbage, a folder, read-only, or in a
// folder that cannot be written. The window then starts with the defaults, or with what
// it read, and cannot keep its state at exit: the user is told once. Empty when the file
// can be read and written.
QString settingsProblem(const QSettings& settings);

struct FolderMigration {
    QStringList moved;    // "old → new", one per settings file or folder moved
    QStringList problems; // what could not be moved, with the reason; the old one is kept
};

// Moves the settings file and the data folder of an earlier version, named with its version
// ("Korvel Diagnost 0.91.conf", "Korvel Diagnost 0.91/"), to the names without it. Runs
// once in effect: only while the new name does not exist yet, and from the highest version
// found. configRoot and dataRoot hold the organisation's folders (the XDG config and data
// homes by default).
FolderMigration migrateVersionedFolders(const QString& configRoot, const QString& dataRoot);
FolderMigration migrateVersionedFolders();

} // namespace korvel
