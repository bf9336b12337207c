// Reading saved logs back: lines per second from a file of a million stamped lines,
// and the memory the reader holds while doing it (it keeps a small window, not the
// file).
#include "log/SavedLog.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <unistd.h>

using namespace korvel;

namespace {

constexpr int kLines = 1'000'000;

qsizetype residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return qsizetype(resident) * sysconf(_SC_PAGESIZE);
}

// A saved log of a million lines, 10 ms apart: 57 bytes each with the line end.
const QString& bigLog() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath("big.log");
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly)) return p;
        QByteArray chunk;
        for (int i = 0; i < kLines; ++i) {
            const int ms = i * 10 % (24 * 3600 * 1000);
            chunk += QString::asprintf("%02d:%02d:%02d.%03d  >GS=1;12;55.751244;37.618423;154;0;1;0;15\r\n",
                                       ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000)
                         .toLatin1();
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
        return p;
    }();
    return path;
}

void BM_ReadSavedLogFile(benchmark::State& state) {
    const QString path = bigLog();
    qint64 bytes = 0;
    qsizetype grown = 0;
    for ([[maybe_unused]] auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the log");
            return;
        }
        const qsizetype before = residentBytes();
        SavedLogReader reader(f);
        SavedLogLine line;
        qint64 delays = 0;
        while (reader.next(line))
            delays += line.delayMs;
        benchmark::DoNotOptimize(delays);
        grown = std::max(grown, residentBytes() - before);
        bytes += f.size();
        if (reader.lineNumber() != kLines) state.SkipWithError("wrong line count");
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1 << 20);
    state.counters["resident_growth_KB"] = double(grown) / 1024;
}
BENCHMARK(BM_ReadSavedLogFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
