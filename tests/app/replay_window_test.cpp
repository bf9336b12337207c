// Replay of a saved log in the real window offscreen: the page it builds is the page
// korvel-dump prints for the same file, the state field names the file, the strip
// drives the player, a port and a replay take each other's place, and a journal
// segment can be played from the journal window.

#include "app/JournalDialog.h"
#include "app/MainWindow.h"
#include "app/ReplayController.h"
#include "app/ReplayStrip.h"
#include "commands/SimFields.h"
#include "display/Widgets.h"
#include "log/Journal.h"
#include "log/LogView.h"
#include "model/PageModel.h"
#include "tests/common/Pty.h"
#include "tests/common/QtPrinters.h"
#include "tests/common/TestSupport.h"
#include "tools/dump/PageRead.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QStringDecoder>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvel;

namespace {

QList<FoundPort> noSystemPorts() {
    return {};
}

QByteArray dumpOf(const QString& capture) {
    QProcess dump;
    dump.start(QStringLiteral(KORVEL_DUMP), {capture, QStringLiteral("--locale"), QStringLiteral("ru_RU")});
    EXPECT_TRUE(dump.waitForFinished(60000));
    EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    return dump.readAllStandardOutput();
}

// The printed lines, without the port and state fields (they tell a replay from a
// dump). The SIM settings editors are compared by their text only: the window checks
// what they hold and colours it, the dump's bare page does not.
QStringList comparable(const QByteArray& tsv, const QSet<QString>& editors) {
    QStringList out;
    for (const QString& line : QString::fromUtf8(tsv).split(u'\n', Qt::SkipEmptyParts)) {
        const QString name = line.section(u'\t', 0, 0);
        if (name == QLatin1String("L_PNUM") || name == QLatin1String("L_PSTAT")) continue;
        out << (editors.contains(name) ? line.section(u'\t', 0, 1) : line);
    }
    return out;
}

// The page as its widgets show it, one line per value field, caption, bar and list of
// refused sensors: name, text, colour, whether its row is open, and a value's note.
QStringList shownPage(LoggerPage& page) {
    QStringList out;
    const auto line = [](const QWidget* w, const QString& text, const QString& note = {}) {
        const QWidget* row = LoggerPage::rowOf(w);
        return QStringList{w->objectName(), text, QColor::fromRgb(fontColor(w)).name(),
                           panelHeight(row) >= 2 ? "1" : "0", note}
            .join(u'\t');
    };
    for (QWidget* w : page.valueFields()) {
        if (auto* value = qobject_cast<ValueLabel*>(w))
            out << line(w, value->text(), value->note());
        else if (auto* mask = qobject_cast<MaskEdit*>(w))
            out << line(w, mask->inputMask().isEmpty() ? mask->text() : mask->displayText(), mask->toolTip());
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            out << line(w, edit->text(), edit->toolTip());
    }
    const PageModel& model = page.model();
    for (int slot = model.valueSlotCount(); slot < model.slotCount(); ++slot) {
        const char* name = model.slotName(slot);
        if (auto* bar = page.get<QProgressBar>(name))
            out << QStringLiteral("%1\t%2").arg(QString::fromLatin1(name)).arg(bar->value());
        else if (auto* caption = page.get<QLabel>(name))
            out << line(caption, caption->text());
    }
    for (const char* name : {"UnslottedLls", "UnslottedOneWire"}) {
        const QWidget* row = page.find(name);
        const auto* list = row->findChild<QLabel*>(QString::fromLatin1(name) + QStringLiteral("List"));
        out << QStringList{name, list->text(), QColor::fromRgb(fontColor(list)).name(),
                           row->isHidden() ? "0" : "1", QString()}
                   .join(u'\t');
    }
    return out;
}

// The same lines as the model holds them.
QStringList modelPage(const PageModel& model) {
    QStringList out;
    for (int slot = 0; slot < model.slotCount(); ++slot) {
        const QString name = QString::fromLatin1(model.slotName(slot));
        const QString open = model.isSlotRowOpen(slot) ? "1" : "0";
        switch (model.slotKind(slot)) {
        case PageModel::SlotKind::Value:
        case PageModel::SlotKind::Editor: {
            const PageModel::Value& v = model.valueAt(slot);
            const bool editor = model.slotKind(slot) == PageModel::SlotKind::Editor;
            const bool pin = name.startsWith(QLatin1String("LL_SP"));
            QString note = v.note;
            if (editor) note = v.problem.isEmpty() ? v.note : v.problem;
            out << QStringList{name, pin ? pinDisplayText(v.text) : v.text,
                               QColor::fromRgb(PageModel::shownColor(v, editor)).name(), open, note}
                       .join(u'\t');
            break;
        }
        case PageModel::SlotKind::Caption:
            out << QStringList{name, model.captionAt(slot), "#808080", open, QString()}.join(u'\t');
            break;
        case PageModel::SlotKind::Bar:
            out << QStringLiteral("%1\t%2").arg(name).arg(model.barAt(slot));
            break;
        case PageModel::SlotKind::Unslotted:
            out << QStringList{name, model.unslottedAt(slot), "#ff0000",
                               model.unslottedAt(slot).isEmpty() ? "0" : "1", QString()}
                       .join(u'\t');
            break;
        }
    }
    return out;
}

QString differences(const QStringList& shown, const QStringList& held) {
    QStringList out;
    for (qsizetype i = 0; i < std::max(shown.size(), held.size()); ++i)
        if (shown.value(i) != held.value(i))
            out << QStringLiteral("shown %1\n held %2").arg(shown.value(i), held.value(i));
    return out.join(u'\n');
}

class ReplayWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::ensureApp();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }

    test::Pty pty;
    MainWindow form{{pty.path}, noSystemPorts};
    ReplayPlayer& player = form.replay().player();
    ReplayStrip* strip = form.replay().strip();

    ReplayWindow() { form.setShowErrorBoxes(false); }

    QLabel* label(const char* name) { return form.page().get<QLabel>(name); }
    bool playToEnd() {
        player.setSpeed(ReplayPlayer::Speed::Fastest);
        return test::waitFor([&] { return player.atEnd(); }, 20000);
    }
};

TEST_F(ReplayWindow, BuildsThePageKorvelDumpPrints) {
    QStringList captures{QStringLiteral(SOURCE_DIR "/docs/captures/identity-gsm-navigation.log")};
    for (const QString& name : QDir(QStringLiteral(SOURCE_DIR "/tests/golden")).entryList({"*.log"}))
        captures << QStringLiteral(SOURCE_DIR "/tests/golden/") + name;
    for (const QString& capture : captures) {
        SCOPED_TRACE(capture.toStdString());
        MainWindow window({}, noSystemPorts); // the editors keep their text over a display reset
        window.setShowErrorBoxes(false);
        QSet<QString> editors;
        for (QWidget* w : window.page().valueFields())
            if (qobject_cast<MaskEdit*>(w)) editors << w->objectName();
        ASSERT_TRUE(window.startReplay(capture));
        window.replay().player().setSpeed(ReplayPlayer::Speed::Fastest);
        ASSERT_TRUE(test::waitFor([&] { return window.replay().player().atEnd(); }, 20000));
        window.page().render();
        const QStringList replayed =
            comparable(dump::formatTsv(dump::readPage(window.pipeline().model())), editors);
        const QStringList dumped = comparable(dumpOf(capture), editors);
        ASSERT_FALSE(dumped.isEmpty());
        QStringList differences;
        for (qsizetype i = 0; i < std::max(replayed.size(), dumped.size()); ++i)
            if (replayed.value(i) != dumped.value(i))
                differences
                    << QStringLiteral("replayed %1\n  dumped %2").arg(replayed.value(i), dumped.value(i));
        EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
    }
    // The log view holds the lines with their recorded stamps, the saved log's closing
    // empty line included: it takes the stamp of the line before it, not the wall clock.
    ASSERT_TRUE(form.startReplay(captures.first()));
    ASSERT_TRUE(playToEnd());
    const LogView& memo = *form.page().logView();
    ASSERT_EQ(memo.lineCount(), 26);
    EXPECT_EQ(memo.line(0), "10:05:03.000  >DI=201;3;14");
    EXPECT_EQ(memo.line(24), "10:05:05.400  >RW=100;3396");
    EXPECT_EQ(memo.line(25), "10:05:05.400  ");
}

// A log that runs over midnight keeps its recorded stamps in the log: the replay hands
// each line on with its own time.
TEST_F(ReplayWindow, ALogOverMidnightKeepsItsStamps) {
    QTemporaryDir dir;
    const QString path = dir.filePath("midnight.log");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("23:59:59.900  >DN=1\r\n00:00:00.100  >DN=2\r\n\r\n");
    file.close();
    ASSERT_TRUE(form.startReplay(path));
    ASSERT_TRUE(playToEnd());
    const ReceiveLog& log = form.pipeline().log();
    ASSERT_EQ(log.lineCount(), 3);
    EXPECT_EQ(log.line(0), "23:59:59.900  >DN=1");
    EXPECT_EQ(log.line(1), "00:00:00.100  >DN=2");
    EXPECT_EQ(log.line(2), "00:00:00.100  ");
}

// The window shows what its model holds, on its refresh tick while shown: every value
// with its colour and note, the editors, captions, bars, lists and open rows; also after
// the link went (grey with the note) and after a reset.
TEST_F(ReplayWindow, ThePageShowsWhatItsModelHolds) {
    QStringList captures;
    for (const QString& name : QDir(QStringLiteral(SOURCE_DIR "/tests/golden")).entryList({"*.log"}))
        captures << QStringLiteral(SOURCE_DIR "/tests/golden/") + name;
    ASSERT_FALSE(captures.isEmpty());
    MainWindow window({}, noSystemPorts);
    window.setShowErrorBoxes(false);
    window.resize(1280, 800);
    window.show();
    const PageModel& model = window.pipeline().model();
    // The fields are the page's, in its order.
    ASSERT_EQ(qsizetype(model.valueSlotCount()), window.page().valueFields().size());
    for (int slot = 0; slot < model.valueSlotCount(); ++slot)
        EXPECT_EQ(window.page().valueFields()[size_t(slot)]->objectName(),
                  QString::fromLatin1(model.slotName(slot)));
    for (const QString& capture : captures) {
        SCOPED_TRACE(capture.toStdString());
        ASSERT_TRUE(window.startReplay(capture));
        window.replay().player().setSpeed(ReplayPlayer::Speed::Fastest);
        ASSERT_TRUE(
            test::waitFor([&] { return window.replay().player().atEnd() && !model.hasChanges(); }, 20000));
        EXPECT_EQ(differences(shownPage(window.page()), modelPage(model)), QString());
        window.pipeline().model().markValuesStale(QStringLiteral("Получено до потери связи в 10:00:00"));
        ASSERT_TRUE(test::waitFor([&] { return !model.hasChanges(); }));
        EXPECT_EQ(differences(shownPage(window.page()), modelPage(model)), QString());
    }
    window.resetDisplay();
    EXPECT_EQ(differences(shownPage(window.page()), modelPage(model)), QString());
}

TEST_F(ReplayWindow, StateFieldNamesTheFileAndCommandsStayOff) {
    QTemporaryDir dir;
    const QString path = dir.filePath("saved log.log");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("10:00:00.000  >DN=4242\r\n");
    file.close();

    ASSERT_TRUE(form.startReplay(path));
    EXPECT_EQ(label("L_PSTAT")->text(), "Воспроизведение: saved log.log");
    EXPECT_EQ(fontColor(label("L_PSTAT")), 0xFF000000);
    EXPECT_FALSE(strip->isHidden());
    ASSERT_TRUE(playToEnd());
    EXPECT_EQ(form.page().get<QLineEdit>("LL_DN")->text(), "4242");
    for (const char* command : {"DoCommand", "LogOn", "DeviceRestart", "SettingsPinWrite"})
        EXPECT_FALSE(form.action(command)->isEnabled()) << command;

    // Closing the strip ends the replay and empties the page.
    strip->closeButton()->click();
    EXPECT_FALSE(player.isActive());
    EXPECT_TRUE(strip->isHidden());
    EXPECT_EQ(label("L_PSTAT")->text(), "Нет подключения");
    EXPECT_EQ(fontColor(label("L_PSTAT")), 0xFFFF0000);
    EXPECT_EQ(form.page().get<QLineEdit>("LL_DN")->text(), "-");

    // A file that cannot be read changes nothing and says why.
    QString reported;
    QObject::connect(&form, &MainWindow::errorReported, [&](const QString& m) { reported = m; });
    EXPECT_FALSE(form.startReplay(dir.filePath("missing.log")));
    EXPECT_TRUE(reported.contains(dir.filePath("missing.log"))) << reported.toStdString();
    EXPECT_FALSE(player.isActive());
    EXPECT_EQ(label("L_PSTAT")->text(), "Нет подключения");
}

// A picture is not played as a log: refused with the reason, unless opened anyway (the
// window asks; "Открыть всё равно" plays it).
TEST_F(ReplayWindow, AFileThatIsNoLogIsRefusedUnlessOpenedAnyway) {
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.log");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001") + "\r\n>DN=5\r\n");
    file.close();

    QString reported;
    QObject::connect(&form, &MainWindow::errorReported, [&](const QString& m) { reported = m; });
    EXPECT_FALSE(form.startReplay(path));
    EXPECT_TRUE(reported.startsWith("Файл не похож на журнал приёма: " + path)) << reported.toStdString();
    EXPECT_FALSE(player.isActive());

    // In the window the user is asked.
    form.setShowErrorBoxes(true);
    bool asked = false;
    QTimer::singleShot(0, [&] {
        // Whatever is found, the box is closed: a missing button fails the test, never hangs it.
        auto* box = form.findChild<QMessageBox*>("NotALogBox");
        if (!box) return;
        asked = true;
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        QAbstractButton* open = nullptr;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Открыть всё равно") open = b;
        if (open)
            open->click();
        else
            box->reject();
    });
    EXPECT_TRUE(form.startReplay(path));
    EXPECT_TRUE(asked);
    form.setShowErrorBoxes(false);
    ASSERT_TRUE(playToEnd());
    EXPECT_EQ(form.page().get<QLineEdit>("LL_DN")->text(), "5");
}

// A line far longer than the receive path ever hands over plays as the packets a port
// would give: pieces of the packet bound, each a log line of its own.
TEST_F(ReplayWindow, AHugeLinePlaysInPacketsOfTheReceiveBound) {
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.log");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const qsizetype huge = 256 * kMaxPacketBytes + 1;
    file.write("10:00:00.000  >DN=77\r\n" + QByteArray(huge, 'x') + "\r\n10:00:01.000  >DN=88\r\n");
    file.close();

    ASSERT_TRUE(form.startReplay(path));
    ASSERT_TRUE(playToEnd());
    EXPECT_EQ(form.page().get<QLineEdit>("LL_DN")->text(), "88");
    const LogView& memo = *form.page().logView();
    ASSERT_EQ(memo.lineCount(), 1 + 257 + 1);
    qsizetype longest = 0;
    for (qsizetype i = 0; i < memo.lineCount(); ++i)
        longest = std::max(longest, memo.line(i).size());
    EXPECT_EQ(longest, kSavedLogStampLength + kMaxPacketBytes);
    EXPECT_EQ(memo.line(257), "10:00:00.000  x");
    EXPECT_EQ(player.lineCount(), 259);
}

// An endless input (a device, not a file) starts at once: it is not counted ahead, the
// strip shows the lines so far as a lower bound, and the lines are cut at the bound.
TEST_F(ReplayWindow, AnEndlessInputStartsAtOnce) {
    ASSERT_TRUE(form.startReplay(QStringLiteral("/dev/zero"), true)); // NULs: opened "anyway"
    EXPECT_TRUE(player.isCounting());
    player.setSpeed(ReplayPlayer::Speed::Fastest);
    ASSERT_TRUE(test::waitFor([&] { return player.position() >= 3 * ReplayPlayer::kBatchLines; }));
    player.setPaused(true);
    QApplication::processEvents();
    EXPECT_TRUE(strip->lineLabel()->text().contains(QStringLiteral(" из ≥")))
        << strip->lineLabel()->text().toStdString();
    EXPECT_FALSE(strip->lineLabel()->toolTip().isEmpty());
    EXPECT_EQ(form.page().logView()->line(0).size(), kSavedLogStampLength + kMaxPacketBytes);
    form.replay().stop();
}

// A named pipe as "Открыть лог-файл…" opens it: the window does not wait for a writer, the
// strip says it waits for data, and a writer's lines reach the page as they come.
TEST_F(ReplayWindow, ANamedPipePlaysWithoutHoldingTheWindow) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("stream.log");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(form.startReplay(fifo)); // neither the check of its start nor the open waits
    QApplication::processEvents();
    EXPECT_FALSE(strip->isHidden());
    EXPECT_EQ(strip->lineLabel()->text(), "Ожидание данных из канала…");
    EXPECT_FALSE(player.atEnd());

    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const QByteArray line = "10:05:00.000  >DN=777\r\n";
    ASSERT_EQ(::write(writer, line.constData(), size_t(line.size())), line.size());
    ASSERT_TRUE(test::waitFor([&] { return form.page().get<QLineEdit>("LL_DN")->text() == "777"; }));
    ASSERT_TRUE(test::waitFor([&] {
        return strip->lineLabel()->text().endsWith("Ожидание данных из канала…");
    })) << strip->lineLabel()->text().toStdString();
    EXPECT_TRUE(strip->lineLabel()->text().startsWith("Строка 1 из "))
        << strip->lineLabel()->text().toStdString();
    ::close(writer);
    ASSERT_TRUE(test::waitFor([&] { return player.atEnd(); }));
    EXPECT_TRUE(strip->lineLabel()->text().endsWith(", конец")) << strip->lineLabel()->text().toStdString();
    form.replay().stop();
}

TEST_F(ReplayWindow, APortAndAReplayTakeEachOthersPlace) {
    const QString capture = QStringLiteral(SOURCE_DIR "/docs/captures/identity-gsm-navigation.log");
    form.connection().connectToPort(1);
    ASSERT_TRUE(form.connection().isConnected());
    ASSERT_TRUE(form.action("DoCommand")->isEnabled());

    // A replay closes the open port.
    ASSERT_TRUE(form.startReplay(capture));
    EXPECT_FALSE(form.connection().isConnected());
    EXPECT_EQ(label("L_PNUM")->text(), "-");
    EXPECT_FALSE(form.action("DoCommand")->isEnabled());
    ASSERT_TRUE(playToEnd());
    EXPECT_EQ(form.page().get<QLineEdit>("LL_DN")->text(), "12345");

    // Choosing the port again ends the replay; the replayed values go.
    form.connection().portEntries().first()->trigger();
    EXPECT_TRUE(form.connection().isConnected());
    EXPECT_FALSE(player.isActive());
    EXPECT_TRUE(strip->isHidden());
    EXPECT_EQ(label("L_PSTAT")->text(), "Ok");
    EXPECT_EQ(form.page().get<QLineEdit>("LL_DN")->text(), "-");
    EXPECT_EQ(form.page().logView()->lineCount(), 0);
    // The port's lines are stamped with the wall clock again, not the log's.
    ASSERT_TRUE(pty.write(">DN=7\r\n"));
    ASSERT_TRUE(test::waitFor([&] { return form.page().logView()->lineCount() == 1; }));
    EXPECT_FALSE(form.page().logView()->line(0).startsWith("10:05:05.400"));
}

TEST_F(ReplayWindow, TheStripDrivesThePlayer) {
    ASSERT_TRUE(form.startReplay(QStringLiteral(SOURCE_DIR "/docs/captures/identity-gsm-navigation.log")));
    player.waitForCount(); // counted on a worker thread while the first lines play
    strip->pauseButton()->click();
    EXPECT_TRUE(player.isPaused());
    EXPECT_EQ(strip->pauseButton()->text(), "Продолжить");
    strip->speedButton(1)->click();
    EXPECT_EQ(player.speed(), ReplayPlayer::Speed::Tenfold);
    strip->speedButton(2)->click();
    EXPECT_EQ(player.speed(), ReplayPlayer::Speed::Fastest);

    // A click on the slider jumps there, even while paused.
    EXPECT_EQ(strip->slider()->maximum(), 26);
    strip->slider()->setValue(10);
    ASSERT_TRUE(test::waitFor([&] { return player.position() == 10; }));
    EXPECT_TRUE(player.isPaused());
    EXPECT_EQ(form.page().logView()->lineCount(), 10);
    EXPECT_EQ(strip->lineLabel()->text(), "Строка 10 из 26, 10:05:03.900");
    // Back: the page is built again from the first line.
    strip->slider()->setValue(3);
    ASSERT_TRUE(test::waitFor([&] { return player.position() == 3; }));
    EXPECT_EQ(form.page().logView()->lineCount(), 3);
    EXPECT_EQ(form.page().get<QLineEdit>("LL_DN")->text(), "12345");
    EXPECT_EQ(form.page().get<QLineEdit>("LL_MN")->text(), "352099001761481");
    EXPECT_EQ(strip->slider()->value(), 3);

    strip->pauseButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return player.atEnd(); }));
    EXPECT_TRUE(strip->lineLabel()->text().endsWith(", конец")) << strip->lineLabel()->text().toStdString();
    EXPECT_FALSE(strip->pauseButton()->isEnabled());
}

// The strip fits above the page at the smallest and a large window: its parts lie
// inside it without overlapping, the texts are whole, and the page starts below it.
TEST_F(ReplayWindow, TheStripFitsAtEverySize) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QString(120, u'ж') + QStringLiteral(".log"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 123456; ++i)
        file.write(">DN=1\r\n");
    file.close();
    for (const QSize size : {QSize(1024, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        form.resize(size);
        form.show();
        ASSERT_TRUE(form.startReplay(path));
        player.setPaused(true);
        player.waitForCount();
        if (size.width() == 1024) { // the longest line number, where room is tightest
            player.seek(123455);
            ASSERT_TRUE(test::waitFor([&] { return player.position() == 123455; }, 60000));
        }
        QApplication::processEvents();
        ASSERT_TRUE(strip->isVisible());
        const QRect stripRect = strip->geometry();
        EXPECT_FALSE(stripRect.intersects(form.pages()->geometry()));
        EXPECT_EQ(stripRect.width(), form.centralWidget()->width());
        QList<QWidget*> parts;
        for (QWidget* w : strip->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible()) parts << w;
        for (int i = 0; i < parts.size(); ++i) {
            EXPECT_TRUE(strip->rect().contains(parts[i]->geometry())) << parts[i]->objectName().toStdString();
            for (int j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
                    << parts[i]->objectName().toStdString() << " " << parts[j]->objectName().toStdString();
        }
        for (QLabel* l : strip->findChildren<QLabel*>()) {
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
                << l->objectName().toStdString() << " " << l->text().toStdString();
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
        }
        auto* name = strip->findChild<QLabel*>("ReplayFile");
        EXPECT_TRUE(name->text().contains(QChar(0x2026))); // the long name, visibly cut
        EXPECT_EQ(name->toolTip(), path);
        form.replay().stop();
    }
}

TEST_F(ReplayWindow, AJournalSegmentPlaysFromTheJournalWindow) {
    ASSERT_NE(form.journal(), nullptr);
    form.connection().connectToPort(1);
    ASSERT_TRUE(pty.write(">DN=777\r\n>MN=352099001761481\r\n"));
    ASSERT_TRUE(test::waitFor([&] { return form.page().logView()->lineCount() == 2; }));
    form.connection().stop();

    form.findChild<QAction*>("JournalsAction")->trigger();
    auto* dialog = form.findChild<JournalDialog*>();
    ASSERT_NE(dialog, nullptr);
    int row = 0; // the segment of this session, named after the unit
    while (row < dialog->table()->rowCount() && !dialog->segmentPath(row).contains("777"))
        ++row;
    ASSERT_LT(row, dialog->table()->rowCount());
    dialog->table()->selectRow(row);
    const QString segment = dialog->segmentPath(row);
    form.resetDisplay();
    dialog->findChild<QPushButton*>("JournalReplay")->click();
    ASSERT_TRUE(player.isActive());
    EXPECT_EQ(player.path(), segment);
    EXPECT_EQ(label("L_PSTAT")->text(), "Воспроизведение: " + QFileInfo(segment).fileName());
    ASSERT_TRUE(playToEnd());
    EXPECT_EQ(form.page().get<QLineEdit>("LL_DN")->text(), "777");
    ASSERT_EQ(form.page().logView()->lineCount(), 3); // the segment's mark, then the lines
    EXPECT_TRUE(QString(QStringDecoder("windows-1251").decode(form.page().logView()->line(0)))
                    .endsWith(Journal::segmentMark()));
    // The replayed lines do not go into the journal a second time.
    form.journal()->flush();
    for (const JournalSegment& s : form.journal()->segments()) {
        QFile f(s.path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll().count(">DN=777"), s.path == segment ? 1 : 0) << s.path.toStdString();
    }
}

TEST_F(ReplayWindow, TheFileMenuOffersIt) {
    QMenu* file = form.menuBar()->findChild<QMenu*>("FileItem");
    QStringList captions;
    for (QAction* a : file->actions())
        captions << a->text();
    EXPECT_EQ(captions.mid(0, 4), (QStringList{"Очистить лог-файл", "Сохранить лог-файл в..",
                                               "Открыть лог-файл…", "Журналы сеансов…"}));
    EXPECT_EQ(form.action("OpenLogAction")->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_TRUE(form.action("OpenLogAction")->isEnabled());
}

} // namespace
