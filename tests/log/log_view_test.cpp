#include "TestSupport.h"
#include "log/LogView.h"
#include "tests/common/QtPrinters.h"
#include "tests/common/TestFiles.h"

#include <QHelpEvent>
#include <QToolTip>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>

using namespace korvel;
using korvel::test::readAll;

namespace {

class qtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { korvel::test::ensureApp(); }
};

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new qtEnvironment);

QByteArray savedForm(const ReceiveLog& log) {
    QByteArray bytes;
    for (qsizetype i = 0; i < log.lineCount(); ++i)
        bytes += log.line(i) + "\r\n";
    return bytes + "\r\n";
}

// A moment whose local time is 07:03:09.042.
qint64 sevenOThree() {
    return QDateTime(QDate(2024, 12, 14), QTime(7, 3, 9, 42)).toMSecsSinceEpoch();
}

// A view of a log, shown offscreen, wide enough that short lines do not wrap.
class LogViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        view.setLog(&log);
        view.resize(600, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void writeLog(QByteArrayView text) { log.appendReceived(text, sevenOThree()); }
    void write(int count, const QByteArray& prefix = "line") {
        for (int i = 0; i < count; ++i)
            writeLog(prefix + QByteArray::number(i));
    }
    // The lines all fit and the view shows them from the end: its refresh has run.
    bool refreshed() const {
        const int fit = view.viewport()->height() / view.fontMetrics().lineSpacing();
        return view.verticalScrollBar()->maximum() == std::max<qsizetype>(0, log.lineCount() - fit);
    }
    int rowY(int row) const {
        const int spacing = view.fontMetrics().lineSpacing();
        return row * spacing + spacing / 2;
    }
    QString copied() {
        QGuiApplication::clipboard()->clear();
        QTest::keySequence(&view, QKeySequence::Copy);
        return QGuiApplication::clipboard()->text();
    }
    QScrollBar* Bar() { return view.verticalScrollBar(); }

    ReceiveLog log;
    LogView view;
};

} // namespace

TEST(LogDisplay, DecodesWindows1251AndShowsControlCharacters) {
    EXPECT_EQ(logDisplayText("\xCF\xF0\xE8\xE2\xE5\xF2"), QStringLiteral("Привет"));
    EXPECT_EQ(logDisplayText(QByteArray(">A\r\n\tB\0\x7F", 8)), QStringLiteral(">A␍␊␉B␀␡"));
}

TEST_F(LogViewTest, ClickDragAndShiftClickSelectLinesForCopy) {
    write(6);
    QWidget* vp = view.viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(20, rowY(1)));
    EXPECT_EQ(copied(), "07:03:09.042  line1");

    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, rowY(3)));
    EXPECT_EQ(copied(), "07:03:09.042  line1\n07:03:09.042  line2\n07:03:09.042  line3");

    // Dragging upwards selects from the press point to the release point.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(20, rowY(4)));
    QMouseEvent move(QEvent::MouseMove, QPointF(20, rowY(2)), vp->mapToGlobal(QPointF(20, rowY(2))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(20, rowY(2)));
    EXPECT_EQ(view.selectionFirst(), 2);
    EXPECT_EQ(view.selectionLast(), 4);

    QTest::keySequence(&view, QKeySequence::SelectAll);
    EXPECT_EQ(copied().split(u'\n').size(), 6);

    // A click below the last line selects nothing.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(20, rowY(10)));
    EXPECT_EQ(view.selectionFirst(), -1);
    EXPECT_FALSE(view.isFollowingPaused());
}

// Copy gives the decoded text of the lines, Cyrillic included.
TEST_F(LogViewTest, CopyDecodesWindows1251) {
    writeLog("\xCF\xF0\xE8\xE2\xE5\xF2");
    view.selectAll();
    EXPECT_EQ(copied(), QStringLiteral("07:03:09.042  Привет"));
}

TEST_F(LogViewTest, ClearEmptiesLogSelectionAndScrollRange) {
    write(500);
    view.selectAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->maximum() > 0; }));
    log.clear();
    EXPECT_EQ(view.lineCount(), 0);
    EXPECT_EQ(view.selectionFirst(), -1);
    EXPECT_EQ(Bar()->maximum(), 0);
    EXPECT_EQ(copied(), QString());
    writeLog("again");
    ASSERT_EQ(view.lineCount(), 1);
    EXPECT_EQ(view.line(0), "07:03:09.042  again");
}

// At the bottom the view follows new lines; scrolled up, it keeps the reader's place.
TEST_F(LogViewTest, FollowsNewestLineOnlyFromTheBottom) {
    const int fit = view.viewport()->height() / view.fontMetrics().lineSpacing();
    write(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->maximum() == 100 - fit; }));
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
    EXPECT_EQ(view.lineAt(rowY(fit - 1)), 99);

    Bar()->setValue(10);
    write(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->maximum() == 150 - fit; }));
    EXPECT_EQ(Bar()->value(), 10);
    EXPECT_EQ(view.lineAt(rowY(0)), 10);

    Bar()->setValue(Bar()->maximum());
    write(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->maximum() == 200 - fit; }));
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
}

// A selection dragged over the bottom lines holds them in view while lines keep coming, and
// the note counts those lines; clearing the selection follows the end again.
TEST_F(LogViewTest, SelectingPausesTheFollowingUntilTheSelectionIsCleared) {
    const int fit = view.viewport()->height() / view.fontMetrics().lineSpacing();
    write(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed(); }));
    QWidget* vp = view.viewport();
    const int bottom = rowY(fit - 1);
    const qsizetype bottomLine = view.lineAt(bottom);
    ASSERT_EQ(bottomLine, 99);

    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(20, bottom));
    write(5, "more");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->maximum() == 105 - fit; }));
    EXPECT_EQ(view.lineAt(bottom), bottomLine) << "the line pressed stays under the mouse";
    QMouseEvent move(QEvent::MouseMove, QPointF(20, rowY(fit - 3)),
                     vp->mapToGlobal(QPointF(20, rowY(fit - 3))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(20, rowY(fit - 3)));
    EXPECT_EQ(view.selectionFirst(), 97);
    EXPECT_EQ(view.selectionLast(), 99);
    ASSERT_TRUE(view.pauseNote()->isVisible());
    EXPECT_EQ(view.pauseNote()->text(), "Пауза прокрутки — новые строки: 5");

    // Released, the selection still holds the view.
    write(3, "late");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->maximum() == 108 - fit; }));
    EXPECT_EQ(view.lineAt(bottom), bottomLine);
    EXPECT_EQ(view.pauseNote()->text(), "Пауза прокрутки — новые строки: 8");
    EXPECT_EQ(copied().split(u'\n').size(), 3);

    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(view.selectionFirst(), -1);
    EXPECT_FALSE(view.pauseNote()->isVisible());
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
    write(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->maximum() == 110 - fit; }));
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
}

// Scrolling to the end follows again with the selection kept; so does End, also when the end
// is already in view. A selection of everything pauses too.
TEST_F(LogViewTest, ScrollingToTheEndFollowsAgainAndKeepsTheSelection) {
    const int fit = view.viewport()->height() / view.fontMetrics().lineSpacing();
    write(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed(); }));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(20, rowY(2)));
    write(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->maximum() == 110 - fit; }));
    ASSERT_TRUE(view.isFollowingPaused());
    Bar()->setValue(Bar()->maximum() - 3); // scrolling on, not yet at the end
    EXPECT_TRUE(view.isFollowingPaused());
    Bar()->setValue(Bar()->maximum());
    EXPECT_FALSE(view.isFollowingPaused());
    EXPECT_FALSE(view.pauseNote()->isVisible());
    EXPECT_NE(view.selectionFirst(), -1);
    write(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->maximum() == 115 - fit; }));
    EXPECT_EQ(Bar()->value(), Bar()->maximum());

    view.selectAll();
    EXPECT_TRUE(view.isFollowingPaused());
    EXPECT_EQ(view.pauseNote()->text(), "Пауза прокрутки — новые строки: 0");
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_FALSE(view.isFollowingPaused());
    write(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->maximum() == 120 - fit; }));
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
}

// The scroll bar repaints when its thumb moves or changes size, not for every line that
// lengthens a long log whose thumb already sits at the bottom at its smallest.
TEST_F(LogViewTest, ScrollBarRepaintsOnlyWhenItsThumbChanges) {
    const test::EventCounter counter(Bar());
    // The scroll range each paint of the lines saw: the refresh sets the range, then asks
    // for the paint, and the bar repaints (if it does) in the same pass as the lines.
    struct RangeAtPaint : QObject {
        QScrollBar* bar;
        int maximum = -1;
        explicit RangeAtPaint(QScrollBar* b) : bar(b) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) maximum = bar->maximum();
            return false;
        }
    } painted(Bar());
    view.viewport()->installEventFilter(&painted);
    const int fit = view.viewport()->height() / view.fontMetrics().lineSpacing();
    auto settle = [&](int lines) {
        ASSERT_GT(lines - fit, 0);
        EXPECT_TRUE(test::waitFor([&] { return painted.maximum == lines - fit; }, 10000)) << painted.maximum;
    };
    write(40);
    settle(40);
    const int afterFew = counter.count(QEvent::Paint);
    EXPECT_GT(afterFew, 0);

    write(4000); // the thumb shrinks
    settle(4040);
    const int afterMany = counter.count(QEvent::Paint);
    EXPECT_GT(afterMany, afterFew);

    write(100); // the thumb stays at the bottom, as small as it gets
    settle(4140);
    EXPECT_EQ(counter.count(QEvent::Paint), afterMany);
    EXPECT_EQ(Bar()->value(), Bar()->maximum());

    Bar()->setValue(0); // the user scrolls: the thumb moves
    EXPECT_TRUE(test::waitFor([&] { return counter.count(QEvent::Paint) > afterMany; }, 10000));
    view.viewport()->removeEventFilter(&painted);
}

TEST_F(LogViewTest, ChooserCancelWritesNothingConfirmWritesLog) {
    QTemporaryDir dir;
    writeLog("x");
    QString offered;
    QString chosen;
    view.setFileChooser([&](QWidget*, const QString& proposed) {
        offered = proposed;
        return chosen;
    });
    view.saveLog(nullptr, "1-2-14-12-2024-09-05-03.log");
    EXPECT_EQ(offered, "1-2-14-12-2024-09-05-03.log");
    EXPECT_FALSE(log.isSaving());

    chosen = dir.filePath("chosen.log");
    QSignalSpy finished(&log, &ReceiveLog::saveFinished);
    view.saveLog(nullptr, offered);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(readAll(chosen), savedForm(log));
}

// A save asked for here that fails says so in a message box, with the path as written.
TEST_F(LogViewTest, FailedSaveShowsAMessageBox) {
    writeLog("x");
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/<b>dir</b>/log.log");
    view.setFileChooser([&](QWidget*, const QString&) { return path; });
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            format = box->textFormat();
            box->accept();
        }
    });
    closer.start(10);
    QSignalSpy finished(&log, &ReceiveLog::saveFinished);
    view.saveLog(nullptr, "x.log");
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Не удалось сохранить лог-файл\n") + path))
        << shown.toStdString();
    EXPECT_EQ(format, Qt::PlainText);

    // A save asked for elsewhere reports to its caller only.
    shown.clear();
    log.saveTo(path);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(shown, QString());
}

// Copy reads the lines back from disk; past the size limit it asks first, and each
// answer does what it says: nothing, the save path, or the copy.
TEST_F(LogViewTest, LargeCopyAsksAndEachAnswerIsHonoured) {
    QLocale::setDefault(QLocale::c());
    const QByteArray filler(48, 'f');
    const int count = int(LogView::kLargeCopyBytes / (14 + 6 + 48 + 1)) + 1000;
    for (int i = 0; i < count; ++i)
        writeLog(QByteArray::number(100000 + i) + filler);
    QList<qint64> asked;
    LogView::LargeCopyChoice answer = LogView::LargeCopyChoice::Cancel;
    view.setLargeCopyQuestion([&](QWidget*, qint64 bytes) {
        asked.append(bytes);
        return answer;
    });
    int saveRequests = 0;
    view.setSaveRequest([&] { ++saveRequests; });

    // Under the limit: copied at once, read from the spill file, without a question.
    view.verticalScrollBar()->setValue(0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(20, rowY(0)));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(20, rowY(2)));
    EXPECT_EQ(copied(), "07:03:09.042  100000" + filler + "\n07:03:09.042  100001" + filler +
                            "\n07:03:09.042  100002" + filler);
    EXPECT_TRUE(asked.isEmpty());

    view.selectAll();
    const qint64 expectedBytes = qint64(count) * (14 + 6 + 48) + count - 1;
    EXPECT_EQ(copied(), QString());
    ASSERT_EQ(asked, QList<qint64>{expectedBytes});
    EXPECT_EQ(saveRequests, 0);

    answer = LogView::LargeCopyChoice::Save;
    EXPECT_EQ(copied(), QString());
    EXPECT_EQ(saveRequests, 1);

    answer = LogView::LargeCopyChoice::Copy;
    const QString text = copied();
    EXPECT_EQ(text.size(), expectedBytes);
    EXPECT_TRUE(text.startsWith("07:03:09.042  100000" + filler + "\n07:03:09.042  100001"));
    EXPECT_TRUE(text.endsWith("\n07:03:09.042  " + QByteArray::number(100000 + count - 1) + filler));
    EXPECT_EQ(asked.size(), 3);
}

// Without a save hook or a window action, "save instead" goes through the file chooser.
TEST_F(LogViewTest, SaveInsteadOffersTheSaveDialog) {
    const QByteArray longLine(64 * 1024, 'x');
    for (int i = 0; i < int(LogView::kLargeCopyBytes / longLine.size()) + 2; ++i)
        writeLog(longLine);
    view.setLargeCopyQuestion([](QWidget*, qint64) { return LogView::LargeCopyChoice::Save; });
    QString offered;
    view.setFileChooser([&](QWidget*, const QString& proposed) {
        offered = proposed;
        return QString();
    });
    view.selectAll();
    view.copySelection();
    EXPECT_TRUE(offered.front().isDigit()) << offered.toStdString(); // no ID yet: the date first
    EXPECT_TRUE(offered.endsWith(".log")) << offered.toStdString();
}

// A disk that stops taking the log's text: the view says so below the lines (never
// over them) until the log is cleared.
TEST_F(LogViewTest, FullDiskShowsTheNoticeBelowTheLines) {
    log.setSpillWriter([](int, const char*, qint64) -> qint64 {
        errno = ENOSPC;
        return -1;
    });
    const auto* notice = view.findChild<QLabel*>("LogStorageNotice");
    ASSERT_NE(notice, nullptr);
    write(3000, "kept in memory ");
    ASSERT_EQ(view.lineCount(), 3000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(qt_error_string(ENOSPC))) << notice->text().toStdString();
    EXPECT_EQ(log.storageNotice(), notice->text());
    EXPECT_EQ(notice->textFormat(), Qt::PlainText);
    EXPECT_FALSE(notice->geometry().intersects(view.viewport()->geometry()));
    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())); // shown whole
    view.resize(300, 300);
    EXPECT_FALSE(notice->geometry().intersects(view.viewport()->geometry()));

    log.clear();
    EXPECT_FALSE(notice->isVisible());
}

// A saved log opened into the log is shown from its end, without the old selection.
TEST_F(LogViewTest, OpenedFileShowsItsLinesFromTheEnd) {
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.log");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 20'000; ++i)
            f.write("07:03:09.042  saved " + QByteArray::number(i) + "\r\n");
        f.write("\r\n");
    }
    write(5);
    view.selectAll();
    Bar()->setValue(0);
    QSignalSpy opened(&log, &ReceiveLog::fileOpened);
    log.openFile(path);
    ASSERT_TRUE(opened.wait(10000));
    ASSERT_EQ(view.lineCount(), 20'000);
    EXPECT_EQ(view.selectionFirst(), -1);
    ASSERT_TRUE(test::waitFor([&] { return refreshed(); }, 10000));
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
    const int fit = view.viewport()->height() / view.fontMetrics().lineSpacing();
    EXPECT_EQ(view.lineAt(rowY(fit - 1)), 19'999);
    EXPECT_EQ(view.shownText(19'999), "07:03:09.042  saved 19999");
}

// A line wider than a narrow view stays one row (its stamp never alone on a row), cut at
// the right edge, whole in its tooltip and in a copy; a line that fits is not cut.
TEST_F(LogViewTest, ALineWiderThanTheViewIsOneRowCutWithItsWholeTextAsTooltip) {
    view.resize(220, 300);
    QApplication::processEvents();
    const QByteArray wide = ">ML3=<b>x</b>;" + QByteArray(120, 'w');
    writeLog(">A");
    writeLog(wide);
    writeLog(">B");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.lineAt(rowY(2)) == 2; }));
    EXPECT_EQ(view.lineAt(rowY(1)), 1); // one row each
    EXPECT_FALSE(view.isLineCut(0));
    EXPECT_TRUE(view.isLineCut(1));

    QHelpEvent hover(QEvent::ToolTip, QPoint(20, rowY(1)), view.viewport()->mapToGlobal(QPoint(20, rowY(1))));
    QApplication::sendEvent(view.viewport(), &hover);
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
    const QString tip = QToolTip::text();
    EXPECT_TRUE(tip.contains(QString(120, 'w'))) << tip.toStdString();
    EXPECT_TRUE(tip.contains("&lt;b&gt;x&lt;/b&gt;")) << tip.toStdString(); // tracker text, not markup
    QToolTip::hideText();

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(20, rowY(1)));
    EXPECT_EQ(copied(), QString::fromLatin1("07:03:09.042  " + wide));
}

// A file holding a line far longer than a packet (not one of this program's logs)
// shows the start of that line and how much is left out, so laying it out stays
// quick whatever the view's width; copy and save still take the whole line.
TEST_F(LogViewTest, AVeryLongLineShowsItsStartAndCopiesWhole) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir dir;
    const QString path = dir.filePath("long.log");
    const QByteArray longLine = "07:03:09.042  " + QByteArray(100'000, 'x') + "y";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("07:03:09.000  >DN=1\r\n" + longLine + "\r\n07:03:10.000  >DN=2\r\n\r\n");
    }
    QSignalSpy opened(&log, &ReceiveLog::fileOpened);
    log.openFile(path);
    ASSERT_TRUE(opened.wait(10000));
    ASSERT_EQ(view.lineCount(), 3);
    EXPECT_EQ(view.line(1), longLine);
    const QString rest = QStringLiteral("… (ещё %1 байт)")
                             .arg(QLocale().toString(qint64(longLine.size()) - LogView::kShownLineBytes));
    EXPECT_EQ(view.shownText(1), QString::fromLatin1(longLine.first(LogView::kShownLineBytes)) + rest);
    EXPECT_EQ(view.shownText(2), "07:03:10.000  >DN=2");
    view.resize(200, 300); // laid out again at another width, still from the start only
    EXPECT_TRUE(view.shownText(1).endsWith(rest));

    view.selectAll();
    EXPECT_EQ(copied(), "07:03:09.000  >DN=1\n" + QString::fromLatin1(longLine) + "\n07:03:10.000  >DN=2");
    const QString savedPath = dir.filePath("saved.log");
    QSignalSpy saved(&log, &ReceiveLog::saveFinished);
    log.saveTo(savedPath);
    ASSERT_TRUE(saved.wait(10000));
    EXPECT_TRUE(readAll(savedPath).contains("\r\n" + longLine + "\r\n"));
    QLocale::setDefault(QLocale::c());
}

// A log past its bound drops its oldest lines: the reader's place and selection stay on
// the same text, and the first line is the note that says how many went.
TEST_F(LogViewTest, DroppedOldLinesKeepTheReadersPlaceAndSelection) {
    log.setBounds({1 << 20, false, true, {}});
    QSignalSpy dropped(&log, &ReceiveLog::frontDropped);
    const auto text = [](int i) {
        return ">N=" + QByteArray::number(i).rightJustified(7, '0') + QByteArray(80, 'v');
    };
    for (int i = 0; i < 12'000; ++i)
        writeLog(text(i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed(); }));
    ASSERT_EQ(dropped.count(), 0);
    Bar()->setValue(10'000);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(20, rowY(2)));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(20, rowY(3)));
    const QString selected = copied();
    ASSERT_TRUE(selected.contains(QString::fromLatin1(text(10'002)))) << selected.toStdString();
    for (int i = 12'000; i < 13'000; ++i)
        writeLog(text(i));
    ASSERT_EQ(dropped.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed(); }));
    EXPECT_EQ(logDisplayText(view.line(view.lineAt(rowY(0)))),
              "07:03:09.042  " + QString::fromLatin1(text(10'000)));
    EXPECT_EQ(copied(), selected);
    EXPECT_EQ(view.pauseNote()->text(), "Пауза прокрутки — новые строки: 1000");
    const QString note = dropped.at(0).at(1).toString();
    EXPECT_TRUE(note.startsWith(QStringLiteral("Начало лога удалено из окна: "))) << note.toStdString();
    EXPECT_EQ(logDisplayText(view.line(0)), "07:03:09.042  " + note);
}
