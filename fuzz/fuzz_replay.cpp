// Drives the saved-log reader and the replay player from the input: the front of the
// input is the file, its end picks what the player is asked to do (steps on a clock
// moved by hand, pause, speeds, jumps forwards and backwards, a restart, an input that
// is not a file). Checked on the way: the reader gives the file back byte for byte in
// lines no longer than a packet, the player hands over packets in order and never plays
// past its count, and a jump backwards plays the file again from its first line.

#include "log/ReplayPlayer.h"
#include "log/SavedLog.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QTime>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace korvel;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// An input that cannot be read twice or go back, as a pipe or a device.
class Stream : public QIODevice {
  public:
    explicit Stream(QByteArray data) : data_(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char* out, qint64 maxSize) override {
        const qint64 n = std::min(maxSize, qint64(data_.size()) - at_);
        std::memcpy(out, data_.constData() + at_, size_t(n));
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QByteArray data_;
    qint64 at_ = 0;
};

// The reader's lines put back together give the input.
void checkReader(const QByteArray& file) {
    QByteArray back;
    for (const SavedLogLine& line : parseSavedLog(file)) {
        check(line.text.size() <= kMaxPacketBytes);
        check(!line.cut || line.ending.isEmpty());
        const QByteArray packet = line.packet();
        check(line.cut ? !packet.isEmpty() : packet.endsWith('\n'));
        if (line.hasStamp())
            back += QTime::fromMSecsSinceStartOfDay(line.stampMs).toString("HH:mm:ss.zzz").toLatin1() + "  ";
        back += line.text + line.ending;
    }
    check(back == file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz-replay";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv); // the player's timers need one

    if (size == 0) return 0;
    // The last byte says how many actions, the bytes before it steer them, the front is
    // the file (so a saved log as a seed stays one).
    const int actions = data[size - 1] % 64;
    const size_t steering = std::min(size - 1, size_t(4 * actions));
    const size_t fileSize = size - 1 - steering;
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(fileSize));
    checkReader(file);

    FuzzedDataProvider steer(data + fileSize, steering);
    qint64 now = 0;
    ReplayPlayer player;
    player.setClock([&now] { return now; });
    QList<QByteArray> fed;
    QList<QByteArray> all; // every packet of the file, from a reader of its own
    for (const SavedLogLine& line : parseSavedLog(file))
        all << line.packet();
    QObject::connect(&player, &ReplayPlayer::packet, [&](const QByteArray& bytes, int) {
        check(bytes.size() <= kMaxPacketBytes + 2);
        check(fed.size() < all.size() && bytes == all[fed.size()]); // in order, none left out
        fed << bytes;
    });
    QObject::connect(&player, &ReplayPlayer::restarted, [&] { fed.clear(); });

    // An input that is not a file is read by a worker: its lines (or its end) reach the
    // player through the event loop, which runs here until the player has them.
    const auto settle = [&] {
        while (player.isWaitingForData()) {
            QCoreApplication::processEvents();
            std::this_thread::yield();
        }
    };
    bool sequential = false;
    bool counted = false;
    const auto start = [&] {
        // A file is counted on a thread of its own. The sanitizer keeps a record of every
        // thread for good (about 200 bytes), so a run of an hour that counted at every
        // start grew by a gigabyte: only an input's first start may count.
        sequential = steer.ConsumeBool() || counted;
        counted = counted || !sequential;
        const ReplayPlayer::Source source = [file, sequential](QString*) -> std::unique_ptr<QIODevice> {
            if (sequential) return std::make_unique<Stream>(file);
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(file);
            buffer->open(QIODevice::ReadOnly);
            return buffer;
        };
        fed.clear();
        check(player.start(source, QStringLiteral("fuzz.log")).isEmpty());
        settle();
    };
    start();
    for (int i = 0; i < actions && steer.remaining_bytes() > 0; ++i) {
        switch (steer.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
        case 1: // time passes
            now += steer.ConsumeIntegralInRange<int>(0, 2 * ReplayPlayer::kMaxPauseMs);
            player.step();
            break;
        case 2:
            player.setPaused(steer.ConsumeBool());
            break;
        case 3:
            player.setSpeed(ReplayPlayer::Speed(steer.ConsumeIntegralInRange<int>(0, 2)));
            break;
        case 4: { // a jump anywhere, just past the ends too
            const qint64 before = player.position();
            player.seek(steer.ConsumeIntegralInRange<qint64>(-3, player.lineCount() + 3));
            check(!sequential || player.position() >= before);
            break;
        }
        case 5:
            player.waitForCount();
            if (!sequential) check(player.lineCount() == all.size());
            break;
        case 6:
            start();
            break;
        default:
            player.step();
            break;
        }
        settle();
        check(player.position() <= player.lineCount());
        check(fed.size() == player.position());
        check(player.atEnd() == (player.position() == all.size()));
    }
    player.stop();
    return 0;
}
