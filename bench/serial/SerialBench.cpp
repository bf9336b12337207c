// Packet assembly cost per tick, and what one tick takes off a terminal that
// korvel-sim floods.
#include "serial/ScriptedComm.h"
#include "serial/SerialPort.h"
#include "tools/sim/TrackerModel.h"

#include <QCoreApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

// One second of the simulated stream, as one block of bytes.
QByteArray streamSample() {
    TrackerModel Model;
    QByteArray all;
    for (const QByteArray& L : Model.boot())
        all += L;
    for (int S = 0; S < 30; ++S)
        for (const QByteArray& L : Model.nextSecond())
            all += L;
    return all;
}

// Reads of the given size, cut out of the stream; lines end up split across reads.
void BM_PacketAssembly(benchmark::State& State) {
    const QByteArray stream = streamSample();
    const qsizetype readSize = State.range(0);
    auto script = std::make_shared<ScriptedCommPlatform::Script>();
    SerialPort Q(nullptr, std::make_unique<ScriptedCommPlatform>(script));
    Q.setEndByte(10);
    qint64 packets = 0;
    QObject::connect(&Q, &SerialPort::dataReceived, [&](const char*, int) { ++packets; });
    Q.connectPort();
    qsizetype at = 0;
    for (auto _ : State) {
        script->reads.push_back(stream.mid(at, readSize));
        at = (at + readSize) % stream.size();
        script->fire();
    }
    State.SetBytesProcessed(State.iterations() * readSize);
    State.counters["packets/s"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PacketAssembly)->Arg(64)->Arg(512)->Arg(2048);

// Ticks against korvel-sim --flood over a pseudo-terminal: bytes per tick and
// per second through the real termios path.
void BM_PtyFlood(benchmark::State& State) {
    QProcess sim;
    sim.start(KORVEL_SIM_PATH, {"--flood"});
    if (!sim.waitForReadyRead(5000)) {
        State.SkipWithError("korvel-sim did not start");
        return;
    }
    const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
    SerialPort Q;
    Q.setPortPathResolver([&](int) { return path; });
    Q.setPortSpeed(BaudRate::Bps115200);
    Q.setEndByte(10);
    qint64 bytes = 0, packets = 0;
    QObject::connect(&Q, &SerialPort::dataReceived, [&](const char*, int size) {
        bytes += size;
        ++packets;
    });
    if (!Q.connectPort()) {
        State.SkipWithError("cannot open the simulator's terminal");
        return;
    }
    for (auto _ : State)
        Q.poll();
    State.SetBytesProcessed(bytes);
    State.counters["bytes/tick"] = double(bytes) / double(State.iterations());
    State.counters["packets/s"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
    Q.disconnectPort();
    sim.terminate();
    sim.waitForFinished();
}
BENCHMARK(BM_PtyFlood)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
