#include "core/SafeSave.h"

#include "core/AppFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

const QString atomicWay = QStringLiteral("атомарная запись (через временный файл)");
const QString directWay = QStringLiteral("запись прямо в файл (папка не принимает временный файл)");
const QString recordSuffix = QStringLiteral(".save");

// Temporary files are named so that nothing else is ever taken for one.
QString temporaryName(const QString& key) {
    return QStringLiteral(".korvel-save-%1.part").arg(key);
}
const QRegularExpression temporaryPattern(QStringLiteral("^\\.korvel-save-[0-9a-f]{16}\\.part$"));

QString& workFolderSetting() {
    static QString folder = appCacheFolder() + QStringLiteral("/saves");
    return folder;
}

// Writes all of bytes to file; false on the first failed write.
bool writeAll(QIODevice& file, QByteArrayView bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A short write is followed by one more, which fails with the system's reason.
        const qint64 n = file.write(bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += qsizetype(n);
    }
    return true;
}

// Copies the contents of from into to (opened for writing by the caller) and flushes them
// to the disk; empty on success, else the reason.
QString copyContents(const QString& from, QFile& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) return source.errorString();
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(chunk.data(), chunk.size());
        if (n < 0) return source.errorString();
        if (n == 0) break;
        if (!writeAll(to, QByteArrayView(chunk.constData(), n))) return to.errorString();
    }
    if (::fsync(to.handle()) != 0) return qt_error_string(errno);
    return {};
}

// A new file at path holding what from holds; empty on success, else the reason (and no
// file made).
QString copyToNewFile(const QString& from, const QString& path) {
    QFile to(path);
    if (!to.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) return to.errorString();
    const QString reason = copyContents(from, to);
    to.close();
    if (!reason.isEmpty()) to.remove();
    return reason;
}

// Flushes a folder's list of names to the disk, so that a file just renamed or made in it
// keeps its name after a power cut; empty on success or where the file system has no such
// flush (EINVAL) or the folder cannot be opened for it (no right to read it), else the reason.
QString syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    QString reason;
    if (::fsync(fd) != 0 && errno != EINVAL) reason = qt_error_string(errno);
    ::close(fd);
    return reason;
}

// The folder of the work folder where the save of this key keeps its copy.
QString backupFolder(const QString& key) {
    return QDir::cleanPath(QDir(SafeSave::workFolder()).absoluteFilePath(key));
}

// Removes a copy made in the work folder together with its own folder there.
void removeBackup(const QString& backup) {
    QFile::remove(backup);
    const QString folder = QFileInfo(backup).absolutePath();
    if (QFileInfo(folder).dir().absolutePath() == QDir(SafeSave::workFolder()).absolutePath())
        QDir().rmdir(folder);
}

// Locks the open file as flock() does, waiting when wait is set; false when it is held.
bool lockFile(int fd, bool wait) {
    int done = 0;
    do
        done = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    while (done != 0 && errno == EINTR);
    return done == 0;
}

// Whether the open file is still the one named path (not removed, nor replaced).
bool stillNamed(int fd, const QString& path) {
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(fd, &opened) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

SafeSave::SafeSave(const QString& path) : path_(path) {}

SafeSave::~SafeSave() {
    if (file_ && !finished_) cancel();
}

void SafeSave::setWorkFolder(const QString& folder) {
    workFolderSetting() = folder;
}

QString SafeSave::workFolder() {
    return workFolderSetting();
}

QString notRegularFileReason(const QString& path) {
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        return QStringLiteral("«%1» — не обычный файл (устройство, канал или папка)").arg(path);
    return {};
}

// The record names the file saved, its temporary file or its copy, and whether the file
// itself is being written; it is rewritten as the save goes on. Its file stays open and
// locked (flock) until the save ends: a record whose lock can be taken is no running save's,
// whatever program now has the process number it names.
bool SafeSave::createRecord() {
    if (!QDir().mkpath(workFolder())) return false;
    const QString path = QDir(workFolder()).filePath(key_ + recordSuffix);
    // Made, then locked: a start cleaning up in between may take the new file for a stale
    // one and remove it, so the lock counts only once the name is still this file's.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) return false;
        if (!lockFile(file->handle(), true)) return false;
        if (stillNamed(file->handle(), path)) {
            record_ = std::move(file);
            return true;
        }
    }
    return false;
}

bool SafeSave::writeRecord() {
    if (!record_) return false;
    QByteArray text = "pid=" + QByteArray::number(qint64(::getpid())) +
                      "\ntarget=" + QFileInfo(path_).absoluteFilePath().toUtf8() + '\n';
    if (!temp_.isEmpty()) text += "temp=" + temp_.toUtf8() + '\n';
    if (!backup_.isEmpty()) text += "backup=" + backup_.toUtf8() + '\n';
    if (direct_) text += "direct=1\n";
    // Written over the previous text, then cut to its length: a kill in between leaves the
    // new text whole up to "end", where reading stops.
    text += "end\n";
    return record_->seek(0) && writeAll(*record_, text) && record_->resize(text.size());
}

void SafeSave::removeRecord() {
    if (!record_) return;
    // Removed while locked, so that a start never finds it unlocked with this save's text.
    QFile::remove(record_->fileName());
    record_.reset();
}

bool SafeSave::open() {
    if (const QString refused = notRegularFileReason(path_); !refused.isEmpty()) {
        finished_ = true;
        error_ = refused;
        return false;
    }
    // A link is followed: the file it points to gets the text, the link stays a link.
    if (const QFileInfo link(path_); link.isSymLink()) path_ = link.symLinkTarget();
    key_ = QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, u'0');
    // Without a record the atomic save goes on; only a kill in the middle leaves more behind.
    createRecord();
    temp_ = QFileInfo(path_).absoluteDir().filePath(temporaryName(key_));
    QString atomicReason;
    if (openAtomic(&atomicReason)) return true;
    temp_.clear();
    return openDirect(atomicReason);
}

bool SafeSave::openAtomic(QString* reason) {
    writeRecord(); // before the temporary file exists, so a kill never leaves one unnamed
    file_ = std::make_unique<QFile>(temp_);
    // Unbuffered, so that a short write (a full disk, a file size limit) is seen at once.
    if (file_->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        // The new file takes the old one's permissions, as a rewrite in place would keep them.
        if (const QFileInfo old(path_); old.exists()) file_->setPermissions(old.permissions());
        return true;
    }
    *reason = file_->errorString();
    file_.reset();
    return false;
}

bool SafeSave::openDirect(const QString& atomicReason) {
    const QString refused = atomicWay + QStringLiteral(": ") + atomicReason;
    const QFileInfo target(path_);
    if (!target.isFile() || !target.isWritable()) { // nothing there the direct way could write
        removeRecord();
        finished_ = true;
        error_ = refused;
        return false;
    }
    // The folder refused the temporary file; the file itself may still take the text. Its
    // contents are copied first into a folder of this save's own in the work folder, to be
    // put back should the write fail or be cut short. Never beside the file: that folder
    // just refused a new file. Without a record a kill would leave the copy unnamed.
    QString copyReason;
    const QString folder = backupFolder(key_);
    if (!record_) {
        copyReason = QStringLiteral("запись о сохранении не сделана в папке ") + workFolder();
    } else if (!QDir().mkpath(folder)) {
        copyReason = QStringLiteral("папка не создана: ") + folder;
    } else {
        backup_ = QDir(folder).filePath(target.fileName());
        writeRecord(); // before the copy exists, so a kill never leaves one unnamed
        copyReason = copyToNewFile(path_, backup_);
        if (copyReason.isEmpty())
            syncFolder(folder); // the copy must outlast a power cut too
        else
            QDir().rmdir(folder);
    }
    if (!copyReason.isEmpty()) {
        backup_.clear();
        removeRecord();
        finished_ = true;
        error_ =
            refused + QStringLiteral("; ") + directWay +
            QStringLiteral(": копия прежнего содержимого не сделана (%1), файл не тронут").arg(copyReason);
        return false;
    }
    direct_ = true;
    writeRecord();
    file_ = std::make_unique<QFile>(path_);
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error_ = refused + QStringLiteral("; ") + directWay + QStringLiteral(": ") + file_->errorString();
        file_.reset();
        removeBackup(backup_);
        backup_.clear();
        removeRecord();
        finished_ = true;
        return false;
    }
    return true;
}

bool SafeSave::write(QByteArrayView bytes) {
    if (!file_ || finished_) return false;
    if (writeAll(*file_, bytes)) return true;
    fail(file_->errorString());
    return false;
}

bool SafeSave::commit() {
    if (!file_ || finished_) return false;
    if (::fsync(file_->handle()) != 0) {
        fail(qt_error_string(errno));
        return false;
    }
    file_->close();
    if (file_->error() != QFileDevice::NoError) {
        fail(file_->errorString());
        return false;
    }
    if (!direct_) {
        if (std::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(path_).constData()) != 0) {
            fail(qt_error_string(errno));
            return false;
        }
        // The new name is on the disk only once its folder is: until then a power cut may
        // bring back the old file.
        if (const QString reason = syncFolder(QFileInfo(path_).absolutePath()); !reason.isEmpty()) {
            finished_ = true;
            file_.reset();
            temp_.clear();
            removeRecord();
            error_ = atomicWay + QStringLiteral(": файл заменён, но папка не записана на диск (%1): после "
                                                "отключения питания в ней может оказаться прежний файл")
                                     .arg(reason);
            return false;
        }
    }
    finished_ = true;
    file_.reset();
    if (direct_) removeBackup(backup_);
    temp_.clear();
    backup_.clear();
    removeRecord();
    return true;
}

void SafeSave::fail(const QString& reason) {
    cancel((direct_ ? directWay : atomicWay) + QStringLiteral(": ") + reason);
}

void SafeSave::cancel(const QString& reason) {
    if (finished_) return;
    finished_ = true;
    file_.reset();
    error_ = reason;
    if (!direct_) {
        // The temporary file goes; an existing file stays as it was.
        if (!temp_.isEmpty()) QFile::remove(temp_);
        temp_.clear();
        removeRecord();
        return;
    }
    // Written directly: the file holds part of the new text until its old one is back.
    QString outcome;
    QFile file(path_);
    QString restoreReason = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)
                                ? copyContents(backup_, file)
                                : file.errorString();
    if (restoreReason.isEmpty()) {
        outcome = QStringLiteral("прежнее содержимое файла восстановлено");
        removeBackup(backup_);
    } else {
        outcome = QStringLiteral("файл остался неполным (%1); прежнее содержимое — в копии %2")
                      .arg(restoreReason, backup_);
    }
    backup_.clear();
    removeRecord();
    error_ = error_.isEmpty() ? outcome : error_ + QStringLiteral("; ") + outcome;
}

QStringList finishInterruptedSaves() {
    QStringList messages;
    const QDir folder(SafeSave::workFolder());
    for (const QString& name : folder.entryList({u'*' + recordSuffix}, QDir::Files, QDir::Name)) {
        const QString recordPath = folder.filePath(name);
        QFile record(recordPath);
        if (!record.open(QIODevice::ReadOnly)) continue;
        // Locked: a save under way, in this program or another. Removed meanwhile: that save
        // just ended.
        if (!lockFile(record.handle(), false) || !stillNamed(record.handle(), recordPath)) continue;
        QString target, temp, backup;
        bool direct = false;
        for (const QByteArray& line : record.readAll().split('\n')) {
            if (line == "end") break;
            const qsizetype eq = line.indexOf('=');
            if (eq < 0) continue;
            const QByteArray key = line.first(eq);
            const QString value = QString::fromUtf8(line.sliced(eq + 1));
            if (key == "target") target = value;
            if (key == "temp") temp = value;
            if (key == "backup") backup = value;
            if (key == "direct") direct = true;
        }
        // Only what this save made is removed: its temporary file beside the target, its
        // copy in its own folder here.
        const QFileInfo tempFile(temp);
        if (!temp.isEmpty() && temporaryPattern.match(tempFile.fileName()).hasMatch() &&
            tempFile.absolutePath() == QFileInfo(target).absolutePath())
            QFile::remove(temp);
        // A copy of a file written directly is named wherever it is (the file may be cut
        // short); a copy cut short while being made is removed only from its own folder here.
        const bool ownCopy =
            QFileInfo(backup).absolutePath() == backupFolder(name.chopped(recordSuffix.size()));
        if (!backup.isEmpty() && QFileInfo::exists(backup)) {
            if (direct)
                messages << QStringLiteral("Запись файла %1 была прервана, файл может быть неполным; прежнее "
                                           "содержимое — в копии %2")
                                .arg(target, backup);
            else if (ownCopy)
                removeBackup(backup); // cut short while being made: the file was not touched yet
        }
        QFile::remove(recordPath); // still locked, so no other start reads it meanwhile
    }
    return messages;
}

QString saveFileSafely(const QString& path, QByteArrayView bytes) {
    SafeSave file(path);
    if (file.open() && file.write(bytes) && file.commit()) return {};
    return file.errorString();
}

} // namespace korvel
