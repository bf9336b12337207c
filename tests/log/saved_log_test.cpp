// Reading saved logs and raw captures back: stamps, line ends, pauses between
// stamps, and input read in pieces.

#include "log/SavedLog.h"
#include "tests/common/QtPrinters.h"

#include <QBuffer>
#include <QTime>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace korvel;

namespace {

constexpr int at(int h, int m, int s, int ms) {
    return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

struct Expected {
    QByteArray text;
    QByteArray ending;
    int stampMs = -1;
    int delayMs = 0;
};

struct ParseCase {
    const char* name;
    QByteArray input;
    std::vector<Expected> lines;
};

const std::vector<ParseCase>& parseCases() {
    static const std::vector<ParseCase> cases{
        {"saved log, CR LF",
         "07:03:09.042  >GS=1;2\r\n07:03:10.000  >DN=5\r\n",
         {{">GS=1;2", "\r\n", at(7, 3, 9, 42), 0}, {">DN=5", "\r\n", at(7, 3, 10, 0), 958}}},
        {"raw capture, LF", ">GS=1\n>DN=7\n", {{">GS=1", "\n"}, {">DN=7", "\n"}}},
        {"carriage returns alone end the lines",
         "07:00:00.000  >A=1\r07:00:00.250  >B=2\r\r>C=3",
         {{">A=1", "\r", at(7, 0, 0, 0)}, {">B=2", "\r", at(7, 0, 0, 250), 250}, {"", "\r"}, {">C=3", ""}}},
        {"a CR inside a line of a file with line feeds stays in the text",
         ">DS=1\r>MW=7;\r\nx\r\r\n",
         {{">DS=1\r>MW=7;", "\r\n"}, {"x\r", "\r\n"}}},
        {"last line without a line end", "a\r\n10:00:00.000  b", {{"a", "\r\n"}, {"b", "", at(10, 0, 0, 0)}}},
        {"stamp alone, empty lines and the saved log's closing CR LF",
         "07:03:10.000  \r\n\n\r\n",
         {{"", "\r\n", at(7, 3, 10, 0)}, {"", "\n"}, {"", "\r\n"}}},
        {"over midnight",
         "23:59:59.900  a\r\n00:00:00.100  b\r\n",
         {{"a", "\r\n", at(23, 59, 59, 900)}, {"b", "\r\n", at(0, 0, 0, 100), 200}}},
        {"a stamp set back counts as the next day",
         "10:00:01.000  a\n10:00:00.000  b\n",
         {{"a", "\n", at(10, 0, 1, 0)}, {"b", "\n", at(10, 0, 0, 0), kMsPerDay - 1000}}},
        {"pauses count from the last stamped line",
         "10:00:00.000  a\nraw\n10:00:00.500  b\n",
         {{"a", "\n", at(10, 0, 0, 0)}, {"raw", "\n"}, {"b", "\n", at(10, 0, 0, 500), 500}}},
        {"what only looks like a stamp stays text",
         "12:00:01 >GS=1\n24:00:00.000  x\n07:03:09.042 >y\n07:60:09.042  z\n07:03:09.04a  w\n07:03:09.042",
         {{"12:00:01 >GS=1", "\n"},
          {"24:00:00.000  x", "\n"},
          {"07:03:09.042 >y", "\n"},
          {"07:60:09.042  z", "\n"},
          {"07:03:09.04a  w", "\n"},
          {"07:03:09.042", ""}}},
        {"Windows-1251 text is kept byte for byte",
         "10:00:00.000  >MO=\xC1\xE8\xEB\xE0\xE9\xED\r\n",
         {{">MO=\xC1\xE8\xEB\xE0\xE9\xED", "\r\n", at(10, 0, 0, 0)}}},
        {"empty input", "", {}},
    };
    return cases;
}

// What no receive log or capture holds: NUL bytes, or many control bytes.
TEST(SavedLog, FilesThatAreNoLogAreTold) {
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(200, 'x');
    QByteArray binary;
    for (int i = 0; i < 400; ++i)
        binary += char(i % 32 == 10 ? 'a' : i % 32);
    binary.replace('\0', '\1');
    const struct {
        const char* what;
        QByteArray head;
        bool log;
    } cases[] = {
        {"a saved log", "10:00:00.000  >DN=12345\r\n10:00:00.100  >GS=9;1;2;12;271\r\n", true},
        {"a raw capture in Windows-1251", ">OP=\xcc\xd2\xd1;25001\r\n>TW=1;2\r\n", true},
        {"a line with a stray byte", "10:00:00.000  >DN=1\x02\r\n10:00:00.100  >GS=9;1;2;12;271\r\n", true},
        {"an empty file", "", true},
        {"a picture", png, false},
        {"control bytes without NUL", binary, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(notLogReason(c.head).isEmpty(), c.log) << c.what;
}

TEST(SavedLog, ReadsLinesStampsAndPauses) {
    for (const ParseCase& c : parseCases()) {
        SCOPED_TRACE(c.name);
        const QList<SavedLogLine> lines = parseSavedLog(c.input);
        ASSERT_EQ(lines.size(), qsizetype(c.lines.size()));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            const Expected& want = c.lines[size_t(i)];
            EXPECT_EQ(lines[i].text, want.text);
            EXPECT_EQ(lines[i].ending, want.ending);
            EXPECT_EQ(lines[i].stampMs, want.stampMs);
            EXPECT_EQ(lines[i].delayMs, want.delayMs);
        }
        // Nothing is lost: stamps, texts and line ends give the input back.
        QByteArray back;
        for (const SavedLogLine& line : lines) {
            if (line.hasStamp())
                back +=
                    QTime::fromMSecsSinceStartOfDay(line.stampMs).toString("HH:mm:ss.zzz").toLatin1() + "  ";
            back += line.text + line.ending;
        }
        EXPECT_EQ(back, c.input);
    }
}

// Packets are what the serial component would have handed over: always ended by a
// line feed, so the byte count of the page matches a live session.
TEST(SavedLog, PacketsEndLikeReceivedOnes) {
    QList<QByteArray> packets;
    for (const SavedLogLine& line :
         parseSavedLog("12:00:01.005  >GS=1;2\r\n>DN=7\r\n\n07:03:09.042  \r\n>tail"))
        packets << line.packet();
    EXPECT_EQ(packets, (QList<QByteArray>{">GS=1;2\r\n", ">DN=7\r\n", "\n", "\r\n", ">tail\n"}));
    EXPECT_EQ(parseSavedLog(">A=1\r>B=2\r").value(1).packet(), ">B=2\r\n");
}

// Lines as they were before the reader cut them at kMaxPacketBytes: every cut piece
// joined to the pieces after it.
QList<SavedLogLine> joinCutPieces(const QList<SavedLogLine>& pieces) {
    QList<SavedLogLine> lines;
    bool joining = false;
    for (const SavedLogLine& piece : pieces) {
        EXPECT_LE(piece.text.size(), kMaxPacketBytes);
        if (joining) {
            lines.last().text += piece.text;
            lines.last().ending = piece.ending;
        } else {
            lines.append(piece);
        }
        joining = piece.cut;
    }
    return lines;
}

// Read in pieces: line ends that fall on the edge of a piece, a line longer than a
// piece, and a file whose first line feed lies beyond the part looked at to choose
// the kind of line ends (it is then read with CR as a line end too).
TEST(SavedLog, ReadsTheSameWhateverThePieces) {
    const qsizetype edge = SavedLogReader::kProbeBytes;
    QByteArray lf = "first\n";
    lf += QByteArray(edge - 1 - lf.size(), 'a') + "\r\n"; // CR the last byte of the first piece
    lf += QByteArray(3 * edge, 'b') + "\r\n";
    lf += "10:00:02.000  y\r\n";
    {
        const QList<SavedLogLine> lines = joinCutPieces(parseSavedLog(lf));
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[1].text, QByteArray(edge - 7, 'a'));
        EXPECT_EQ(lines[1].ending, "\r\n");
        EXPECT_EQ(lines[2].text, QByteArray(3 * edge, 'b'));
        EXPECT_EQ(lines[3].text, "y");
        EXPECT_EQ(lines[3].stampMs, at(10, 0, 2, 0));
    }
    QByteArray cr = QByteArray(edge - 1, 'c') + "\r\n" + "d\r" + QByteArray(edge, 'e') + "\r";
    const QList<SavedLogLine> lines = joinCutPieces(parseSavedLog(cr));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].ending, "\r\n"); // one line end across the edge, not two
    EXPECT_EQ(lines[1].text, "d");
    EXPECT_EQ(lines[2].text, QByteArray(edge, 'e'));
    EXPECT_EQ(lines[2].ending, "\r");
}

// A line longer than the receive path ever hands over is cut as the serial component
// cuts one that fills its buffer: pieces of kMaxPacketBytes, each a packet without a
// line feed of its own, the rest of the line in the last one.
TEST(SavedLog, LongLinesAreCutAtThePacketBound) {
    const QByteArray full(kMaxPacketBytes, 'x');
    const QByteArray stamp = "10:00:00.000  ";
    struct Piece {
        QByteArray text;
        QByteArray ending;
        int stampMs = -1;
        bool cut = false;
    };
    struct Case {
        const char* name;
        QByteArray input;
        std::vector<Piece> pieces;
        QByteArray packets; // all the packets, one after the other
    };
    const Case cases[] = {
        {"the longest line is whole",
         stamp + full + "\r\n",
         {{full, "\r\n", at(10, 0, 0, 0)}},
         full + "\r\n"},
        {"a byte more is cut; the rest carries no stamp",
         stamp + full + "y\r\n",
         {{full, "", at(10, 0, 0, 0), true}, {"y", "\r\n"}},
         full + "y\r\n"},
        {"raw, twice the bound and more",
         full + full + "zz\n",
         {{full, "", -1, true}, {full, "", -1, true}, {"zz", "\n"}},
         full + full + "zz\n"},
        {"the rest of a cut line is text even when it looks like a stamp",
         full + stamp + "z\n",
         {{full, "", -1, true}, {stamp + "z", "\n"}},
         full + stamp + "z\n"},
        {"carriage returns alone as line ends",
         full + "w\rv\r",
         {{full, "", -1, true}, {"w", "\r"}, {"v", "\r"}},
         full + "w\r\nv\r\n"},
        {"no line end at all", full + "u", {{full, "", -1, true}, {"u", ""}}, full + "u\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<SavedLogLine> pieces = parseSavedLog(c.input);
        ASSERT_EQ(pieces.size(), qsizetype(c.pieces.size()));
        QByteArray packets;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            SCOPED_TRACE(i);
            const Piece& want = c.pieces[size_t(i)];
            EXPECT_EQ(pieces[i].text, want.text);
            EXPECT_EQ(pieces[i].ending, want.ending);
            EXPECT_EQ(pieces[i].stampMs, want.stampMs);
            EXPECT_EQ(pieces[i].cut, want.cut);
            packets += pieces[i].packet();
        }
        EXPECT_EQ(packets, c.packets);
    }
}

// An input without line ends, as large as it comes (an endless one: /dev/zero), is
// read a bounded piece at a time.
TEST(SavedLog, AnInputWithoutLineEndsIsReadInBoundedPieces) {
    // Zero bytes, 16 MB of them, counting what is read.
    class Zeros : public QIODevice {
      public:
        qint64 handedOut = 0;
        bool isSequential() const override { return true; }

      protected:
        qint64 readData(char* data, qint64 maxSize) override {
            const qint64 n = std::min(maxSize, (qint64(16) << 20) - handedOut);
            std::memset(data, 0, size_t(n));
            handedOut += n;
            return n;
        }
        qint64 writeData(const char*, qint64) override { return -1; }
    } zeros;
    ASSERT_TRUE(zeros.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    SavedLogReader reader(zeros);
    SavedLogLine line;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(reader.next(line));
        ASSERT_EQ(line.text, QByteArray(kMaxPacketBytes, '\0'));
        ASSERT_TRUE(line.cut);
    }
    // What was read ahead is a few blocks, not the input.
    EXPECT_LT(zeros.handedOut, 100 * kMaxPacketBytes + 4 * SavedLogReader::kProbeBytes);
}

// Reading starts where the device stands and goes on line by line.
TEST(SavedLog, ReadsFromADeviceOneLineAtATime) {
    QByteArray data = "skip\r\n10:00:00.000  a\r\n10:00:00.040  b\r\n";
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    buffer.seek(6);
    SavedLogReader reader(buffer);
    SavedLogLine line;
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line.text, "a");
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line.delayMs, 40);
    EXPECT_FALSE(reader.next(line));
    EXPECT_EQ(reader.lineNumber(), 2);
    EXPECT_TRUE(reader.errorString().isEmpty());
}

} // namespace
