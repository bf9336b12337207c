#pragma once
// Writing a file the user chose (a saved log, a journal copy, a calibration table).
//
// The text goes to a temporary file beside the target, which replaces the target only once
// it is complete: an atomic save. A folder that refuses new files but holds a file the user
// may write (a read-only folder) leaves one way, writing into that file itself; then the
// file's previous contents are kept in memory (up to kDirectSaveBackupBytes) and put back
// if the write fails. Every error says which of the two ways failed.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

class QSaveFile;

namespace korvel {

// Previous contents larger than this are not kept for a failed direct write.
inline constexpr qint64 kDirectSaveBackupBytes = qint64(64) << 20;

class SafeSave {
  public:
    explicit SafeSave(const QString& path);
    ~SafeSave(); // an unfinished save is cancelled
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // Starts the save; false with errorString() when neither way can write the file.
    bool open();
    // Writes all of bytes (short writes are continued); false on failure, after which
    // the save is cancelled.
    bool write(QByteArrayView bytes);
    // Ends the save: the target now holds everything written. False on failure, after
    // which the save is cancelled.
    bool commit();
    // Abandons the save, with reason as the error: the temporary file is removed, or a
    // file written directly gets its previous contents back.
    void cancel(const QString& reason = {});

    // True when the folder refused the temporary file and the target is written directly.
    bool isDirect() const { return direct_; }
    // Why the save failed, naming the way of writing that failed; empty while none did.
    QString errorString() const { return error_; }

  private:
    void fail(const QString& reason);

    QString path_;
    std::unique_ptr<QSaveFile> file_;
    QByteArray backup_;
    bool hasBackup_ = false;
    bool direct_ = false;
    bool finished_ = false;
    QString error_;
};

// Why path must not be written as a file the user named: it exists and is not a regular file
// (a device, a pipe, a folder), so a write would "succeed" while the data went nowhere meant.
// Empty when it may be written.
QString notRegularFileReason(const QString& path);

// Writes bytes to path through SafeSave; empty on success, else the reason.
QString saveFileSafely(const QString& path, QByteArrayView bytes);

} // namespace korvel
