// korvel-sim: plays a tracker on a pseudo-terminal (or a given terminal) for
// trying the tool without hardware.
#include "tools/sim/PtyLink.h"
#include "tools/sim/TrackerModel.h"

#include <QCommandLineParser>

#include "core/Version.h"
#include "log/SavedLog.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>

using namespace korvel;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Set by the handler and read by the run loops; volatile sig_atomic_t is what the language lets a
// signal handler write while the interrupted code reads it.
volatile std::sig_atomic_t quit = 0;

void onSignal(int) {
    quit = 1;
}

// Gives a waiting time for link.read(): 0 for a moment already past, at most 1000 for one far off,
// so a long pause is waited out in several reads. Part milliseconds are cut off: with 0.9 ms left
// the answer is 0 and the caller polls again.
int msUntil(Clock::time_point at) {
    const auto left = std::chrono::duration_cast<milliseconds>(at - Clock::now()).count();
    return int(std::clamp<qint64>(left, 0, 1000));
}

// Real-time stream: each second's lines spread over its first half, never faster
// than the line's bit rate; answers to commands go out first.
void runPaced(PtyLink& link, TrackerModel& Model, int bitRate) {
    std::deque<QByteArray> out;
    std::deque<QByteArray> replies; // answers to commands, in the order asked, before the stream
    for (const QByteArray& L : Model.boot())
        out.push_back(L);
    CommandSplitter splitter;
    auto nextSecond = Clock::now() + std::chrono::seconds(1);
    auto nextSend = Clock::now();
    // Pace of the boot lines, at least 20 ms apart, until the first full second sets a gap from
    // its own line count.
    microseconds gap{20000};
    while (!quit) {
        const auto now = Clock::now();
        if (now >= nextSecond) {
            const QList<QByteArray> lines = Model.nextSecond();
            for (const QByteArray& L : lines)
                out.push_back(L);
            // Dividing by one more than the count keeps the last line inside the half second: 4
            // lines give 500000 / 5 = 100000 µs, so they start at about 0, 100, 200 and 300 ms. No
            // lines gives 0, leaving the bit rate as the only limit.
            gap = microseconds(lines.isEmpty() ? 0 : 500000 / (lines.size() + 1));
            // After a stall of several seconds the schedule restarts from now, so the missed
            // seconds are not made up one by one.
            nextSecond = std::max(nextSecond + std::chrono::seconds(1), now);
            while (out.size() > 1000)
                out.pop_front(); // nobody can drain this fast
        }
        // One line at most goes out per pass, and both queues share nextSend, so an answer also
        // waits until the line before it would have left the wire.
        if (!replies.empty() && now >= nextSend) {
            // Answers go out at the line's pace, not spread over the second.
            const QByteArray L = replies.front();
            replies.pop_front();
            link.write(L, 50);
            // Ten bits per byte, for a start bit, eight data bits and a stop bit: 96 bytes at 9600
            // take 96 * 10 * 1000000 / 9600 = 100000 µs. The qint64 keeps the product from
            // overflowing an int.
            nextSend = now + microseconds(qint64(L.size()) * 10 * 1000000 / bitRate);
        } else if (!out.empty() && now >= nextSend) {
            const QByteArray L = out.front();
            out.pop_front();
            link.write(L, 50);
            nextSend = now + std::max(gap, microseconds(qint64(L.size()) * 10 * 1000000 / bitRate));
        }
        const bool pending = !out.empty() || !replies.empty();
        // The read doubles as the loop's sleep: it ends at the next second or, with something
        // queued, at the next allowed send, whichever is sooner.
        const int wait = pending ? std::min(msUntil(nextSecond), msUntil(nextSend)) : msUntil(nextSecond);
        for (const QByteArray& command : splitter.feed(link.read(wait))) {
            // Taken before the command runs, as only the change from on to off empties the queue;
            // a command that finds the stream already off leaves queued boot lines alone.
            const bool wasOn = Model.streamOn();
            const QList<QByteArray> answer = Model.command(command);
            // Switched off: what the stream had queued is not sent (answers already asked for are).
            if (wasOn && !Model.streamOn()) out.clear();
            for (const QByteArray& L : answer)
                replies.push_back(L);
        }
    }
}

// As fast as the reader drains; nothing is written while no reader is there.
void runFlood(PtyLink& link, TrackerModel& Model) {
    QByteArray pending;
    for (const QByteArray& L : Model.boot())
        pending += L;
    CommandSplitter splitter;
    while (!quit) {
        // Tops up with whole simulated seconds, so the model's time runs as fast as the text is
        // taken, not by the clock.
        while (pending.size() < 4096 && Model.streamOn())
            for (const QByteArray& L : Model.nextSecond())
                pending += L;
        // Text made while nobody reads is dropped whole, and the next pass starts again at a
        // line's beginning.
        if (!link.readerPresent()) pending.clear();
        // Only the bytes that write() reports as taken are removed; the rest is offered again on
        // the next pass.
        if (!pending.isEmpty()) pending.remove(0, link.write(pending, 100));
        // With text to send the read only polls. Otherwise it waits up to 100 ms, which keeps the
        // loop from spinning while the stream is off or no reader is there.
        const bool busy = !pending.isEmpty() || (Model.streamOn() && link.readerPresent());
        for (const QByteArray& command : splitter.feed(link.read(busy ? 0 : 100)))
            for (const QByteArray& L : Model.command(command))
                pending += L;
    }
}

// Every line goes, ended CR LF, as the tracker wrote it: a stamped line at its recorded pause
// after the one before, a line without a stamp (a raw capture) 10 ms after it, as the
// window's replay plays them. A line longer than a packet, which the reader hands over in
// pieces, goes on at once with its next piece.
void runReplay(PtyLink& link, QIODevice& file, bool loop) {
    constexpr int kRawLineMs = 10;
    bool sentAny = false;
    do {
        file.seek(0);
        SavedLogReader reader(file);
        SavedLogLine L;
        sentAny = false;
        bool continues = false; // the line before was cut: this is its next piece
        while (reader.next(L)) {
            const int pause = continues ? 0 : L.hasStamp() ? L.delayMs : kRawLineMs;
            const auto due = Clock::now() + milliseconds(pause);
            while (!quit && Clock::now() < due)
                link.read(msUntil(due)); // commands are not answered
            if (quit) return;
            link.write(L.cut ? L.text : L.text + "\r\n", 50);
            continues = L.cut;
            sentAny = true;
        }
    } while (loop && !quit && sentAny);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvel-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays a Korvel tracker on a pseudo-terminal and prints the terminal's path."));
    parser.addHelpOption();
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("Use this terminal instead of a new pseudo-terminal."),
                                    QStringLiteral("path"));
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Make a symbolic link to the terminal."),
                                  QStringLiteral("path"));
    const QCommandLineOption flood(QStringLiteral("flood"),
                                   QStringLiteral("Write as fast as the reader drains."));
    const QCommandLineOption replay(QStringLiteral("replay"),
                                    QStringLiteral("Replay a saved receive log at its recorded pace."),
                                    QStringLiteral("file"));
    const QCommandLineOption loop(QStringLiteral("loop"), QStringLiteral("Replay the log again and again."));
    const QCommandLineOption baud(QStringLiteral("baud"), QStringLiteral("Bit rate of the line (115200)."),
                                  QStringLiteral("rate"), QStringLiteral("115200"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the simulated values."),
                                  QStringLiteral("n"), QStringLiteral("1"));
    parser.addOptions({device, link, flood, replay, loop, baud, seed});
    parser.addVersionOption();
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    // parse() only reports errors, unlike process(), which would print and exit by itself. That
    // allows the program's own message and exit code 2, but help and version must then be handled
    // by hand below; both calls end the program.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "korvel-sim: %s (see --help)\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();

    // toInt() gives 0 for text that is no number; the floor of 110 keeps the division by the bit
    // rate in runPaced valid.
    const int bitRate = std::max(parser.value(baud).toInt(), 110);
    // Opened before the terminal is made, so an unreadable log ends the program without leaving a
    // new terminal or link behind.
    QFile replayFile(parser.value(replay));
    if (parser.isSet(replay) && !replayFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "korvel-sim: %s\n",
                     qPrintable(replayFile.fileName() + QStringLiteral(": ") + replayFile.errorString()));
        return 1;
    }

    PtyLink line;
    QString error;
    const bool Ok = parser.isSet(device) ? line.openDevice(parser.value(device), bitRate, &error)
                                         : line.createPty(&error);
    if (!Ok || (parser.isSet(link) && !line.makeLink(parser.value(link), &error))) {
        std::fprintf(stderr, "korvel-sim: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(line.path()));
    // Into a pipe stdout is fully buffered, and a script waiting for the path would not see it
    // while the simulator runs.
    std::fflush(stdout);

    struct sigaction action {};
    action.sa_handler = onSignal; // no SA_RESTART: a waiting poll returns at once
    // From here on these signals end the run loop and main returns normally, so its locals are
    // destroyed; the default action would kill the process without that.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);

    TrackerModel Model(parser.value(seed).toUInt(), QDateTime::currentSecsSinceEpoch());
    // Replay wins when flood is given too, and loop matters to replay alone.
    if (parser.isSet(replay))
        runReplay(line, replayFile, parser.isSet(loop));
    else if (parser.isSet(flood))
        runFlood(line, Model);
    else
        runPaced(line, Model, bitRate);
    return 0;
}
