// korvel-sim: plays a tracker on a pseudo-terminal (or a given terminal) for
// trying the tool without hardware.
#include "PtyLink.h"
#include "ReplayLog.h"
#include "TrackerModel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

volatile std::sig_atomic_t Quit = 0;

void OnSignal(int) {
    Quit = 1;
}

int MsUntil(Clock::time_point At) {
    const auto Left = std::chrono::duration_cast<milliseconds>(At - Clock::now()).count();
    return int(std::clamp<qint64>(Left, 0, 1000));
}

// Real-time stream: each second's lines spread over its first half, never faster
// than the line's bit rate; answers to commands go out first.
void RunPaced(TPtyLink& Link, TTrackerModel& Model, int BitRate) {
    std::deque<QByteArray> Out;
    for (const QByteArray& L : Model.Boot())
        Out.push_back(L);
    TCommandSplitter Splitter;
    auto NextSecond = Clock::now() + std::chrono::seconds(1);
    auto NextSend = Clock::now();
    microseconds Gap{20000};
    while (!Quit) {
        const auto Now = Clock::now();
        if (Now >= NextSecond) {
            const QList<QByteArray> Lines = Model.NextSecond();
            for (const QByteArray& L : Lines)
                Out.push_back(L);
            Gap = microseconds(Lines.isEmpty() ? 0 : 500000 / (Lines.size() + 1));
            NextSecond = std::max(NextSecond + std::chrono::seconds(1), Now);
            while (Out.size() > 1000)
                Out.pop_front(); // nobody can drain this fast
        }
        if (!Out.empty() && Now >= NextSend) {
            const QByteArray L = Out.front();
            Out.pop_front();
            Link.Write(L, 50);
            NextSend = Now + std::max(Gap, microseconds(qint64(L.size()) * 10 * 1000000 / BitRate));
        }
        const int Wait = Out.empty() ? MsUntil(NextSecond) : std::min(MsUntil(NextSecond), MsUntil(NextSend));
        for (const QByteArray& Command : Splitter.Feed(Link.Read(Wait))) {
            const QList<QByteArray> Answer = Model.Command(Command);
            if (!Model.StreamOn()) Out.clear(); // switched off: what was queued is not sent
            for (auto It = Answer.crbegin(); It != Answer.crend(); ++It)
                Out.push_front(*It);
        }
    }
}

// As fast as the reader drains; nothing is written while no reader is there.
void RunFlood(TPtyLink& Link, TTrackerModel& Model) {
    QByteArray Pending;
    for (const QByteArray& L : Model.Boot())
        Pending += L;
    TCommandSplitter Splitter;
    while (!Quit) {
        while (Pending.size() < 4096 && Model.StreamOn())
            for (const QByteArray& L : Model.NextSecond())
                Pending += L;
        if (!Link.ReaderPresent()) Pending.clear();
        if (!Pending.isEmpty()) Pending.remove(0, Link.Write(Pending, 100));
        const bool Busy = !Pending.isEmpty() || (Model.StreamOn() && Link.ReaderPresent());
        for (const QByteArray& Command : Splitter.Feed(Link.Read(Busy ? 0 : 100)))
            for (const QByteArray& L : Model.Command(Command))
                Pending += L;
    }
}

void RunReplay(TPtyLink& Link, const QList<TReplayLine>& Lines, bool Loop) {
    do {
        for (const TReplayLine& L : Lines) {
            const auto Due = Clock::now() + milliseconds(L.DelayMs);
            while (!Quit && Clock::now() < Due)
                Link.Read(MsUntil(Due)); // commands are not answered
            if (Quit) return;
            Link.Write(L.Bytes, 50);
        }
    } while (Loop && !Quit && !Lines.isEmpty());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvel-sim"));
    QCommandLineParser Parser;
    Parser.setApplicationDescription(
        QStringLiteral("Plays a Korvel tracker on a pseudo-terminal and prints the terminal's path."));
    Parser.addHelpOption();
    const QCommandLineOption Device(QStringLiteral("device"),
                                    QStringLiteral("Use this terminal instead of a new pseudo-terminal."),
                                    QStringLiteral("path"));
    const QCommandLineOption Link(QStringLiteral("link"),
                                  QStringLiteral("Make a symbolic link to the terminal."),
                                  QStringLiteral("path"));
    const QCommandLineOption Flood(QStringLiteral("flood"),
                                   QStringLiteral("Write as fast as the reader drains."));
    const QCommandLineOption Replay(QStringLiteral("replay"),
                                    QStringLiteral("Replay a saved receive log at its recorded pace."),
                                    QStringLiteral("file"));
    const QCommandLineOption Loop(QStringLiteral("loop"), QStringLiteral("Replay the log again and again."));
    const QCommandLineOption Baud(QStringLiteral("baud"), QStringLiteral("Bit rate of the line (115200)."),
                                  QStringLiteral("rate"), QStringLiteral("115200"));
    const QCommandLineOption Seed(QStringLiteral("seed"), QStringLiteral("Seed of the simulated values."),
                                  QStringLiteral("n"), QStringLiteral("1"));
    Parser.addOptions({Device, Link, Flood, Replay, Loop, Baud, Seed});
    Parser.process(App);

    const int BitRate = std::max(Parser.value(Baud).toInt(), 110);
    QList<TReplayLine> ReplayLines;
    if (Parser.isSet(Replay)) {
        QFile File(Parser.value(Replay));
        if (!File.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "korvel-sim: %s\n",
                         qPrintable(File.fileName() + QStringLiteral(": ") + File.errorString()));
            return 1;
        }
        ReplayLines = ParseReplayLog(File.readAll());
    }

    TPtyLink Line;
    QString Error;
    const bool Ok = Parser.isSet(Device) ? Line.OpenDevice(Parser.value(Device), BitRate, &Error)
                                         : Line.CreatePty(&Error);
    if (!Ok || (Parser.isSet(Link) && !Line.MakeLink(Parser.value(Link), &Error))) {
        std::fprintf(stderr, "korvel-sim: %s\n", qPrintable(Error));
        return 1;
    }
    std::printf("%s\n", qPrintable(Line.Path()));
    std::fflush(stdout);

    struct sigaction Action {};
    Action.sa_handler = OnSignal; // no SA_RESTART: a waiting poll returns at once
    sigaction(SIGINT, &Action, nullptr);
    sigaction(SIGTERM, &Action, nullptr);
    sigaction(SIGHUP, &Action, nullptr);

    TTrackerModel Model(Parser.value(Seed).toUInt(), QDateTime::currentSecsSinceEpoch());
    if (Parser.isSet(Replay))
        RunReplay(Line, ReplayLines, Parser.isSet(Loop));
    else if (Parser.isSet(Flood))
        RunFlood(Line, Model);
    else
        RunPaced(Line, Model, BitRate);
    return 0;
}
