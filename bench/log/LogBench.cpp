// Receive log costs: append with the repaint timer running, memory per line, and
// the longest stretch the UI thread is busy while a million-line log is saved.
#include "log/LogView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <fstream>
#include <malloc.h>
#include <unistd.h>

using namespace korvel;

namespace {

// Text that makes a stored line 55 characters long: 12 stamp, 2 spaces, 41 text.
constexpr char kLine[] = ">GS=1;12;55.751244;37.618423;154;0;1;0;15";
static_assert(sizeof(kLine) - 1 == 41);

qsizetype residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return qsizetype(resident) * sysconf(_SC_PAGESIZE);
}

// CPU time of the calling thread: unlike wall time, not stretched when other
// processes take the core.
qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

LogView& shownView() {
    static LogView* view = [] {
        auto* v = new LogView;
        v->resize(500, 400);
        v->show();
        QCoreApplication::processEvents();
        return v;
    }();
    return *view;
}

void fill(LogView& view, qsizetype lines) {
    view.clear();
    for (qsizetype i = 0; i < lines; ++i)
        view.writeLog(kLine);
    QCoreApplication::processEvents();
}

void BM_MemoryPerLine(benchmark::State& state) {
    const qsizetype lines = state.range(0);
    for ([[maybe_unused]] auto _ : state) {
        malloc_trim(0);
        const qsizetype rssBefore = residentBytes();
        LogView view;
        for (qsizetype i = 0; i < lines; ++i)
            view.writeLog(kLine);
        const qsizetype rssAfter = residentBytes();
        const LogStore& store = view.store();
        state.counters["line_bytes"] = double(store.textBytes()) / double(lines);
        state.counters["store_bytes_per_line"] = double(store.allocatedBytes()) / double(lines);
        state.counters["store_overhead_per_line"] =
            double(store.allocatedBytes() - store.textBytes()) / double(lines);
        state.counters["rss_bytes_per_line"] = double(rssAfter - rssBefore) / double(lines);
    }
}
BENCHMARK(BM_MemoryPerLine)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Counts the paints of a widget.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool counting = true;
    bool eventFilter(QObject*, QEvent* event) override {
        if (counting && event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// One received line per event-loop pass, the coalesced repaint included. The log
// is kept between N and 2N lines (refilled outside the timing) so the cost is
// that of a log of about that size.
void BM_AppendWithRepaint(benchmark::State& state) {
    const qsizetype size = state.range(0);
    LogView& view = shownView();
    fill(view, size);
    PaintCounter counter;
    view.viewport()->installEventFilter(&counter);
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 paused = 0;
    for ([[maybe_unused]] auto _ : state) {
        view.writeLog(kLine);
        QCoreApplication::processEvents();
        if (view.lineCount() >= 2 * size) {
            state.PauseTiming();
            counter.counting = false;
            QElapsedTimer refill;
            refill.start();
            fill(view, size);
            paused += refill.nsecsElapsed();
            counter.counting = true;
            state.ResumeTiming();
        }
    }
    view.viewport()->removeEventFilter(&counter);
    state.counters["paints_per_s"] = counter.paints / (double(elapsed.nsecsElapsed() - paused) / 1e9);
    state.counters["lines_at_end"] = double(view.lineCount());
    view.clear();
}
BENCHMARK(BM_AppendWithRepaint)->Arg(1'000)->Arg(1'000'000)->MinTime(2.0);

// The store alone, no event loop.
void BM_StoreAppend(benchmark::State& state) {
    LogStore store;
    for (qsizetype i = 0; i < state.range(0); ++i)
        store.append({"07:03:09.042", "  ", kLine});
    for ([[maybe_unused]] auto _ : state)
        store.append({"07:03:09.042", "  ", kLine});
}
BENCHMARK(BM_StoreAppend)->Arg(1'000)->Arg(1'000'000);

// Saving while lines keep arriving: the longest single pass of the UI thread.
void BM_SaveLongestUiStep(benchmark::State& state) {
    LogView& view = shownView();
    fill(view, state.range(0));
    QTemporaryDir dir;
    for ([[maybe_unused]] auto _ : state) {
        bool done = false;
        const auto c = QObject::connect(&view, &LogView::saveFinished, [&] { done = true; });
        QElapsedTimer total;
        total.start();
        qint64 longestWall = 0;
        qint64 longestCpu = 0;
        const auto timed = [&](const auto& work) {
            QElapsedTimer wall;
            wall.start();
            const qint64 cpu = threadCpuNs();
            work();
            longestCpu = std::max(longestCpu, threadCpuNs() - cpu);
            longestWall = std::max(longestWall, wall.nsecsElapsed());
        };
        timed([&] { view.saveLogTo(dir.filePath("bench.log")); });
        while (!done) {
            timed([&] {
                view.writeLog(kLine);
                QCoreApplication::processEvents();
            });
        }
        QObject::disconnect(c);
        state.counters["longest_ui_step_ms"] = double(longestWall) / 1e6;
        state.counters["longest_ui_step_cpu_ms"] = double(longestCpu) / 1e6;
        state.counters["save_total_ms"] = double(total.nsecsElapsed()) / 1e6;
        state.counters["file_mb"] = double(QFile(dir.filePath("bench.log")).size()) / 1e6;
    }
    view.clear();
}
BENCHMARK(BM_SaveLongestUiStep)->Arg(1'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
