// Receive log costs: append to a shown log with the repaint timer running, CPU per 1000 lines,
// resident memory per line, opening a 1 GB journal segment, and the longest stretch
// the UI thread is busy while a million-line log is saved.
#include "log/LogView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

using namespace korvel;

namespace {

// Text that makes a stored line 55 characters long: 12 stamp, 2 spaces, 41 text.
constexpr char kLine[] = ">GS=1;12;55.751244;37.618423;154;0;1;0;15";
static_assert(sizeof(kLine) - 1 == 41);

// CPU time of the calling thread: unlike wall time, not stretched when other
// processes take the core.
qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// A log shown in a view, as in the window.
struct Shown {
    ReceiveLog log;
    LogView view;
    Shown() {
        view.setLog(&log);
        view.resize(500, 400);
        view.show();
        QCoreApplication::processEvents();
    }
    // A port's line, stamped with the wall clock.
    void writeLog() { log.appendReceived(kLine, QDateTime::currentMSecsSinceEpoch()); }
};

Shown& shown() {
    static Shown* s = new Shown;
    return *s;
}

void fill(Shown& s, qsizetype lines) {
    s.log.clear();
    for (qsizetype i = 0; i < lines; ++i)
        s.writeLog();
    QCoreApplication::processEvents();
}

// Resident memory of the process, from /proc/self/status (VmRSS).
qsizetype residentStatusBytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// A shown view filled with tracker lines: resident memory per line, text included.
void BM_MemoryPerLine(benchmark::State& state) {
    const qsizetype lines = state.range(0);
    for ([[maybe_unused]] auto _ : state) {
        malloc_trim(0);
        const qsizetype rssBefore = residentStatusBytes();
        {
            Shown s;
            for (qsizetype i = 0; i < lines; ++i) {
                s.writeLog();
                if (i % 100'000 == 0) QCoreApplication::processEvents();
            }
            QCoreApplication::processEvents();
            (void)s.view.grab();
            const qsizetype rssAfter = residentStatusBytes();
            const LogStore& store = s.log.store();
            state.counters["text_bytes_per_line"] = double(store.textBytes()) / double(lines);
            state.counters["text_in_memory_bytes"] = double(store.memoryTextBytes());
            state.counters["store_bytes_per_line"] = double(store.allocatedBytes()) / double(lines);
            state.counters["rss_bytes_per_line"] = double(rssAfter - rssBefore) / double(lines);
            state.counters["rss_growth_mb"] = double(rssAfter - rssBefore) / 1e6;
        }
    }
}
BENCHMARK(BM_MemoryPerLine)->Arg(1'000'000)->Arg(10'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Thread CPU time of appending 1000 lines to a shown view and running the event loop once.
// Second argument 1: every line is also handed on as the window hands it to the journal
// (to a receiver that only looks at it).
void BM_CpuPer1000Lines(benchmark::State& state) {
    Shown& s = shown();
    fill(s, state.range(0));
    qint64 handedOn = 0;
    QMetaObject::Connection journal;
    if (state.range(1) != 0)
        journal = QObject::connect(&s.log, &ReceiveLog::lineAppended,
                                   [&handedOn](const QByteArray& line) { handedOn += line.size(); });
    qint64 cpu = 0;
    qint64 batches = 0;
    for ([[maybe_unused]] auto _ : state) {
        const qint64 start = threadCpuNs();
        for (int i = 0; i < 1000; ++i)
            s.writeLog();
        QCoreApplication::processEvents();
        cpu += threadCpuNs() - start;
        ++batches;
    }
    state.counters["cpu_ms_per_1000_lines"] = double(cpu) / double(batches) / 1e6;
    QObject::disconnect(journal);
    benchmark::DoNotOptimize(handedOn);
    s.log.clear();
}
BENCHMARK(BM_CpuPer1000Lines)
    ->ArgNames({"lines", "journal"})
    ->ArgsProduct({{0, 1'000'000}, {0, 1}})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

// A journal segment of about 1 GB opened in a shown view: from openFile until the
// view shows the file's last line at the bottom. Second argument 1: the file's pages
// are dropped from the page cache first, so it is read from the disk.
void BM_OpenLargeFile(benchmark::State& state) {
    const qint64 target = state.range(0) << 20;
    QTemporaryDir dir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/bench-XXXXXX");
    const QString path = dir.filePath("segment.log");
    qint64 lines = 0;
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the test file");
            return;
        }
        QByteArray block;
        for (qint64 written = 0; written < target; written += block.size()) {
            block.clear();
            for (int i = 0; i < 20'000; ++i, ++lines)
                block += "07:03:09.042  " + QByteArray(kLine) + QByteArray::number(lines % 1000) + "\r\n";
            f.write(block);
        }
    }
    for ([[maybe_unused]] auto _ : state) {
        if (state.range(1) != 0) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
        Shown s;
        malloc_trim(0);
        const qsizetype rssBefore = residentStatusBytes();
        // The event loop sleeps while the worker indexes, as in the program.
        QEventLoop loop;
        QObject::connect(&s.log, &ReceiveLog::fileOpened, &loop, &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        s.log.openFile(path);
        loop.exec();
        const double indexedMs = double(t.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
        (void)s.view.grab();
        state.counters["open_ms"] = indexedMs;
        state.counters["open_and_show_end_ms"] = double(t.nsecsElapsed()) / 1e6;
        state.counters["lines"] = double(s.log.lineCount());
        state.counters["at_end"] =
            s.view.verticalScrollBar()->value() == s.view.verticalScrollBar()->maximum();
        state.counters["rss_bytes_per_line"] =
            double(residentStatusBytes() - rssBefore) / double(s.log.lineCount());
        state.counters["file_mb"] = double(QFileInfo(path).size()) / 1e6;
    }
}
BENCHMARK(BM_OpenLargeFile)->Args({1024, 0})->Args({1024, 1})->Iterations(3)->Unit(benchmark::kMillisecond);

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
    Shown& s = shown();
    fill(s, size);
    PaintCounter counter;
    s.view.viewport()->installEventFilter(&counter);
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 paused = 0;
    for ([[maybe_unused]] auto _ : state) {
        s.writeLog();
        QCoreApplication::processEvents();
        if (s.log.lineCount() >= 2 * size) {
            state.PauseTiming();
            counter.counting = false;
            QElapsedTimer refill;
            refill.start();
            fill(s, size);
            paused += refill.nsecsElapsed();
            counter.counting = true;
            state.ResumeTiming();
        }
    }
    s.view.viewport()->removeEventFilter(&counter);
    state.counters["paints_per_s"] = counter.paints / (double(elapsed.nsecsElapsed() - paused) / 1e9);
    state.counters["lines_at_end"] = double(s.log.lineCount());
    s.log.clear();
}
BENCHMARK(BM_AppendWithRepaint)->Arg(1'000)->Arg(1'000'000)->MinTime(2.0);

// "Выделить всё" and copy of a log just under the size that asks first: the time the
// UI thread is busy and the memory the clipboard text takes.
void BM_CopyAllBelowLimit(benchmark::State& state) {
    Shown& s = shown();
    const qint64 lines = LogView::kLargeCopyBytes / (sizeof(kLine) - 1 + 15);
    fill(s, lines);
    for ([[maybe_unused]] auto _ : state) {
        malloc_trim(0);
        const qsizetype rssBefore = residentStatusBytes();
        const qint64 cpu = threadCpuNs();
        s.view.selectAll();
        s.view.copySelection();
        state.counters["cpu_ms"] = double(threadCpuNs() - cpu) / 1e6;
        state.counters["rss_growth_mb"] = double(residentStatusBytes() - rssBefore) / 1e6;
        state.counters["text_mb"] = double(QGuiApplication::clipboard()->text().size()) / 1e6;
        QGuiApplication::clipboard()->clear();
    }
    s.log.clear();
}
BENCHMARK(BM_CopyAllBelowLimit)->Iterations(3)->Unit(benchmark::kMillisecond);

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
    Shown& s = shown();
    fill(s, state.range(0));
    QTemporaryDir dir;
    for ([[maybe_unused]] auto _ : state) {
        bool done = false;
        const auto c = QObject::connect(&s.log, &ReceiveLog::saveFinished, [&] { done = true; });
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
        timed([&] { s.log.saveTo(dir.filePath("bench.log")); });
        while (!done) {
            timed([&] {
                s.writeLog();
                QCoreApplication::processEvents();
            });
        }
        QObject::disconnect(c);
        state.counters["longest_ui_step_ms"] = double(longestWall) / 1e6;
        state.counters["longest_ui_step_cpu_ms"] = double(longestCpu) / 1e6;
        state.counters["save_total_ms"] = double(total.nsecsElapsed()) / 1e6;
        state.counters["file_mb"] = double(QFile(dir.filePath("bench.log")).size()) / 1e6;
    }
    s.log.clear();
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
