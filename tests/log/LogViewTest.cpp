#include "log/LogView.h"
#include "TestSupport.h"
#include "core/Limits.h"

#include <QHelpEvent>
#include <QToolTip>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace korvel;

namespace {

class qtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { korvel::test::ensureApp(); }
};

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new qtEnvironment);

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray savedForm(const LogView& view) {
    QByteArray bytes;
    for (qsizetype i = 0; i < view.lineCount(); ++i)
        bytes += view.line(i) + "\r\n";
    return bytes + "\r\n";
}

// A view with a fixed clock, shown offscreen, wide enough that short lines do not wrap.
class LogViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        view.setClock([] { return QTime(7, 3, 9, 42); });
        view.resize(600, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void write(int count, const QByteArray& prefix = "line") {
        for (int i = 0; i < count; ++i)
            view.writeLog(prefix + QByteArray::number(i));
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

    LogView view;
};

} // namespace

struct StampCase {
    QTime time;
    const char* expected;
};

void PrintTo(const StampCase& c, std::ostream* os) {
    *os << c.expected;
}

class LogStampTable : public ::testing::TestWithParam<StampCase> {};

TEST_P(LogStampTable, TwelveCharactersZeroPadded) {
    const QByteArray stamp = logStamp(GetParam().time);
    EXPECT_EQ(stamp, GetParam().expected);
    EXPECT_EQ(stamp.size(), 12);
}

INSTANTIATE_TEST_SUITE_P(times, LogStampTable,
                         ::testing::Values(StampCase{QTime(7, 3, 9, 42), "07:03:09.042"},
                                           StampCase{QTime(0, 0, 0, 0), "00:00:00.000"},
                                           StampCase{QTime(23, 59, 59, 999), "23:59:59.999"},
                                           StampCase{QTime(12, 10, 5, 7), "12:10:05.007"},
                                           StampCase{QTime(1, 45, 30, 120), "01:45:30.120"}));

// The cached offset must give the same local time as a full conversion, also in a
// zone whose offset is not whole hours.
TEST(LocalClock, AgreesWithSystemLocalTime) {
    const QByteArray savedTz = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    for (const char* zone : {"XYZ-5:45", "ABC+9:30", "UTC0"}) {
        qputenv("TZ", zone);
        LocalClock clock;
        const int expected = QTime::currentTime().msecsSinceStartOfDay();
        const int got = clock().msecsSinceStartOfDay();
        const int diff = std::abs(got - expected);
        EXPECT_LT(std::min(diff, 86'400'000 - diff), 1000) << zone;
    }
    if (hadTz)
        qputenv("TZ", savedTz);
    else
        qunsetenv("TZ");
}

struct TrimCase {
    QByteArray packet;
    QByteArray line;
};

void PrintTo(const TrimCase& c, std::ostream* os) {
    *os << c.packet.toPercentEncoding().toStdString();
}

class LogWriteTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(LogWriteTrim, LineEndsGoFromBothEndsOnly) {
    LogView view;
    view.setClock([] { return QTime(7, 3, 9, 42); });
    view.writeLog(GetParam().packet);
    ASSERT_EQ(view.lineCount(), 1);
    EXPECT_EQ(view.line(0), "07:03:09.042  " + GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    packets, LogWriteTrim,
    ::testing::Values(TrimCase{">GS=1;2\r\n", ">GS=1;2"}, TrimCase{"\r\n\n\r>A=1\n\r\r\n", ">A=1"},
                      TrimCase{">A=1\r2\r\n", ">A=1\r2"}, TrimCase{">A\r\n>B\r\n", ">A\r\n>B"},
                      TrimCase{"\r\n\r\n", ""}, TrimCase{"", ""}, TrimCase{" x \r\n", " x "},
                      TrimCase{"\xCF\xF0\xE8\xE2\xE5\xF2\r\n", "\xCF\xF0\xE8\xE2\xE5\xF2"}));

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
}

// Copy gives the decoded text of the lines, Cyrillic included.
TEST_F(LogViewTest, CopyDecodesWindows1251) {
    view.writeLog("\xCF\xF0\xE8\xE2\xE5\xF2");
    view.selectAll();
    EXPECT_EQ(copied(), QStringLiteral("07:03:09.042  Привет"));
}

TEST_F(LogViewTest, ClearEmptiesLogSelectionAndScrollRange) {
    write(500);
    view.selectAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->maximum() > 0; }));
    view.clear();
    EXPECT_EQ(view.lineCount(), 0);
    EXPECT_EQ(view.selectionFirst(), -1);
    EXPECT_EQ(Bar()->maximum(), 0);
    EXPECT_EQ(copied(), QString());
    view.writeLog("again");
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

// The scroll bar repaints when its thumb moves or changes size, not for every line that
// lengthens a long log whose thumb already sits at the bottom at its smallest.
TEST_F(LogViewTest, ScrollBarRepaintsOnlyWhenItsThumbChanges) {
    const test::EventCounter counter(Bar());
    auto settle = [&](qsizetype lines) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return Bar()->maximum() > 0 && view.lineCount() == lines; }));
        QTest::qWait(3 * LogView::kRefreshMs); // the refresh and the paint it asks for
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
    QTest::qWait(3 * LogView::kRefreshMs);
    EXPECT_GT(counter.count(QEvent::Paint), afterMany);
}

// The file holds the log as it was when the save began, even if lines arrive or
// the log is cleared while the writer runs.
TEST_F(LogViewTest, SaveKeepsContentOfItsStart) {
    write(5000, "before save, spread over several chunks ");
    const QByteArray expected = savedForm(view);
    QTemporaryDir dir;
    const QString path = dir.filePath("log.log");
    QSignalSpy finished(&view, &LogView::saveFinished);
    view.saveLogTo(path);
    write(100, "after start ");
    view.clear();
    write(100, "after clear ");
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.at(0).at(0).toString(), path);
    EXPECT_EQ(finished.at(0).at(1).toString(), QString());
    EXPECT_EQ(readAll(path), expected);
    EXPECT_FALSE(view.isSaving());
}

TEST_F(LogViewTest, SaveFailureReachesCaller) {
    write(3);
    QTemporaryDir dir;
    QSignalSpy finished(&view, &LogView::saveFinished);
    view.saveLogTo(dir.filePath("missing/dir/log.log"));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.at(0).at(1).toString().isEmpty());
}

// Closing the window while a save runs neither crashes nor cuts the file short.
TEST(LogViewSave, DestroyedWhileSavingFinishesTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("closing.log");
    QByteArray expected;
    {
        LogView view;
        for (int i = 0; i < 200'000; ++i)
            view.writeLog(">GS=1;2;55.751244;37.618423;" + QByteArray::number(i));
        expected = savedForm(view);
        view.saveLogTo(path);
    }
    EXPECT_EQ(readAll(path), expected);
}

TEST(LogViewSave, ChooserCancelWritesNothingConfirmWritesLog) {
    QTemporaryDir dir;
    LogView view;
    view.writeLog("x");
    QString offered;
    QString chosen;
    view.setFileChooser([&](QWidget*, const QString& proposed) {
        offered = proposed;
        return chosen;
    });
    view.saveLog(nullptr, "1-2-14-12-2024-09-05-03.log");
    EXPECT_EQ(offered, "1-2-14-12-2024-09-05-03.log");
    EXPECT_FALSE(view.isSaving());

    chosen = dir.filePath("chosen.log");
    QSignalSpy finished(&view, &LogView::saveFinished);
    view.saveLog(nullptr, offered);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(readAll(chosen), savedForm(view));
}

// Copy reads the lines back from disk; past the size limit it asks first, and each
// answer does what it says: nothing, the save path, or the copy.
TEST_F(LogViewTest, LargeCopyAsksAndEachAnswerIsHonoured) {
    QLocale::setDefault(QLocale::c());
    const QByteArray filler(48, 'f');
    const int count = int(LogView::kLargeCopyBytes / (14 + 6 + 48 + 1)) + 1000;
    for (int i = 0; i < count; ++i)
        view.writeLog(QByteArray::number(100000 + i) + filler);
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
TEST(LogViewCopy, SaveInsteadOffersTheSaveDialog) {
    LogView view;
    view.setClock([] { return QTime(7, 3, 9, 42); });
    const QByteArray longLine(64 * 1024, 'x');
    for (int i = 0; i < int(LogView::kLargeCopyBytes / longLine.size()) + 2; ++i)
        view.writeLog(longLine);
    view.setLargeCopyQuestion([](QWidget*, qint64) { return LogView::LargeCopyChoice::Save; });
    QString offered;
    view.setFileChooser([&](QWidget*, const QString& proposed) {
        offered = proposed;
        return QString();
    });
    view.selectAll();
    view.copySelection();
    EXPECT_TRUE(offered.startsWith("-------")) << offered.toStdString();
    EXPECT_TRUE(offered.endsWith(".log")) << offered.toStdString();
}

// A disk that stops taking the log's text loses no line; the view says so below
// the lines (never over them) until the log is cleared.
TEST_F(LogViewTest, FullDiskKeepsLinesAndShowsNotice) {
    view.setSpillWriter([](int, const char*, qint64) -> qint64 {
        errno = ENOSPC;
        return -1;
    });
    EXPECT_EQ(view.storageNotice(), QString());
    write(3000, "kept in memory ");
    ASSERT_EQ(view.lineCount(), 3000);
    EXPECT_EQ(view.line(2999), "07:03:09.042  kept in memory 2999");
    EXPECT_EQ(view.line(0), "07:03:09.042  kept in memory 0");
    const auto* notice = view.findChild<QLabel*>("LogStorageNotice");
    ASSERT_NE(notice, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << notice->text().toStdString();
    EXPECT_EQ(view.storageNotice(), notice->text());
    EXPECT_EQ(notice->textFormat(), Qt::PlainText);
    EXPECT_FALSE(notice->geometry().intersects(view.viewport()->geometry()));
    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())); // shown whole
    view.resize(300, 300);
    EXPECT_FALSE(notice->geometry().intersects(view.viewport()->geometry()));

    view.clear();
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(view.storageNotice(), QString());
}

// A saved log opens in another view as the same lines, shown from its end.
TEST_F(LogViewTest, OpenedFileShowsItsLinesFromTheEnd) {
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.log");
    write(20'000, "saved ");
    QSignalSpy saved(&view, &LogView::saveFinished);
    view.saveLogTo(path);
    ASSERT_TRUE(saved.wait(10000));

    LogView other;
    other.resize(600, 300);
    other.show();
    other.writeLog("replaced by the file");
    QSignalSpy opened(&other, &LogView::fileOpened);
    other.openFile(path);
    ASSERT_TRUE(opened.wait(10000));
    EXPECT_EQ(opened.at(0).at(1).toString(), QString());
    EXPECT_FALSE(other.isOpening());
    ASSERT_EQ(other.lineCount(), 20'000);
    EXPECT_EQ(other.line(0), view.line(0));
    EXPECT_EQ(other.line(19'999), view.line(19'999));
    EXPECT_EQ(other.store().openedPath(), path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.verticalScrollBar()->maximum() > 0; }));
    EXPECT_EQ(other.verticalScrollBar()->value(), other.verticalScrollBar()->maximum());
    const int fit = other.viewport()->height() / other.fontMetrics().lineSpacing();
    EXPECT_EQ(other.lineAt(rowY(fit - 1)), 19'999);

    // A file that cannot be read leaves the view as it was and says why.
    other.openFile(dir.filePath("missing.log"));
    ASSERT_TRUE(opened.wait(10000));
    EXPECT_TRUE(opened.at(1).at(1).toString().contains("missing.log"));
    EXPECT_EQ(other.lineCount(), 20'000);
}

// A file holding a line far longer than a packet (not one of this program's logs)
// shows the start of that line and how much is left out, so laying it out stays
// quick whatever the view's width; copy and save still take the whole line.
// A line wider than a narrow view stays one row (its stamp never alone on a row), cut at
// the right edge, whole in its tooltip and in a copy; a line that fits is not cut.
TEST_F(LogViewTest, ALineWiderThanTheViewIsOneRowCutWithItsWholeTextAsTooltip) {
    view.resize(220, 300);
    QApplication::processEvents();
    const QByteArray wide = ">ML3=<b>x</b>;" + QByteArray(120, 'w');
    view.writeLog(">A");
    view.writeLog(wide);
    view.writeLog(">B");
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
    QSignalSpy opened(&view, &LogView::fileOpened);
    view.openFile(path);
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
    QSignalSpy saved(&view, &LogView::saveFinished);
    view.saveLogTo(savedPath);
    ASSERT_TRUE(saved.wait(10000));
    EXPECT_TRUE(readAll(savedPath).contains("\r\n" + longLine + "\r\n"));
    QLocale::setDefault(QLocale::c());
}

// Text longer than a packet can be (only fed by hand: the port never hands one over)
// is logged as lines of at most that length, so no saved log holds a longer one.
TEST_F(LogViewTest, TextLongerThanAPacketIsLoggedInPieces) {
    const QByteArray text = QByteArray(kMaxPacketBytes, 'a') + QByteArray(kMaxPacketBytes, 'b') + "c";
    QList<QByteArray> appended;
    view.onLineAppended = [&](QByteArrayView line) { appended << line.toByteArray(); };
    view.writeLog(text + "\r\n");
    view.onLineAppended = nullptr;
    ASSERT_EQ(view.lineCount(), 3);
    EXPECT_EQ(view.line(0), "07:03:09.042  " + QByteArray(kMaxPacketBytes, 'a'));
    EXPECT_EQ(view.line(1), "07:03:09.042  " + QByteArray(kMaxPacketBytes, 'b'));
    EXPECT_EQ(view.line(2), "07:03:09.042  c");
    EXPECT_EQ(appended, (QList<QByteArray>{view.line(0), view.line(1), view.line(2)}));
}
