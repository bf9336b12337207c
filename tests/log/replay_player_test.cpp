// The replay of a saved log on a clock moved by hand: recorded pauses, pause and
// resume, the speeds, jumps forwards and backwards, and the end.

#include "log/ReplayPlayer.h"
#include "tests/common/QtPrinters.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace korvel;

namespace {

class Replay : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (QCoreApplication::instance()) return;
        static int argc = 1;
        static char name[] = "replay_test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv); // the player's timer needs one
    }

    qint64 now = 0;
    ReplayPlayer player;
    QList<QByteArray> fed;
    int restarts = 0;
    int finishes = 0;

    void SetUp() override {
        player.setClock([this] { return now; });
        QObject::connect(&player, &ReplayPlayer::packet,
                         [this](const QByteArray& bytes, int) { fed << bytes; });
        QObject::connect(&player, &ReplayPlayer::restarted, [this] {
            ++restarts;
            fed.clear();
        });
        QObject::connect(&player, &ReplayPlayer::finished, [this] { ++finishes; });
    }

    static ReplayPlayer::Source source(const QByteArray& log) {
        return [log](QString*) {
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(log);
            buffer->open(QIODevice::ReadOnly);
            return buffer;
        };
    }
    void play(const QByteArray& log) {
        ASSERT_EQ(player.start(source(log), QStringLiteral("test.log")), QString());
        player.waitForCount();
    }
    // Runs the event loop until pred() holds (at most 10 s).
    template <class Pred> static bool waitFor(Pred pred) {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return pred();
    }
    // Moves the clock and plays what is due.
    qsizetype at(qint64 ms) {
        now = ms;
        player.step();
        return fed.size();
    }
};

// Stamps 10:00:00.000, .500, 01.500 and 02.000.
const QByteArray kLog =
    "10:00:00.000  >A=1\r\n10:00:00.500  >A=2\r\n10:00:01.500  >A=3\r\n10:00:02.000  >A=4\r\n";

// n raw lines (no stamps): ">N=0" to ">N=n-1".
QByteArray rawLines(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += ">N=" + QByteArray::number(i) + "\r\n";
    return out;
}

TEST_F(Replay, PlaysAtTheRecordedPace) {
    play(kLog);
    EXPECT_EQ(player.lineCount(), 4);
    EXPECT_EQ(player.nextStepInMs(), 0); // the first line at once
    EXPECT_EQ(at(0), 1);
    EXPECT_EQ(fed.first(), ">A=1\r\n");
    EXPECT_EQ(player.nextStepInMs(), 500);
    EXPECT_EQ(at(499), 1);
    EXPECT_EQ(at(500), 2);
    EXPECT_EQ(at(1499), 2);
    EXPECT_EQ(at(1500), 3);
    EXPECT_EQ(player.lastStampMs(), ((10 * 60) * 60 + 1) * 1000 + 500);
    EXPECT_EQ(finishes, 0);
    // A late step plays everything that has become due.
    EXPECT_EQ(at(5000), 4);
    EXPECT_TRUE(player.atEnd());
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(player.nextStepInMs(), -1);
}

TEST_F(Replay, PauseKeepsWhatWasLeftOfTheWait) {
    play(kLog);
    at(0);
    now = 200;
    player.setPaused(true); // 300 ms of the first pause left
    EXPECT_EQ(player.nextStepInMs(), -1);
    EXPECT_EQ(at(60000), 1);
    player.setPaused(false);
    EXPECT_EQ(player.nextStepInMs(), 300);
    EXPECT_EQ(at(60299), 1);
    EXPECT_EQ(at(60300), 2);
}

TEST_F(Replay, SpeedsShortenTheWaitsEvenTheOneUnderWay) {
    play(kLog);
    at(0);
    now = 100; // 400 ms of 500 left, 40 at ten times the speed
    player.setSpeed(ReplayPlayer::Speed::Tenfold);
    EXPECT_EQ(at(139), 1);
    EXPECT_EQ(at(140), 2);
    EXPECT_EQ(at(239), 2); // the next pause, 1000 ms, takes 100
    EXPECT_EQ(at(240), 3);
    // As fast as possible: the rest at the next step, whatever the clock says.
    player.setSpeed(ReplayPlayer::Speed::Fastest);
    EXPECT_EQ(player.nextStepInMs(), 0);
    EXPECT_EQ(at(240), 4);
    // Back to the recorded pace during a pause at ten times the speed.
    play(kLog);
    player.setSpeed(ReplayPlayer::Speed::Tenfold);
    at(240);
    now = 250;
    player.setPaused(true); // 40 ms of 50 left: 400 at the recorded pace
    player.setSpeed(ReplayPlayer::Speed::Recorded);
    now = 2000;
    player.setPaused(false);
    EXPECT_EQ(player.nextStepInMs(), 400);
}

// As fast as possible goes in batches, so the window keeps answering in between.
TEST_F(Replay, FastestPlaysInBatches) {
    player.setSpeed(ReplayPlayer::Speed::Fastest);
    play(rawLines(2 * ReplayPlayer::kBatchLines + 1));
    EXPECT_EQ(at(0), ReplayPlayer::kBatchLines);
    EXPECT_EQ(player.nextStepInMs(), 0);
    EXPECT_EQ(at(0), 2 * ReplayPlayer::kBatchLines);
    EXPECT_EQ(at(0), 2 * ReplayPlayer::kBatchLines + 1);
    EXPECT_EQ(fed.last(), ">N=" + QByteArray::number(2 * ReplayPlayer::kBatchLines) + "\r\n");
    EXPECT_EQ(finishes, 1);
}

TEST_F(Replay, RawLinesAndLongGapsHaveAFixedPace) {
    play(rawLines(3) + "10:00:00.000  >A=1\r\n11:00:00.000  >A=2\r\n");
    EXPECT_EQ(at(0), 1);
    EXPECT_EQ(at(ReplayPlayer::kRawLineMs - 1), 1);
    EXPECT_EQ(at(ReplayPlayer::kRawLineMs), 2);
    // The first stamp has no pause before it: it follows the last raw line at once.
    EXPECT_EQ(at(2 * ReplayPlayer::kRawLineMs), 4);
    // An hour's gap waits only the longest pause.
    EXPECT_EQ(player.nextStepInMs(), ReplayPlayer::kMaxPauseMs);
    EXPECT_EQ(at(2 * ReplayPlayer::kRawLineMs + ReplayPlayer::kMaxPauseMs), 5);
}

TEST_F(Replay, JumpsForwardFastThenGoesOnAtPace) {
    play(kLog + kLog);
    at(0);
    player.seek(5);
    EXPECT_TRUE(player.isSeeking());
    EXPECT_EQ(player.nextStepInMs(), 0);
    EXPECT_EQ(at(10), 5); // no waiting for the stamps on the way
    EXPECT_FALSE(player.isSeeking());
    EXPECT_EQ(player.position(), 5);
    // It stays at the chosen line, paused, however long.
    EXPECT_TRUE(player.isPaused());
    EXPECT_EQ(player.nextStepInMs(), -1);
    EXPECT_EQ(at(5000), 5);
    // Play goes on: line 6 follows its recorded pause (500 ms) counted from then.
    player.setPaused(false);
    EXPECT_EQ(player.nextStepInMs(), 500);
    EXPECT_EQ(at(5499), 5);
    EXPECT_EQ(at(5500), 6);
    EXPECT_EQ(restarts, 0);
}

// At "Макс." a jump back does not run on to the end at once: it stops at its line, and
// play goes on at "Макс.".
TEST_F(Replay, AtFullSpeedAJumpBackStopsAtItsLine) {
    player.setSpeed(ReplayPlayer::Speed::Fastest);
    play(kLog + kLog);
    at(0);
    ASSERT_TRUE(player.atEnd());
    player.seek(3);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(at(10), 3);
    EXPECT_EQ(at(10000), 3);
    EXPECT_TRUE(player.isPaused());
    player.setPaused(false);
    EXPECT_EQ(player.speed(), ReplayPlayer::Speed::Fastest);
    EXPECT_EQ(at(10001), 8);
}

TEST_F(Replay, JumpsBackByPlayingAgainFromTheStart) {
    play(kLog + kLog);
    at(0);
    at(100000);
    ASSERT_EQ(player.position(), 8);
    ASSERT_TRUE(player.atEnd());
    player.setPaused(true);
    player.seek(3);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(at(100000), 3); // played again while paused, and stays paused there
    EXPECT_EQ(fed, (QList<QByteArray>{">A=1\r\n", ">A=2\r\n", ">A=3\r\n"}));
    EXPECT_TRUE(player.isPaused());
    EXPECT_EQ(at(200000), 3);
    player.setPaused(false);
    EXPECT_EQ(player.nextStepInMs(), 500);
    // The position is clamped to the lines there are.
    player.seek(100);
    at(200000);
    EXPECT_EQ(player.position(), 8);
    EXPECT_EQ(finishes, 2);
}

TEST_F(Replay, StoppingFromTheReceiverEndsAtOnce) {
    player.setSpeed(ReplayPlayer::Speed::Fastest);
    play(rawLines(50));
    QObject::connect(&player, &ReplayPlayer::packet, [this] {
        if (fed.size() == 3) player.stop();
    });
    at(0);
    EXPECT_EQ(fed.size(), 3);
    EXPECT_FALSE(player.isActive());
    EXPECT_EQ(player.nextStepInMs(), -1);
}

// The count runs beside the replay: the first line plays before the input has been
// read to its end, and the count shows as it grows.
TEST_F(Replay, CountsTheLinesWhileTheFirstOnesPlay) {
    // The second reader of the input (the count) waits at its first read until let go.
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = false;
        int opened = 0;
    };
    auto gate = std::make_shared<Gate>();
    class GatedBuffer : public QBuffer {
      public:
        explicit GatedBuffer(std::shared_ptr<Gate> g) : gate_(std::move(g)) {}

      protected:
        qint64 readData(char* data, qint64 maxSize) override {
            std::unique_lock lock(gate_->mutex);
            // Bounded, so a count that holds up start() fails the test instead of hanging it.
            gate_->cv.wait_for(lock, std::chrono::seconds(2), [this] { return gate_->open; });
            return QBuffer::readData(data, maxSize);
        }

      private:
        std::shared_ptr<Gate> gate_;
    };
    const QByteArray log = rawLines(5000);
    const ReplayPlayer::Source gated = [gate, log](QString*) -> std::unique_ptr<QIODevice> {
        std::unique_ptr<QBuffer> buffer;
        {
            std::lock_guard lock(gate->mutex);
            if (gate->opened++ == 0)
                buffer = std::make_unique<QBuffer>(); // the replay's own reader goes freely
            else
                buffer = std::make_unique<GatedBuffer>(gate);
        }
        buffer->setData(log);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    };
    int changes = 0;
    QObject::connect(&player, &ReplayPlayer::changed, [&] { ++changes; });
    ASSERT_EQ(player.start(gated, QStringLiteral("big.log")), QString());
    EXPECT_TRUE(player.isCounting());
    EXPECT_EQ(player.lineCount(), 1); // only what has been read so far
    EXPECT_EQ(at(0), 1);
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->cv.notify_all();
    const int before = changes;
    player.waitForCount();
    EXPECT_FALSE(player.isCounting());
    EXPECT_EQ(player.lineCount(), 5000);
    EXPECT_GT(changes, before); // the strip hears of the count
    EXPECT_EQ(gate->opened, 2);
}

// An input that is not a file (a pipe, a device such as /dev/zero) is not read twice:
// its count grows as it plays, and it goes forwards only. A stream of the source's own is
// read on the caller's thread: no worker could be woken from its read at stop.
TEST_F(Replay, AnInputThatIsNotAFileIsCountedAsItPlays) {
    class Stream : public QIODevice {
      public:
        explicit Stream(QByteArray data) : data_(std::move(data)) { open(QIODevice::ReadOnly); }
        bool isSequential() const override { return true; }
        bool readElsewhere = false;

      protected:
        qint64 readData(char* out, qint64 maxSize) override {
            readElsewhere = readElsewhere || QThread::currentThread() != thread();
            const qint64 n = std::min(maxSize, qint64(data_.size()) - at_);
            std::memcpy(out, data_.constData() + at_, size_t(n));
            at_ += n;
            return n;
        }
        qint64 writeData(const char*, qint64) override { return -1; }

      private:
        QByteArray data_;
        qint64 at_ = 0;
    };
    int opened = 0;
    Stream* stream = nullptr;
    const QByteArray log = rawLines(3);
    ASSERT_EQ(player.start(
                  [&](QString*) {
                      ++opened;
                      auto device = std::make_unique<Stream>(log);
                      stream = device.get();
                      return device;
                  },
                  QStringLiteral("/dev/stream")),
              QString());
    EXPECT_TRUE(player.isCounting());
    ASSERT_TRUE(waitFor([&] { return at(0) == 1 && player.lineCount() == 2; })) << fed.size();
    player.seek(0); // no way back: it stays where it is, paused as after any jump
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(player.isPaused());
    player.setPaused(false);
    ASSERT_TRUE(waitFor([&] { return at(1000) == 3 && player.atEnd(); }));
    EXPECT_FALSE(player.isCounting());
    EXPECT_EQ(player.lineCount(), 3);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(stream->readElsewhere);
}

// A named pipe without a writer opens at once and waits for data without holding the
// caller's thread; a writer's lines play as they come, and its leaving is the end.
TEST_F(Replay, ANamedPipeIsWaitedForWithoutBlocking) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("stream");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_EQ(player.start(fifo), QString());
    EXPECT_TRUE(player.isWaitingForData());
    EXPECT_FALSE(player.atEnd());
    EXPECT_EQ(finishes, 0);
    EXPECT_EQ(at(5000), 0);

    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "10:00:00.000  >A=1\r\n", 20), 20);
    ASSERT_TRUE(waitFor([&] { return at(5000) == 1; }));
    EXPECT_EQ(fed[0], ">A=1\r\n");
    EXPECT_TRUE(waitFor([&] { return player.isWaitingForData(); })); // the writer is silent
    // A line two seconds later by its stamp, sent two seconds later: it plays as it comes.
    ASSERT_EQ(::write(writer, "10:00:02.000  >A=2\r\n", 20), 20);
    ASSERT_TRUE(waitFor([&] { return at(7000) == 2; }));
    ::close(writer);
    ASSERT_TRUE(waitFor([&] { return player.atEnd(); }));
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(player.lineCount(), 2);

    // Stopped while waiting for a writer that never comes: it ends at once.
    ASSERT_EQ(player.start(fifo), QString());
    EXPECT_TRUE(player.isWaitingForData());
    player.stop();
    EXPECT_FALSE(player.isActive());
}

// A file cut short while it plays ends early, and says so once; a whole file says nothing.
TEST_F(Replay, AFileCutShortWhileItPlaysSaysSo) {
    QTemporaryDir dir;
    QFile file(dir.filePath("cut.log"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray log;
    for (int i = 0; i < 20000; ++i)
        log += "10:00:00.000  >A=" + QByteArray::number(i) + "\r\n";
    file.write(log);
    file.close();
    QStringList problems;
    QObject::connect(&player, &ReplayPlayer::problem, [&](const QString& text) { problems << text; });

    ASSERT_EQ(player.start(file.fileName()), QString());
    player.waitForCount();
    at(0);
    ASSERT_TRUE(waitFor([&] { return at(0) >= 20000 || player.atEnd(); }));
    EXPECT_TRUE(problems.isEmpty());

    ASSERT_EQ(player.start(file.fileName()), QString());
    player.waitForCount();
    at(0); // the first batch read; the file is then cut to a tenth
    ASSERT_TRUE(file.resize(log.size() / 10));
    ASSERT_TRUE(waitFor([&] { return at(0) > 0 && player.atEnd(); }));
    EXPECT_LT(player.position(), 20000);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("стал короче")) << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains(file.fileName())) << problems[0].toStdString();
}

TEST_F(Replay, AFileThatCannotBeReadIsNamed) {
    const QString error = player.start(QStringLiteral("/nonexistent/x.log"));
    EXPECT_TRUE(error.startsWith("/nonexistent/x.log: ")) << error.toStdString();
    EXPECT_FALSE(player.isActive());
}

} // namespace
