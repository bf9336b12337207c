#include "core/SafeSave.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace korvel {

namespace {

const QString atomicWay = QStringLiteral("атомарная запись (через временный файл)");
const QString directWay = QStringLiteral("запись прямо в файл (папка не принимает временный файл)");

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

} // namespace

SafeSave::SafeSave(const QString& path) : path_(path) {}

SafeSave::~SafeSave() {
    if (file_ && !finished_) cancel();
}

QString notRegularFileReason(const QString& path) {
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        return QStringLiteral("«%1» — не обычный файл (устройство, канал или папка)").arg(path);
    return {};
}

bool SafeSave::open() {
    if (const QString refused = notRegularFileReason(path_); !refused.isEmpty()) {
        finished_ = true;
        error_ = refused;
        return false;
    }
    // Unbuffered, so that a short write (a full disk, a file size limit) is seen at once:
    // a buffered QSaveFile lets commit() succeed after a short write at flush time.
    file_ = std::make_unique<QSaveFile>(path_);
    if (file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return true;
    const QString atomicReason = file_->errorString();
    file_.reset();
    const QFileInfo target(path_);
    if (!target.isFile() || !target.isWritable()) { // nothing there the direct way could write
        finished_ = true;
        error_ = atomicWay + QStringLiteral(": ") + atomicReason;
        return false;
    }
    // The folder refused the temporary file; the file itself may still take the text. Its
    // contents are kept first, to be put back should the write fail.
    if (target.size() <= kDirectSaveBackupBytes) {
        QFile old(path_);
        if (old.open(QIODevice::ReadOnly)) {
            backup_ = old.readAll();
            hasBackup_ = old.error() == QFileDevice::NoError && backup_.size() == old.size();
        }
    }
    file_ = std::make_unique<QSaveFile>(path_);
    file_->setDirectWriteFallback(true);
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error_ = atomicWay + QStringLiteral(": ") + atomicReason + QStringLiteral("; ") + directWay +
                 QStringLiteral(": ") + file_->errorString();
        file_.reset();
        finished_ = true;
        return false;
    }
    direct_ = true;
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
    if (!file_->commit()) {
        fail(file_->errorString());
        return false;
    }
    finished_ = true;
    file_.reset();
    return true;
}

void SafeSave::fail(const QString& reason) {
    cancel((direct_ ? directWay : atomicWay) + QStringLiteral(": ") + reason);
}

void SafeSave::cancel(const QString& reason) {
    if (finished_) return;
    finished_ = true;
    // Without a commit the temporary file is removed and an existing file stays as it was.
    if (file_) file_->cancelWriting();
    file_.reset();
    error_ = reason;
    if (!direct_) return;
    // Written directly: the file holds part of the new text until its old one is back.
    QString outcome;
    if (hasBackup_) {
        QFile file(path_);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) &&
            writeAll(file, backup_))
            outcome = QStringLiteral("прежнее содержимое файла восстановлено");
        else
            outcome = QStringLiteral("файл остался неполным, прежнее содержимое не восстановлено: ") +
                      file.errorString();
    } else {
        outcome = QStringLiteral("файл остался неполным (прежнее содержимое не сохранялось)");
    }
    error_ = error_.isEmpty() ? outcome : error_ + QStringLiteral("; ") + outcome;
}

QString saveFileSafely(const QString& path, QByteArrayView bytes) {
    SafeSave file(path);
    if (file.open() && file.write(bytes) && file.commit()) return {};
    return file.errorString();
}

} // namespace korvel
