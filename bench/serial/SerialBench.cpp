// Packet assembly cost per tick, and what one tick takes off a terminal that
// korvel-sim floods.
#include "CommDrv.h"
#include "ScriptedComm.h"
#include "TrackerModel.h"

#include <QCoreApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace {

// One second of the simulated stream, as one block of bytes.
QByteArray StreamSample() {
    TTrackerModel Model;
    QByteArray All;
    for (const QByteArray& L : Model.Boot())
        All += L;
    for (int S = 0; S < 30; ++S)
        for (const QByteArray& L : Model.NextSecond())
            All += L;
    return All;
}

// Reads of the given size, cut out of the stream; lines end up split across reads.
void BM_PacketAssembly(benchmark::State& State) {
    const QByteArray Stream = StreamSample();
    const qsizetype ReadSize = State.range(0);
    auto Script = std::make_shared<TScriptedCommPlatform::TScript>();
    TCommPortDriver Q(nullptr, std::make_unique<TScriptedCommPlatform>(Script));
    Q.SetEndByte(10);
    qint64 Packets = 0;
    Q.OnReceiveData = [&](TCommPortDriver*, const char*, int) { ++Packets; };
    Q.Connect();
    qsizetype At = 0;
    for (auto _ : State) {
        Script->Reads.push_back(Stream.mid(At, ReadSize));
        At = (At + ReadSize) % Stream.size();
        Script->Fire();
    }
    State.SetBytesProcessed(State.iterations() * ReadSize);
    State.counters["packets/s"] = benchmark::Counter(double(Packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PacketAssembly)->Arg(64)->Arg(512)->Arg(2048);

// Ticks against korvel-sim --flood over a pseudo-terminal: bytes per tick and
// per second through the real termios path.
void BM_PtyFlood(benchmark::State& State) {
    QProcess Sim;
    Sim.start(KORVEL_SIM_PATH, {"--flood"});
    if (!Sim.waitForReadyRead(5000)) {
        State.SkipWithError("korvel-sim did not start");
        return;
    }
    const QString Path = QString::fromLocal8Bit(Sim.readLine()).trimmed();
    TCommPortDriver Q;
    Q.SetPortPathResolver([&](int) { return Path; });
    Q.SetPortSpeed(br115200);
    Q.SetEndByte(10);
    qint64 Bytes = 0, Packets = 0;
    Q.OnReceiveData = [&](TCommPortDriver*, const char*, int Size) {
        Bytes += Size;
        ++Packets;
    };
    if (!Q.Connect()) {
        State.SkipWithError("cannot open the simulator's terminal");
        return;
    }
    for (auto _ : State)
        Q.Poll();
    State.SetBytesProcessed(Bytes);
    State.counters["bytes/tick"] = double(Bytes) / double(State.iterations());
    State.counters["packets/s"] = benchmark::Counter(double(Packets), benchmark::Counter::kIsRate);
    Q.Disconnect();
    Sim.terminate();
    Sim.waitForFinished();
}
BENCHMARK(BM_PtyFlood)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
