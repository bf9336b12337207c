// The trend window's drawing: one refresh (new points to the series, the axes moved, the
// chart painted) with 100,000 samples in view, handed to Qt Charts as they are or thinned
// to the minimum and maximum of each pixel column first; and what keeping a value costs
// on the receive path.
#include "decoder/Decoder.h"
#include "model/PageModel.h"
#include "tools/sim/TrackerModel.h"
#include "trend/TrendStore.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QRandomGenerator>
#include <QValueAxis>

#include <benchmark/benchmark.h>

#include <vector>

using namespace korvel;

namespace {

// 100,000 samples of a slowly wandering supply voltage, 100 ms apart.
std::vector<TrendSample> samples(qint64 count) {
    std::vector<TrendSample> out;
    QRandomGenerator random(1);
    double v = 12.5;
    for (qint64 i = 0; i < count; ++i) {
        v += (random.bounded(200) - 100) / 10000.0;
        out.push_back({1'700'000'000'000 + i * 100, v});
    }
    return out;
}

// range(0): samples in view; range(1): 1 = thinned per pixel column, 0 = all points.
void BM_ChartRefresh(benchmark::State& state) {
    const std::vector<TrendSample> all = samples(state.range(0));
    const bool thinned = state.range(1) == 1;
    ValueHistory history(qsizetype(all.size()));
    for (const TrendSample& s : all)
        history.append(s.time, s.value);

    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* series = new QLineSeries;
    chart->addSeries(series);
    auto* time = new QDateTimeAxis;
    time->setFormat(QStringLiteral("hh:mm:ss"));
    auto* value = new QValueAxis;
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(value, Qt::AlignLeft);
    series->attachAxis(time);
    series->attachAxis(value);
    QChartView view(chart);
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(1000, 560);
    view.show();
    QCoreApplication::processEvents();

    qint64 shift = 0;
    qint64 drawn = 0;
    for (auto _ : state) {
        // A refresh as the window makes it: the range moved a little (following live data).
        shift += 100;
        const qint64 from = all.front().time + shift, to = all.back().time + shift;
        QList<QPointF> points;
        if (thinned) {
            for (const TrendSample& s : history.plotPoints(from, to, int(chart->plotArea().width())))
                points.append(QPointF(double(s.time), s.value));
        } else {
            points.reserve(qsizetype(all.size()));
            for (const TrendSample& s : all)
                points.append(QPointF(double(s.time), s.value));
        }
        drawn = points.size();
        series->replace(points);
        time->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
        value->setRange(11, 14);
        view.viewport()->repaint();
    }
    state.counters["points_drawn"] = double(drawn);
}
BENCHMARK(BM_ChartRefresh)
    ->ArgNames({"samples", "thinned"})
    ->ArgsProduct({{10'000, 100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One value written to the page as the decoder writes it, kept with its trend.
void BM_KeepValue(benchmark::State& state) {
    TrendStore trends;
    PageModel values;
    if (state.range(0) == 1) values.setTrends(&trends);
    const QString texts[] = {QStringLiteral("12,70 В"), QStringLiteral("12,65 В"), QStringLiteral("12,80 В")};
    qint64 now = 0;
    int i = 0;
    for (auto _ : state) {
        values.setBlockStamp(++now);
        values.setValue("LL_PB0", texts[i++ % 3], 0xFF000000);
    }
}
BENCHMARK(BM_KeepValue)->ArgName("trends")->Arg(0)->Arg(1);

// The simulated tracker's lines decoded straight into the page's values, with (1) and
// without (0) their trends: the part of the receive path they add, without a window.
void BM_DecodeIntoValues(benchmark::State& state) {
    TrackerModel model;
    QList<QByteArray> lines = model.boot();
    for (int s = 0; s < 120; ++s)
        lines += model.nextSecond();
    lines.removeIf([](const QByteArray& l) { return l.startsWith(">SERV="); });
    TrendStore trends;
    PageModel values;
    if (state.range(0) == 1) values.setTrends(&trends);
    Decoder decoder(values);
    for (auto _ : state)
        for (const QByteArray& l : std::as_const(lines))
            decoder.receiveData(l.constData(), int(l.size()));
    state.counters["lines"] =
        benchmark::Counter(double(lines.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["values/line"] =
        double(trends.generation()) / double(state.iterations()) / double(lines.size());
}
BENCHMARK(BM_DecodeIntoValues)->ArgName("trends")->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
