#pragma once
// Plays a saved receive log (or a raw capture) back as packets, at the pace its
// stamps recorded, ten times faster, or as fast as possible, with pause and a
// position by line. The file is read as it plays, never held whole: a second reader
// counts its lines on a worker thread while the first lines already play, and a jump
// backwards reads it again from the start. An input that is not a file (a pipe, a
// device) is not counted: its count grows as it plays, and it cannot go backwards. A pipe or
// a device named by its path is read on a worker thread, never on the caller's: a named pipe
// without a writer, or one that sends a line now and then, leaves the window free
// (isWaitingForData() meanwhile). A stream that a Source opens is read on the caller's
// thread, so its reads must not wait.
//
// Timing runs on a clock that can be replaced (tests drive it by hand and call
// step()); a single-shot timer calls step() when the next line is due.

#include "log/SavedLog.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QIODevice;

namespace korvel {

class ReplayPlayer : public QObject {
    Q_OBJECT
  public:
    enum class Speed { Recorded, Tenfold, Fastest };
    // Pause before a line without a stamp (a raw capture), at the recorded speed.
    static constexpr int kRawLineMs = 10;
    // Longer pauses (a gap between sessions, a clock set back) are shortened to this.
    static constexpr int kMaxPauseMs = 10000;
    // Most lines fed in one step, so the window stays responsive while a log is
    // played as fast as possible.
    static constexpr int kBatchLines = 200;

    using Clock = std::function<qint64()>; // monotonic milliseconds
    // Opens the input from its start, on any thread, as often as asked (the count
    // reads it alongside the replay, a jump backwards reads it again); null with the
    // reason set when it cannot.
    using Source = std::function<std::unique_ptr<QIODevice>(QString* error)>;
    // How often the count's progress is shown while it runs.
    static constexpr int kCountProgressMs = 200;

    explicit ReplayPlayer(QObject* parent = nullptr);
    ~ReplayPlayer() override;

    void setClock(Clock clock) { clock_ = std::move(clock); }

    // Starts playing the file from its first line, unpaused, at the speed chosen
    // before. Answers an empty string, else why the file cannot be read (a replay
    // under way then goes on).
    QString start(const QString& path);
    // The same on the input a source opens.
    QString start(const Source& source, const QString& path = {});
    // Ends the replay and closes the file.
    void stop();

    bool isActive() const { return device_ != nullptr; }
    // The input is not a file (a pipe, a device, a stream): forwards only.
    bool isStream() const { return isActive() && sequential_; }
    const QString& path() const { return path_; }
    // The lines of the input as far as they are known: while the count runs, those
    // counted so far (never fewer than have been played).
    qint64 lineCount() const { return lineCount_; }
    // The count is still under way (for an input that is not a file: until it ends).
    bool isCounting() const { return isActive() && counting_; }
    // Waits until the count has ended (tests).
    void waitForCount();
    // Lines played so far (the next line to play has this index).
    qint64 position() const { return position_; }
    bool atEnd() const { return isActive() && !hasPending_ && !waiting_; }
    // An input that is not a file has nothing to play now but has not ended (a pipe
    // without a writer, or a writer that has not sent the next line yet).
    bool isWaitingForData() const { return isActive() && waiting_; }
    // Lines a worker reading an input that is not a file holds at most, ahead of play.
    static constexpr int kMaxQueuedLines = 2000;
    // Until a jump has reached its line, lines are played as fast as possible.
    bool isSeeking() const { return position_ < target_; }
    // Stamp of the line last played, milliseconds since midnight; -1 when it had none.
    int lastStampMs() const { return lastStampMs_; }

    bool isPaused() const { return paused_; }
    void setPaused(bool paused);
    Speed speed() const { return speed_; }
    void setSpeed(Speed speed);
    // Plays up to line `line` (0 .. lineCount) as fast as possible and pauses there;
    // play goes on at the chosen speed. Backwards, restarted() comes first and the file
    // is played again from its first line.
    void seek(qint64 line);

    // Plays every line that is due by now (at most kBatchLines), then arranges the
    // next step.
    void step();
    // Milliseconds until the next step is arranged; -1 when none is (paused,
    // at the end, not active).
    int nextStepInMs() const { return timer_.isActive() ? timer_.interval() : -1; }

  signals:
    // One line to feed to the receive path, as the serial component would hand it
    // over; `stampMs` is its recorded stamp (-1 without one).
    void packet(const QByteArray& bytes, int stampMs);
    // A jump backwards starts over: what the lines built must be cleared.
    void restarted();
    // Position, line count, paused state, speed or the end changed.
    void changed();
    void finished();
    // What went wrong with the input as it played (a file cut short while it played, a
    // read error): the end came early. Once per replay.
    void problem(const QString& text);

  private:
    struct Count {
        std::atomic<qint64> lines{0};
        std::atomic_bool done{false};
        std::atomic_bool cancel{false};
    };

    // An input that is not a file, read by a worker into a queue of lines.
    struct Pipe {
        std::mutex mutex;
        std::condition_variable room; // the queue has room again, or the reading is cancelled
        std::deque<SavedLogLine> lines;
        bool ended = false;
        QString error;
        std::atomic_bool cancel{false};
    };

    void startPipe();
    void stopPipe();
    void takePiped();
    void noteEnd();
    void startCount();
    void stopCount();
    void takeCount();
    bool readNext();
    int pauseOf(const SavedLogLine& line) const;
    void schedule(qint64 now);
    void rewind();

    Clock clock_;
    QTimer timer_;
    QTimer countTimer_; // shows the count's progress while it runs
    Source source_;
    std::unique_ptr<QIODevice> device_;
    std::shared_ptr<Count> count_;
    std::thread counter_;
    bool counting_ = false;
    bool sequential_ = false; // not a file: no count, no way back
    std::unique_ptr<SavedLogReader> reader_;
    std::shared_ptr<Pipe> pipe_;
    std::thread pipeReader_;
    bool waiting_ = false;  // an input that is not a file has no line for now
    qint64 startSize_ = -1; // the file's size when the replay started
    bool problemSaid_ = false;
    QString path_;
    SavedLogLine pending_;
    bool hasPending_ = false;
    qint64 lineCount_ = 0;
    qint64 position_ = 0;
    qint64 target_ = 0;      // a jump plays fast until position_ reaches this
    qint64 dueAt_ = 0;       // clock time the pending line is due
    qint64 pausedLeft_ = 0;  // what was left of the wait when paused
    quint64 generation_ = 0; // changes when the file starts over or closes
    int lastStampMs_ = -1;
    bool paused_ = false;
    Speed speed_ = Speed::Recorded;
};

} // namespace korvel
