#pragma once
// Writing a file the user chose (a saved log, a journal copy, a calibration table).
//
// The text goes to a temporary file beside the target, which replaces the target only once
// it is complete (and its folder is flushed to the disk): an atomic save. A folder that
// refuses new files but holds a file the user may write (a read-only folder) leaves one way,
// writing into that file itself; then the file's previous contents are first copied into a
// folder of the save's own in the work folder, the copy put back if the write fails and
// removed once it succeeded. Every error says which of the two ways failed.
//
// A save under way is noted in the work folder (one small record per save, locked while the
// save runs). A program killed in the middle leaves its record unlocked: at the next start
// finishInterruptedSaves() removes the temporary file it names (only a file named the way
// SafeSave names them) and tells where the copy of a file written directly is. Nothing
// outside the work folder but those temporary files is ever removed.

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace korvel {

class SafeSave {
  public:
    explicit SafeSave(const QString& path);
    ~SafeSave(); // an unfinished save is cancelled
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // Where records of saves under way and the copies of files written directly are
    // kept (default: the program's cache folder, "saves"). Set once, before any save.
    static void setWorkFolder(const QString& folder);
    static QString workFolder();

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
    // The copy of the previous contents while a direct write is under way.
    QString backupPath() const { return backup_; }
    // The temporary file while an atomic save is under way.
    QString temporaryPath() const { return temp_; }
    // Why the save failed, naming the way of writing that failed; empty while none did.
    QString errorString() const { return error_; }

  private:
    bool openAtomic(QString* reason);
    bool openDirect(const QString& atomicReason);
    bool createRecord();
    bool writeRecord();
    void removeRecord();
    void fail(const QString& reason);

    QString path_;   // the file written: the target, a symbolic link followed
    QString temp_;   // the temporary file of an atomic save
    QString backup_; // the copy of a file written directly
    QString key_;    // names this save's record, temporary file and copy folder
    std::unique_ptr<QFile> file_;
    std::unique_ptr<QFile> record_; // the note of this save in the work folder, locked
    bool direct_ = false;
    bool finished_ = false;
    QString error_;
};

// What is left of saves a killed program did not finish, as recorded in the work folder:
// their temporary files are removed; for each file written directly whose copy is still
// there, a message says where the copy is (the file itself may be incomplete). Records of
// a save still under way (locked) are left alone.
QStringList finishInterruptedSaves();

// Why path must not be written as a file the user named: it exists and is not a regular file
// (a device, a pipe, a folder), so a write would "succeed" while the data went nowhere meant.
// Empty when it may be written.
QString notRegularFileReason(const QString& path);

// Writes bytes to path through SafeSave; empty on success, else the reason.
QString saveFileSafely(const QString& path, QByteArrayView bytes);

} // namespace korvel
