// Settings and data of an earlier version are found again under the names without a version.

#include "core/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

class Migration : public ::testing::Test {
  protected:
    QTemporaryDir home;
    QString config() const { return home.filePath("config"); }
    QString data() const { return home.filePath("data"); }

    void write(const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

TEST_F(Migration, TheNewestEarlierVersionMovesOnceAndNothingIsOverwritten) {
    write(config() + "/Korvel/Korvel Diagnost 0.91.conf", "[General]\nHomePageAddress=a\n");
    write(config() + "/Korvel/Korvel Diagnost 0.9.conf", "old");
    write(config() + "/Korvel/Korvel Diagnost 0.91 copy.conf", "not a version");
    write(data() + "/Korvel/Korvel Diagnost 0.91/logs/one.log", "journal");
    write(data() + "/Korvel/Korvel Diagnost 0.91/calibration-drafts/d.json", "draft");

    const FolderMigration first = migrateVersionedFolders(config(), data());
    EXPECT_TRUE(first.problems.isEmpty()) << first.problems.join('\n').toStdString();
    EXPECT_EQ(first.moved.size(), 2);
    EXPECT_EQ(read(config() + "/Korvel/Korvel Diagnost.conf"), "[General]\nHomePageAddress=a\n");
    EXPECT_EQ(read(data() + "/Korvel/Korvel Diagnost/logs/one.log"), "journal");
    EXPECT_EQ(read(data() + "/Korvel/Korvel Diagnost/calibration-drafts/d.json"), "draft");
    EXPECT_FALSE(QFileInfo::exists(data() + "/Korvel/Korvel Diagnost 0.91"));
    EXPECT_EQ(read(config() + "/Korvel/Korvel Diagnost 0.9.conf"), "old");

    // Later starts leave the new names alone, even when an old version wrote again.
    write(data() + "/Korvel/Korvel Diagnost 0.91/logs/two.log", "later");
    const FolderMigration second = migrateVersionedFolders(config(), data());
    EXPECT_TRUE(second.moved.isEmpty());
    EXPECT_TRUE(second.problems.isEmpty());
    EXPECT_EQ(read(data() + "/Korvel/Korvel Diagnost/logs/one.log"), "journal");
    EXPECT_FALSE(QFileInfo::exists(data() + "/Korvel/Korvel Diagnost/logs/two.log"));
}

TEST_F(Migration, NothingToMoveOnAFreshMachine) {
    const FolderMigration result = migrateVersionedFolders(config(), data());
    EXPECT_TRUE(result.moved.isEmpty());
    EXPECT_TRUE(result.problems.isEmpty());
}

TEST_F(Migration, AFailedMoveKeepsTheOldFolderAndSaysWhy) {
    write(data() + "/Korvel/Korvel Diagnost 0.91/logs/one.log", "journal");
    // A dangling link where the new folder goes: not there to use, and no folder can be
    // renamed over it (this holds for root too, unlike a read-only folder).
    ASSERT_TRUE(QFile::link(home.filePath("nowhere"), data() + "/Korvel/Korvel Diagnost"));
    const FolderMigration result = migrateVersionedFolders(config(), data());
    ASSERT_EQ(result.problems.size(), 1);
    EXPECT_TRUE(result.problems.first().contains("Korvel Diagnost 0.91"))
        << result.problems.first().toStdString();
    EXPECT_EQ(read(data() + "/Korvel/Korvel Diagnost 0.91/logs/one.log"), "journal");
}

// A settings file the window cannot keep its state in is named with what is wrong.
TEST_F(Migration, SettingsThatCannotBeKeptAreNamed) {
    write(home.filePath("good.conf"), "[General]\nHomePageAddress=a\n");
    write(home.filePath("garbage.conf"), "a=1\n[Wind\xff\n"); // cut off, a section never closed
    QDir().mkpath(home.filePath("folder.conf"));
    write(home.filePath("plain"), "a file where a folder should be");
    write(home.filePath("readonly.conf"), "[General]\nHomePageAddress=a\n");
    QFile::setPermissions(home.filePath("readonly.conf"), QFile::ReadOwner);

    struct Case {
        const char* file;
        const char* says; // empty: no problem
    };
    const Case cases[] = {
        {"good.conf", ""},
        {"new/deeper/fresh.conf", ""}, // made at exit, with its folders
        {"garbage.conf", "испорчен"},
        {"folder.conf", "папка"},
        {"plain/sub/x.conf", "не может быть создан"},
        {"readonly.conf", "только для чтения"},
    };
    for (const Case& c : cases) {
        if (QByteArray(c.file) == "readonly.conf" && QFileInfo(home.filePath(c.file)).isWritable())
            continue; // root writes it anyway
        const QSettings settings(home.filePath(c.file), QSettings::IniFormat);
        const QString problem = settingsProblem(settings);
        EXPECT_EQ(problem.isEmpty(), !*c.says) << c.file << ": " << problem.toStdString();
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.says))) << c.file << ": " << problem.toStdString();
        if (*c.says) {
            EXPECT_TRUE(problem.contains(home.filePath(c.file))) << problem.toStdString();
        }
    }
}

} // namespace
