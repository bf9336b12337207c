#include "core/AppFolders.h"

#include "core/Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVersionNumber>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvel {

namespace {

const QString kApplication = QString::fromLatin1(kApplicationName);
const QString kOrganization = QString::fromLatin1(kOrganizationName);

// The entry of the highest earlier version among "Korvel Diagnost <version><suffix>" in folder.
QString newestVersioned(const QDir& folder, const QString& suffix, QDir::Filters filters) {
    const QString prefix = kApplication + u' ';
    QString best;
    QVersionNumber bestVersion;
    for (const QString& name : folder.entryList({prefix + u'*' + suffix}, filters)) {
        const QString tail = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
        qsizetype end = 0;
        const QVersionNumber version = QVersionNumber::fromString(tail, &end);
        // The whole tail must be a version: "Korvel Diagnost 0.91.conf" leaves "0.91" and counts,
        // while a folder "Korvel Diagnost 0.91 old" is skipped.
        if (version.isNull() || end != tail.size()) continue;
        // Compared number by number, so 0.100 beats 0.91, though as text it sorts lower.
        if (best.isEmpty() || version > bestVersion) {
            best = name;
            bestVersion = version;
        }
    }
    return best;
}

void moveOne(const QDir& folder, const QString& suffix, QDir::Filters filters, FolderMigration& result) {
    const QString target = folder.filePath(kApplication + suffix);
    // Checked before the rename, which could silently replace an existing settings file.
    if (QFileInfo::exists(target)) return;
    const QString old = newestVersioned(folder, suffix, filters);
    if (old.isEmpty()) return;
    const QString source = folder.filePath(old);
    // A rename within one folder: the whole folder moves or nothing does.
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        result.moved << source + QStringLiteral(" → ") + target;
    else
        result.problems << QStringLiteral("%1 не перенесён в %2: %3")
                               .arg(source, target, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

void setApplicationIdentity() {
    QCoreApplication::setOrganizationName(kOrganization);
    QCoreApplication::setApplicationName(kApplication);
}

QString mainWindowTitle() {
    return kApplication + u' ' + QString::fromLatin1(kVersion);
}

QString dialogTitle() {
    return kApplication;
}

QString appDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + kOrganization +
           u'/' + kApplication;
}

QString appCacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u'/' + kOrganization +
           u'/' + kApplication;
}

QString settingsProblem(const QSettings& settings) {
    const QString path = settings.fileName();
    const QString lost = QStringLiteral("настройки окна не сохранятся при выходе");
    const QFileInfo file(path);
    if (file.isDir()) return QStringLiteral("На месте файла настроек %1 — папка: %2").arg(path, lost);
    if (settings.status() == QSettings::FormatError)
        return QStringLiteral(
                   "Файл настроек %1 испорчен и не прочитан, окно начато с настроек по умолчанию; %2")
            .arg(path, lost);
    // The status's AccessError is not taken as it comes: Qt also reports it for a key
    // removed before the file was ever made, which the first save makes anyway.
    if (file.exists() && !file.isReadable())
        return QStringLiteral("Файл настроек %1 не читается; %2").arg(path, lost);
    if (file.exists()) {
        if (!file.isWritable())
            return QStringLiteral("Файл настроек %1 только для чтения: %2").arg(path, lost);
        return {};
    }
    // Not made yet: the first folder on its way that exists must take it.
    QFileInfo folder(file.absolutePath());
    while (!folder.exists() && !folder.isRoot())
        folder = QFileInfo(folder.absolutePath());
    if (!folder.isDir() || !folder.isWritable())
        return QStringLiteral("Файл настроек %1 не может быть создан (папка %2 закрыта для записи): %3")
            .arg(path, folder.absoluteFilePath(), lost);
    return {};
}

FolderMigration migrateVersionedFolders(const QString& configRoot, const QString& dataRoot) {
    FolderMigration result;
    moveOne(QDir(configRoot + u'/' + kOrganization), QStringLiteral(".conf"), QDir::Files, result);
    // Runs even if the settings file could not be moved; with an empty suffix, the filter keeps
    // files out.
    moveOne(QDir(dataRoot + u'/' + kOrganization), QString(), QDir::Dirs | QDir::NoDotAndDotDot, result);
    return result;
}

FolderMigration migrateVersionedFolders() {
    return migrateVersionedFolders(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                                   QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

} // namespace korvel
