#include "LogView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test-log";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QApplication> app_;
};

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray SavedForm(const TLogView& view) {
    QByteArray bytes;
    for (qsizetype i = 0; i < view.LineCount(); ++i)
        bytes += view.Line(i) + "\r\n";
    return bytes + "\r\n";
}

// A view with a fixed clock, shown offscreen, wide enough that short lines do not wrap.
class LogViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        view.SetClock([] { return QTime(7, 3, 9, 42); });
        view.resize(600, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void Write(int count, const QByteArray& prefix = "line") {
        for (int i = 0; i < count; ++i)
            view.WriteLog(prefix + QByteArray::number(i));
    }
    int RowY(int row) const {
        const int spacing = view.fontMetrics().lineSpacing();
        return row * spacing + spacing / 2;
    }
    QString Copied() {
        QGuiApplication::clipboard()->clear();
        QTest::keySequence(&view, QKeySequence::Copy);
        return QGuiApplication::clipboard()->text();
    }
    QScrollBar* Bar() { return view.verticalScrollBar(); }

    TLogView view;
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
    const QByteArray stamp = LogStamp(GetParam().time);
    EXPECT_EQ(stamp, GetParam().expected);
    EXPECT_EQ(stamp.size(), 12);
}

INSTANTIATE_TEST_SUITE_P(Times, LogStampTable,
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
        TLocalClock clock;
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
    TLogView view;
    view.SetClock([] { return QTime(7, 3, 9, 42); });
    view.WriteLog(GetParam().packet);
    ASSERT_EQ(view.LineCount(), 1);
    EXPECT_EQ(view.Line(0), "07:03:09.042  " + GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, LogWriteTrim,
    ::testing::Values(TrimCase{">GS=1;2\r\n", ">GS=1;2"}, TrimCase{"\r\n\n\r>A=1\n\r\r\n", ">A=1"},
                      TrimCase{">A=1\r2\r\n", ">A=1\r2"}, TrimCase{">A\r\n>B\r\n", ">A\r\n>B"},
                      TrimCase{"\r\n\r\n", ""}, TrimCase{"", ""}, TrimCase{" x \r\n", " x "},
                      TrimCase{"\xCF\xF0\xE8\xE2\xE5\xF2\r\n", "\xCF\xF0\xE8\xE2\xE5\xF2"}));

TEST(LogDisplay, DecodesWindows1251AndShowsControlCharacters) {
    EXPECT_EQ(LogDisplayText("\xCF\xF0\xE8\xE2\xE5\xF2"), QStringLiteral("Привет"));
    EXPECT_EQ(LogDisplayText(QByteArray(">A\r\n\tB\0\x7F", 8)), QStringLiteral(">A␍␊␉B␀␡"));
}

TEST_F(LogViewTest, ClickDragAndShiftClickSelectLinesForCopy) {
    Write(6);
    QWidget* vp = view.viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(20, RowY(1)));
    EXPECT_EQ(Copied(), "07:03:09.042  line1");

    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, RowY(3)));
    EXPECT_EQ(Copied(), "07:03:09.042  line1\n07:03:09.042  line2\n07:03:09.042  line3");

    // Dragging upwards selects from the press point to the release point.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(20, RowY(4)));
    QMouseEvent move(QEvent::MouseMove, QPointF(20, RowY(2)), vp->mapToGlobal(QPointF(20, RowY(2))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(20, RowY(2)));
    EXPECT_EQ(view.SelectionFirst(), 2);
    EXPECT_EQ(view.SelectionLast(), 4);

    QTest::keySequence(&view, QKeySequence::SelectAll);
    EXPECT_EQ(Copied().split(u'\n').size(), 6);
}

// Copy gives the decoded text of the lines, Cyrillic included.
TEST_F(LogViewTest, CopyDecodesWindows1251) {
    view.WriteLog("\xCF\xF0\xE8\xE2\xE5\xF2");
    view.SelectAll();
    EXPECT_EQ(Copied(), QStringLiteral("07:03:09.042  Привет"));
}

TEST_F(LogViewTest, ClearEmptiesLogSelectionAndScrollRange) {
    Write(500);
    view.SelectAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->maximum() > 0; }));
    view.Clear();
    EXPECT_EQ(view.LineCount(), 0);
    EXPECT_EQ(view.SelectionFirst(), -1);
    EXPECT_EQ(Bar()->maximum(), 0);
    EXPECT_EQ(Copied(), QString());
    view.WriteLog("again");
    ASSERT_EQ(view.LineCount(), 1);
    EXPECT_EQ(view.Line(0), "07:03:09.042  again");
}

// At the bottom the view follows new lines; scrolled up, it keeps the reader's place.
TEST_F(LogViewTest, FollowsNewestLineOnlyFromTheBottom) {
    const int fit = view.viewport()->height() / view.fontMetrics().lineSpacing();
    Write(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->maximum() == 100 - fit; }));
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
    EXPECT_EQ(view.LineAt(RowY(fit - 1)), 99);

    Bar()->setValue(10);
    Write(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->maximum() == 150 - fit; }));
    EXPECT_EQ(Bar()->value(), 10);
    EXPECT_EQ(view.LineAt(RowY(0)), 10);

    Bar()->setValue(Bar()->maximum());
    Write(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->maximum() == 200 - fit; }));
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
}

// The file holds the log as it was when the save began, even if lines arrive or
// the log is cleared while the writer runs.
TEST_F(LogViewTest, SaveKeepsContentOfItsStart) {
    Write(5000, "before save, spread over several chunks ");
    const QByteArray expected = SavedForm(view);
    QTemporaryDir dir;
    const QString path = dir.filePath("log.log");
    QSignalSpy finished(&view, &TLogView::SaveFinished);
    view.SaveLogTo(path);
    Write(100, "after start ");
    view.Clear();
    Write(100, "after clear ");
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.at(0).at(0).toString(), path);
    EXPECT_EQ(finished.at(0).at(1).toString(), QString());
    EXPECT_EQ(ReadAll(path), expected);
    EXPECT_FALSE(view.IsSaving());
}

TEST_F(LogViewTest, SaveFailureReachesCaller) {
    Write(3);
    QTemporaryDir dir;
    QSignalSpy finished(&view, &TLogView::SaveFinished);
    view.SaveLogTo(dir.filePath("missing/dir/log.log"));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.at(0).at(1).toString().isEmpty());
}

// Closing the window while a save runs neither crashes nor cuts the file short.
TEST(LogViewSave, DestroyedWhileSavingFinishesTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("closing.log");
    QByteArray expected;
    {
        TLogView view;
        for (int i = 0; i < 200'000; ++i)
            view.WriteLog(">GS=1;2;55.751244;37.618423;" + QByteArray::number(i));
        expected = SavedForm(view);
        view.SaveLogTo(path);
    }
    EXPECT_EQ(ReadAll(path), expected);
}

TEST(LogViewSave, ChooserCancelWritesNothingConfirmWritesLog) {
    QTemporaryDir dir;
    TLogView view;
    view.WriteLog("x");
    QString offered;
    QString chosen;
    view.SetFileChooser([&](QWidget*, const QString& proposed) {
        offered = proposed;
        return chosen;
    });
    view.SaveLog(nullptr, "1-2-14-12-2024-09-05-03.log");
    EXPECT_EQ(offered, "1-2-14-12-2024-09-05-03.log");
    EXPECT_FALSE(view.IsSaving());

    chosen = dir.filePath("chosen.log");
    QSignalSpy finished(&view, &TLogView::SaveFinished);
    view.SaveLog(nullptr, offered);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(ReadAll(chosen), SavedForm(view));
}
