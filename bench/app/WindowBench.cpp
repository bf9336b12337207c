// The whole window, shown offscreen at 1280x800, fed through a pseudo-terminal
// the way a tracker feeds it: what the user-interface thread spends per 1,000
// lines at the 115200 bit/s line rate, how often it wakes while connected and
// silent, and how fast it drains a flood while staying responsive.
#include "app/MainWindow.h"
#include "log/LogView.h"
#include "tools/sim/TrackerModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace korvel;

namespace {

constexpr int kBytesPerSecond = 11520; // 115200 bit/s, 10 bits a byte

// What the user-interface thread has used so far: CPU time and context switches
// (each switch is a wake-up after waiting for events).
struct ThreadUsage {
    double cpuSeconds = 0;
    long wakeUps = 0;
    static ThreadUsage now() {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return {double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                    (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
                u.ru_nvcsw + u.ru_nivcsw};
    }
    ThreadUsage operator-(const ThreadUsage& o) const {
        return {cpuSeconds - o.cpuSeconds, wakeUps - o.wakeUps};
    }
};

// The simulated tracker's stream without ">SERV=" (its 0 would clear the log),
// or generated lines of an unknown key that the decoder only logs.
QByteArray streamBytes(bool tracker) {
    QByteArray all;
    if (tracker) {
        TrackerModel model;
        QList<QByteArray> lines = model.boot();
        for (int s = 0; s < 120; ++s)
            lines += model.nextSecond();
        for (const QByteArray& l : lines)
            if (!l.startsWith(">SERV=")) all += l;
    } else {
        for (int i = 0; i < 20000; ++i)
            all += ">XX=" + QByteArray::number(i).rightJustified(6, '0') + ";abcdefghijk\r\n";
    }
    return all;
}

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Writes the stream on the master side, paced or as fast as the reader drains.
class Writer {
  public:
    Writer(int master, QByteArray bytes, bool paced)
        : master_(master), bytes_(std::move(bytes)), paced_(paced) {
        thread_ = std::thread([this] { run(); });
    }
    ~Writer() {
        stop_ = true;
        thread_.join();
    }

  private:
    void run() {
        const auto start = std::chrono::steady_clock::now();
        qint64 sent = 0;
        while (!stop_) {
            qint64 due = bytes_.size();
            if (paced_) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
                due = ms * kBytesPerSecond / 1000;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            while (sent < due && !stop_) {
                const qsizetype at = qsizetype(sent % bytes_.size());
                const qsizetype n = std::min<qint64>(due - sent, bytes_.size() - at);
                const ssize_t w =
                    ::write(master_, bytes_.constData() + at, size_t(std::min<qsizetype>(n, 4096)));
                if (w <= 0) {
                    // The terminal is full: the reader has not caught up yet.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                sent += w;
                if (!paced_) due = sent + bytes_.size();
            }
        }
    }
    int master_;
    QByteArray bytes_;
    bool paced_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_Window(benchmark::State& state) {
    const bool tracker = state.range(0) == 1;
    int master = -1, slave = -1;
    char name[128];
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    // Non-blocking, so the writer can always be stopped.
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    const QByteArray bytes = streamBytes(tracker);
    MainWindow window({QString::fromLocal8Bit(name)}, [] { return QList<FoundPort>(); });
    window.resize(1280, 800);
    window.show();
    window.connection().port().setPortSpeed(BaudRate::Bps115200);
    window.connection().connectToPort(1);
    if (!window.connection().isConnected()) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    LogView* log = window.page().logView();
    if (state.range(1) == 0) window.pipeline().model().setTrends(nullptr); // the values without trends
    spin(500); // settles the first layout and paint

    for (auto _ : state) {
        // Idle: connected and silent.
        const ThreadUsage idle0 = ThreadUsage::now();
        spin(5000);
        const ThreadUsage idle = ThreadUsage::now() - idle0;

        // The line rate.
        const qsizetype lines0 = log->lineCount();
        const ThreadUsage paced0 = ThreadUsage::now();
        {
            Writer writer(master, bytes, true);
            spin(10000);
        }
        spin(200);
        const ThreadUsage paced = ThreadUsage::now() - paced0;
        const qsizetype pacedLines = log->lineCount() - lines0;

        // A flood, with a timer that notes how late the event loop serves it.
        qint64 worstLateMs = 0;
        QElapsedTimer tickClock;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout,
                         [&] { worstLateMs = std::max(worstLateMs, tickClock.restart() - 50); });
        const qsizetype lines1 = log->lineCount();
        QElapsedTimer floodClock;
        floodClock.start();
        {
            Writer writer(master, bytes, false);
            tickClock.start();
            probe.start(50);
            spin(3000);
            probe.stop();
        }
        const double floodSeconds = floodClock.elapsed() / 1000.0;
        const qsizetype floodLines = log->lineCount() - lines1;
        spin(500);

        state.counters["idle_cpu_%"] = idle.cpuSeconds / 5.0 * 100.0;
        state.counters["idle_wakeups/s"] = double(idle.wakeUps) / 5.0;
        state.counters["line_rate_lines/s"] = double(pacedLines) / 10.0;
        state.counters["line_rate_cpu_%"] = paced.cpuSeconds / 10.0 * 100.0;
        state.counters["cpu_ms/1000_lines"] = pacedLines ? paced.cpuSeconds * 1e6 / double(pacedLines) : 0.0;
        state.counters["flood_lines/s"] = double(floodLines) / floodSeconds;
        state.counters["flood_worst_late_ms"] = double(worstLateMs);
    }
    window.connection().port().disconnectPort();
    ::close(slave);
    ::close(master);
}
// tracker 0: generated lines (~25 bytes), 1: the simulated tracker's lines; trends 1: the
// page's values kept with their trends, 0: without trends.
BENCHMARK(BM_Window)
    ->ArgNames({"tracker", "trends"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The receive path alone, the window shown: each line decoded into the page's model (its
// numbers kept with their trends: trends=1) and logged, as a read does inside the event
// loop; the page shows the changes on the next refresh. What a line costs before anything is painted; no
// port, no timers, so the figure scatters little.
void BM_ReceivePath(benchmark::State& state) {
    QList<QByteArray> packets;
    const QByteArray bytes = streamBytes(state.range(0) == 1);
    for (qsizetype from = 0; from < bytes.size();) {
        const qsizetype end = bytes.indexOf('\n', from);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        packets.append(bytes.mid(from, next - from));
        from = next;
    }
    MainWindow window({}, [] { return QList<FoundPort>(); });
    window.resize(1280, 800);
    window.show();
    spin(500);
    ReceivePipeline& pipeline = window.pipeline();
    if (state.range(1) == 0) pipeline.model().setTrends(nullptr); // the values without trends
    for (auto _ : state) {
        qsizetype fed = 0;
        ThreadUsage used;
        QTimer::singleShot(0, [&] {
            const ThreadUsage start = ThreadUsage::now();
            for (qsizetype pass = 0; pass < std::max<qsizetype>(1, 100000 / packets.size()); ++pass)
                for (const QByteArray& p : std::as_const(packets)) {
                    pipeline.receive(p);
                    ++fed;
                }
            used = ThreadUsage::now() - start;
        });
        spin(200); // the lines, then the refresh that paints them
        state.counters["lines"] = double(fed);
        state.counters["cpu_ms/1000_lines"] = fed ? used.cpuSeconds * 1e6 / double(fed) : 0.0;
    }
}
BENCHMARK(BM_ReceivePath)
    ->ArgNames({"tracker", "trends"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
