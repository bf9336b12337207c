// The window keeps every received line in its session journal: a tracker restart
// (">SERV=0") empties the view as before, and the lines before it stay on disk. A copy of
// a journal and the saved log say so in the bottom strip.

#include "app/JournalDialog.h"
#include "app/MainWindow.h"
#include "app/StatusStrip.h"
#include "core/AppFolders.h"
#include "log/Journal.h"
#include "log/LogView.h"
#include "tests/common/TestSupport.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

TEST(JournalWindow, ARestartOfTheTrackerEmptiesTheViewButNotTheJournal) {
    test::ensureApp();
    MainWindow form({}, [] { return QList<FoundPort>(); });
    ASSERT_NE(form.journal(), nullptr);
    for (const QByteArray& line : {QByteArray(">DN=12345\r\n"), QByteArray(">GS=9;1;2;12;271\r\n"),
                                   QByteArray(">SERV=0\r\n"), QByteArray(">DN=12345\r\n")})
        form.receiveData(line.constData(), int(line.size()));
    EXPECT_EQ(form.page().logView()->lineCount(), 1); // the reset emptied the view

    form.journal()->flush();
    QByteArray all;
    for (const JournalSegment& s : form.journal()->segments()) {
        QFile f(s.path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        all += f.readAll();
    }
    // The line that caused the reset is logged before the reset empties the view.
    for (const char* line : {">DN=12345\r\n", ">GS=9;1;2;12;271\r\n", ">SERV=0\r\n"})
        EXPECT_TRUE(all.contains(line)) << line << "\n" << all.toStdString();
    EXPECT_EQ(all.count(">DN=12345"), 2);
    EXPECT_GE(form.journal()->segments().size(), 2);
}

// A password behind a lone CR: the editor shows it, the log view and the journal hold the mask.
TEST(JournalWindow, APasswordAnEditorShowsReachesNeitherTheViewNorTheJournal) {
    test::ensureApp();
    MainWindow form({}, [] { return QList<FoundPort>(); });
    ASSERT_NE(form.journal(), nullptr);
    for (const QByteArray& line : {QByteArray(">ISS1=apn;login\r;S3cretC\r\n"),
                                   QByteArray(">PIN2=\r0586\r\n"), QByteArray(">ISS2=apn\r;login;Qz%Xw\r\n")})
        form.receiveData(line.constData(), int(line.size()));
    form.page().render();
    auto* password = form.page().get<QLineEdit>("LL_SS21");
    ASSERT_TRUE(password);
    EXPECT_EQ(password->text(), "S3cretC");
    EXPECT_EQ(form.page().get<QLineEdit>("LL_SS22")->text(), "Qz%Xw");

    QByteArray view;
    for (qsizetype i = 0; i < form.page().logView()->lineCount(); ++i)
        view += form.page().logView()->line(i) + '\n';
    form.journal()->flush();
    QByteArray journal;
    for (const JournalSegment& s : form.journal()->segments()) {
        QFile f(s.path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        journal += f.readAll();
    }
    for (const QByteArray& kept : {view, journal}) {
        EXPECT_FALSE(kept.contains("S3cretC")) << kept.toStdString();
        EXPECT_FALSE(kept.contains("Qz%Xw")) << kept.toStdString();
        EXPECT_TRUE(kept.contains(">ISS1=apn;login\r;****")) << kept.toStdString();
        EXPECT_TRUE(kept.contains(">ISS2=apn\r;login;****")) << kept.toStdString();
        EXPECT_TRUE(kept.contains(">PIN2=****\r0586")) << kept.toStdString(); // the PIN ends at the CR
    }
}

// "Сохранить копию…" asks with a title and a filter Qt understands, so the folder's .log
// files stay in view (none is overwritten unseen); the copy written says so.
TEST(JournalWindow, ACopyIsSavedThroughADialogThatShowsTheLogFiles) {
    test::ensureApp();
    MainWindow form({}, [] { return QList<FoundPort>(); });
    ASSERT_NE(form.journal(), nullptr);
    const QByteArray line(">DN=12345\r\n");
    form.receiveData(line.constData(), int(line.size()));
    form.showJournals();
    auto* journals = form.findChild<JournalDialog*>();
    ASSERT_TRUE(journals);
    ASSERT_GE(journals->table()->rowCount(), 1);
    journals->table()->selectRow(0);
    const QString segment = journals->segmentPath(0);

    QTemporaryDir dir;
    QFile existing(dir.filePath("earlier.log"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    const QString target = dir.filePath("copy.log");
    QString title;
    QStringList filters;
    bool earlierShown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll.stop();
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        dialog->setDirectory(dir.path());
        // The list shows the folder's .log file, enabled (it loads in the background).
        auto* list = dialog->findChild<QAbstractItemView*>("listView");
        earlierShown = list && test::waitFor([&] {
                           const QModelIndexList found = list->model()->match(
                               list->rootIndex().isValid() ? list->model()->index(0, 0, list->rootIndex())
                                                           : QModelIndex(),
                               Qt::DisplayRole, "earlier.log", 1, Qt::MatchExactly);
                           return !found.isEmpty() && (found[0].flags() & Qt::ItemIsEnabled);
                       });
        dialog->selectFile(target);
        static_cast<QDialog*>(dialog)->accept();
    });
    poll.start(20);
    QSignalSpy saved(journals, &JournalDialog::copySaved);
    journals->findChild<QPushButton*>("JournalSaveCopy")->click();
    poll.stop();

    EXPECT_EQ(title, "Сохранить копию журнала");
    EXPECT_EQ(filters.value(0), "Лог-файлы (*.log)");
    EXPECT_TRUE(earlierShown);
    ASSERT_EQ(saved.count(), 1);
    const QString written = saved.at(0).at(0).toString();
    QFile copy(written), original(segment);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
    auto* status = form.findChild<QLabel*>("SaveStatus");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->text().endsWith("Копия журнала сохранена: " + QFileInfo(written).fileName()))
        << status->text().toStdString();
    EXPECT_EQ(journals->findChild<QLabel*>("JournalCopyStatus")->text(), "Копия сохранена: " + written);
}

TEST(JournalWindow, ASavedLogSaysSoInTheBottomStrip) {
    test::ensureApp();
    MainWindow form({}, [] { return QList<FoundPort>(); });
    const QByteArray line(">DN=12345\r\n");
    form.receiveData(line.constData(), int(line.size()));
    auto* status = form.findChild<QLabel*>("SaveStatus");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isHidden());
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.log");
    QSignalSpy finished(&form.pipeline().log(), &ReceiveLog::saveFinished);
    form.pipeline().log().saveTo(path);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(status->isHidden());
    EXPECT_TRUE(status->text().endsWith("Лог-файл сохранён: saved.log")) << status->text().toStdString();
    EXPECT_TRUE(status->toolTip().endsWith("\n" + path)) << status->toolTip().toStdString();
}

QString journalFolder() {
    return appDataFolder() + QStringLiteral("/logs");
}

// A journal that cannot write (here: its folder's name taken by a file, which stops
// root as well as a user) says so below the log, and once it can write again the
// note goes and the segment tells of the gap.
TEST(JournalWindow, AJournalThatCannotWriteSaysSoBelowTheLog) {
    test::ensureApp();
    QDir().mkpath(QFileInfo(journalFolder()).path());
    QDir(journalFolder()).removeRecursively();
    {
        QFile blocker(journalFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    MainWindow form({}, [] { return QList<FoundPort>(); });
    form.show();
    ASSERT_NE(form.journal(), nullptr);
    const LogView* memo = form.page().logView();
    for (const QByteArray& line : {QByteArray(">DN=12345\r\n"), QByteArray(">GS=9;1;2;12;271\r\n")})
        form.receiveData(line.constData(), int(line.size()));
    ASSERT_TRUE(test::waitFor([&] { return !memo->journalNotice().isEmpty(); }, 5000));
    EXPECT_TRUE(memo->journalNotice().startsWith(QStringLiteral("Журнал сеанса не записывается с ")))
        << memo->journalNotice().toStdString();
    const auto* notice = memo->findChild<QLabel*>("LogStorageNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), memo->journalNotice());
    EXPECT_EQ(memo->lineCount(), 2); // the log itself goes on

    ASSERT_TRUE(QFile::remove(journalFolder()));
    ASSERT_TRUE(test::waitFor([&] { return memo->journalNotice().isEmpty(); }, 4 * Journal::kRetryMs));
    EXPECT_FALSE(notice->isVisible());
    form.receiveData(">DN=777\r\n", 9);
    form.journal()->flush();
    QFile segment(form.journal()->currentPath());
    ASSERT_TRUE(segment.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(segment.readAll());
    EXPECT_EQ(text.count(u'\n'), 3) << text.toStdString(); // the segment's mark, the gap, the line
    EXPECT_TRUE(text.endsWith(QStringLiteral("  >DN=777\r\n"))) << text.toStdString();
}

// A size setting that is not a sane number keeps the default: no journal is deleted
// for it, and the log's note says so.
TEST(JournalWindow, ABadSizeSettingKeepsTheJournalsAndSaysSo) {
    test::ensureApp();
    QFile::remove(journalFolder());
    QDir(journalFolder()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(journalFolder()));
    for (int i = 0; i < 3; ++i) {
        QFile old(QDir(journalFolder()).filePath(QStringLiteral("2020-01-01_00-00-0%1_ttyUSB0.log").arg(i)));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(400 * 1024, 'o')); // 1.2 MB in all: over a cap of 1 MB
    }
    QSettings().setValue(QStringLiteral("Journal/MaxTotalMB"), QStringLiteral("2GB"));
    {
        MainWindow form({}, [] { return QList<FoundPort>(); });
        ASSERT_NE(form.journal(), nullptr);
        form.journal()->flush();
        // The old ones are kept, and the start (no port, nothing received) made no empty one.
        EXPECT_EQ(form.journal()->segments().size(), 3);
        EXPECT_TRUE(
            form.page().logView()->journalNotice().contains(QStringLiteral("Journal/MaxTotalMB = «2GB»")))
            << form.page().logView()->journalNotice().toStdString();
    }
    QSettings().remove(QStringLiteral("Journal/MaxTotalMB"));
}

// The bottom strip tells of what happened to the lines out of sight: a journal segment
// deleted by another program (and where lines go now), and, with Log/MaxViewMB, the
// oldest lines leaving the view (its first line says so too).
TEST(JournalWindow, TheStripTellsOfADeletedSegmentAndOfLinesLeavingTheView) {
    test::ensureApp();
    QFile::remove(journalFolder());
    QSettings().setValue(QStringLiteral("Log/MaxViewMB"), 1);
    MainWindow form({}, [] { return QList<FoundPort>(); });
    ASSERT_NE(form.journal(), nullptr);
    auto* status = form.findChild<QLabel*>("SaveStatus");
    ASSERT_TRUE(status);
    const QByteArray first(">DN=12345\r\n");
    form.receiveData(first.constData(), int(first.size()));
    form.journal()->flush();
    const QString deleted = form.journal()->currentPath();
    ASSERT_TRUE(QFile::remove(deleted));
    form.receiveData(first.constData(), int(first.size()));
    ASSERT_TRUE(test::waitFor(
        [&] { return status->text().contains(QStringLiteral("удалён другой программой")); }, 5000))
        << status->text().toStdString();
    EXPECT_TRUE(status->text().contains(QFileInfo(deleted).fileName())) << status->text().toStdString();

    const QByteArray line = ">GS=9;1;2;12;271;" + QByteArray(80, '0') + "\r\n";
    for (int i = 0; i < 3 * 4096; ++i)
        form.receiveData(line.constData(), int(line.size()));
    ASSERT_TRUE(test::waitFor(
        [&] { return status->text().contains(QStringLiteral("Начало лога удалено из окна: ")); }, 5000))
        << status->text().toStdString();
    EXPECT_TRUE(status->text().endsWith(QStringLiteral(" строк (лимит 1 МБ); журнал сеансов хранит их")))
        << status->text().toStdString();
    const LogView* view = form.page().logView();
    EXPECT_TRUE(
        status->text().endsWith(QString(QStringDecoder("windows-1251").decode(view->line(0))).mid(14)));
    const QString note = status->text().mid(status->text().indexOf(QStringLiteral("Начало")));
    EXPECT_EQ(status->toolTip().count(note), 1) << status->toolTip().toStdString();

    // A flood goes on: its notices never cover an address left to be copied.
    auto* strip = form.findChild<StatusStrip*>();
    ASSERT_TRUE(strip);
    strip->showMessage(QStringLiteral("Домашняя страница не открыта. Скопируйте:"),
                       QStringLiteral("https://x"));
    const QByteArray firstShown = view->line(0);
    for (int i = 0; i < 3 * 4096; ++i)
        form.receiveData(line.constData(), int(line.size()));
    ASSERT_TRUE(test::waitFor([&] { return view->line(0) != firstShown; }, 5000)); // dropped again
    QApplication::processEvents();
    EXPECT_EQ(status->text(), QStringLiteral("Домашняя страница не открыта. Скопируйте:"));
    EXPECT_EQ(strip->copyField()->text(), QStringLiteral("https://x"));
    QSettings().remove(QStringLiteral("Log/MaxViewMB"));
}

} // namespace
