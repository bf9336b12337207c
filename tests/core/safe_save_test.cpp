// A save killed in the middle never costs the file's old text, and what it leaves behind is
// cleaned at the next start (never a file the program did not make).
#include "Permissions.h"
#include "core/SafeSave.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvel;
using korvel::test::FileSizeLimit;
using korvel::test::readAll;
using korvel::test::writeFile;

namespace {

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class SafeSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(work());
        SafeSave::setWorkFolder(work());
    }
    void TearDown() override {
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString folder() const { return dir.filePath("files"); }
    QString work() const { return dir.filePath("work"); }
    QString target() const { return QDir(folder()).filePath("cal.txt"); }

    // Runs the writer on target until it has written `bytes`, calls whileRunning, then kills
    // the writer (SIGKILL); answers the way it wrote.
    QByteArray writeAndKill(int bytes, const std::function<void()>& whileRunning = {}) {
        QProcess writer;
        writer.start(QStringLiteral(SAFE_SAVE_WRITER), {work(), target(), QString::number(bytes)});
        EXPECT_TRUE(writer.waitForReadyRead(20000));
        const QByteArray way = writer.readLine().trimmed();
        if (whileRunning) whileRunning();
        writer.kill();
        EXPECT_TRUE(writer.waitForFinished(20000));
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
        return way;
    }

    QTemporaryDir dir;
};

} // namespace

// A read-only folder: the file is written directly. Killed half-way, the file is cut, but
// its old text is in a copy the next start names; the copy stays until the user takes it.
TEST_F(SafeSaveTest, KilledDirectWriteLeavesACopyTheNextStartNames) {
    QDir().mkpath(folder());
    writeFile(target(), "old table\r\n");
    QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner);
    test::PermissionChecksApply checks;
    ASSERT_TRUE(checks.active());

    ASSERT_EQ(writeAndKill(1 << 20), "direct");
    EXPECT_EQ(readAll(target()).size(), 1 << 20); // cut off: the new text, not the old
    EXPECT_EQ(entries(folder()), QStringList{"cal.txt"});

    const QStringList messages = finishInterruptedSaves();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(target())) << messages[0].toStdString();
    const QString copy = messages[0].section(QStringLiteral("в копии "), 1);
    EXPECT_TRUE(copy.startsWith(work())) << messages[0].toStdString();
    EXPECT_EQ(readAll(copy), "old table\r\n");
    EXPECT_EQ(QDir(work()).entryList({"*.save"}, QDir::Files), QStringList());
    EXPECT_EQ(finishInterruptedSaves(), QStringList()); // said once
    EXPECT_EQ(readAll(copy), "old table\r\n");
}

// A kill before the rename leaves the temporary file and the old file whole; the next start
// removes the temporary file and nothing else, also not a file that merely looks like one.
// The record is judged by its lock, not by the process number it names: a save of another
// program still running is left alone, and a killed one is cleaned up even when the number
// is now that of a running program (here the next start's own).
TEST_F(SafeSaveTest, KilledAtomicSaveLeavesOnlyTheOldFileAfterTheNextStart) {
    QDir().mkpath(folder());
    writeFile(target(), "old table\r\n");
    const QStringList users = {"cal.txt.peDyzY", ".korvel-save-0123.part", "notes.save"};
    for (const QString& name : users)
        writeFile(QDir(folder()).filePath(name), "the user's");
    writeFile(QDir(work()).filePath("notes.txt"), "not a record");

    ASSERT_EQ(writeAndKill(4096,
                           [&] {
                               EXPECT_EQ(finishInterruptedSaves(), QStringList());
                               EXPECT_EQ(entries(folder()).size(), users.size() + 2);
                           }),
              "atomic");
    EXPECT_EQ(entries(folder()).size(), users.size() + 2); // the temporary file is there
    const QStringList records = QDir(work()).entryList({"*.save"}, QDir::Files);
    ASSERT_EQ(records.size(), 1);
    const QString record = QDir(work()).filePath(records[0]);
    QByteArray text = readAll(record);
    text.replace(QRegularExpression("pid=[0-9]+").match(QString::fromUtf8(text)).captured().toUtf8(),
                 "pid=" + QByteArray::number(qint64(getpid())));
    writeFile(record, text);

    EXPECT_EQ(finishInterruptedSaves(), QStringList());
    QStringList expected = users;
    expected << "cal.txt";
    expected.sort();
    EXPECT_EQ(entries(folder()), expected);
    EXPECT_EQ(readAll(target()), "old table\r\n");
    EXPECT_EQ(entries(work()), QStringList{"notes.txt"});
}

// A saved file's new name is flushed to the disk with its folder once the rename is done.
TEST_F(SafeSaveTest, FolderIsFlushedAfterTheRename) {
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty()) GTEST_SKIP() << "no strace to watch the system calls";
    QDir().mkpath(folder());
    writeFile(target(), "old");
    const QString trace = dir.filePath("trace.txt");
    QProcess writer;
    writer.setProcessChannelMode(QProcess::MergedChannels);
    // The leak checker refuses to run under a tracer.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    writer.setProcessEnvironment(env);
    writer.start(strace, {"-f", "-o", trace, "-e", "trace=rename,renameat,renameat2,openat,fsync",
                          QStringLiteral(SAFE_SAVE_WRITER), work(), target(), "100", "commit"});
    ASSERT_TRUE(writer.waitForFinished(60000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAll().toStdString();
    ASSERT_EQ(readAll(target()), QByteArray(100, 'n'));

    const QString calls = QString::fromUtf8(readAll(trace));
    const qsizetype renamed =
        calls.indexOf(QRegularExpression("rename[a-z0-9]*\\(.*\\.korvel-save-.*cal\\.txt"));
    ASSERT_GE(renamed, 0) << calls.toStdString();
    const QRegularExpressionMatch opened =
        QRegularExpression("openat\\([^\"]*\"" + QRegularExpression::escape(folder()) +
                           "\".*O_DIRECTORY.*= ([0-9]+)")
            .match(calls, renamed);
    ASSERT_TRUE(opened.hasMatch()) << calls.sliced(renamed).toStdString();
    EXPECT_TRUE(QRegularExpression("fsync\\(" + opened.captured(1) + "\\)\\s+= 0")
                    .match(calls, opened.capturedEnd())
                    .hasMatch())
        << calls.sliced(renamed).toStdString();
}

// A kill while the copy was being made left the file untouched: the part-made copy goes,
// nothing is said. A record naming a copy elsewhere never costs that file, also not a
// "name~" an editor made beside the file after the kill.
TEST_F(SafeSaveTest, PartMadeCopiesGoAndOnlyThoseTheProgramMade) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child); // a process that no longer runs
    QDir().mkpath(folder());
    writeFile(target(), "old table");
    const QString copy = QDir(work()).filePath("0123456789abcdef/cal.txt");
    QDir().mkpath(QFileInfo(copy).path());
    writeFile(copy, "old ta");
    const QString users = QDir(folder()).filePath("notes.txt");
    writeFile(users, "the user's");
    const QByteArray pid = QByteArray::number(qint64(child));
    writeFile(QDir(work()).filePath("0123456789abcdef.save"),
              "pid=" + pid + "\ntarget=" + target().toUtf8() + "\nbackup=" + copy.toUtf8() + "\n");
    const QString editors = target() + "~";
    writeFile(editors, "the editor's");
    for (const QString& other : {users, editors})
        writeFile(QDir(work()).filePath(QString::number(qHash(other), 16).rightJustified(16, u'0') + ".save"),
                  "pid=" + pid + "\ntarget=" + target().toUtf8() + "\nbackup=" + other.toUtf8() + "\n");

    EXPECT_EQ(finishInterruptedSaves(), QStringList());
    EXPECT_EQ(entries(work()), QStringList());
    EXPECT_EQ(readAll(target()), "old table");
    EXPECT_EQ(readAll(users), "the user's");
    EXPECT_EQ(readAll(editors), "the editor's");
}

// A save of a program still running is not cleaned from under it.
TEST_F(SafeSaveTest, SaveUnderWayIsLeftAlone) {
    QDir().mkpath(folder());
    SafeSave save(target());
    ASSERT_TRUE(save.open());
    ASSERT_TRUE(save.write("new"));
    EXPECT_EQ(finishInterruptedSaves(), QStringList());
    EXPECT_TRUE(QFile::exists(save.temporaryPath()));
    ASSERT_TRUE(save.commit());
    EXPECT_EQ(readAll(target()), "new");
    EXPECT_EQ(entries(folder()), QStringList{"cal.txt"});
    EXPECT_EQ(entries(work()), QStringList());
}

// Written directly: the copy is made before the first byte and goes once the file is whole;
// a write that fails puts the old text back from it; a copy that cannot be made leaves the
// file untouched.
TEST_F(SafeSaveTest, DirectWriteKeepsACopyUntilItSucceeds) {
    QDir().mkpath(folder());
    writeFile(target(), "old contents");
    QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner);
    test::PermissionChecksApply checks;
    ASSERT_TRUE(checks.active());

    {
        SafeSave save(target());
        ASSERT_TRUE(save.open());
        EXPECT_TRUE(save.isDirect());
        EXPECT_TRUE(save.backupPath().startsWith(work())) << save.backupPath().toStdString();
        EXPECT_EQ(readAll(save.backupPath()), "old contents");
        ASSERT_TRUE(save.write("new"));
        ASSERT_TRUE(save.commit());
    }
    EXPECT_EQ(readAll(target()), "new");
    EXPECT_EQ(entries(work()), QStringList());

    writeFile(target(), "old contents");
    QString error;
    {
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.armed());
        error = saveFileSafely(target(), QByteArray(10000, 'q'));
    }
    EXPECT_TRUE(error.contains("прежнее содержимое файла восстановлено")) << error.toStdString();
    EXPECT_EQ(readAll(target()), "old contents");
    EXPECT_EQ(entries(work()), QStringList());

    // No room for a copy anywhere: the direct way is not taken.
    QFile::setPermissions(work(), QFile::ReadOwner | QFile::ExeOwner);
    const QString refused = saveFileSafely(target(), "new");
    QFile::setPermissions(work(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(refused.contains("копия прежнего содержимого не сделана")) << refused.toStdString();
    EXPECT_EQ(readAll(target()), "old contents");
}

// A link is followed: the file it points to gets the text, the link stays.
TEST_F(SafeSaveTest, LinkIsFollowed) {
    QDir().mkpath(folder());
    writeFile(target(), "old");
    const QString link = QDir(folder()).filePath("link.txt");
    ASSERT_TRUE(QFile::link(target(), link));
    EXPECT_EQ(saveFileSafely(link, "new"), QString());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(target()), "new");
}
