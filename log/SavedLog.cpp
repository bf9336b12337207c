#include "log/SavedLog.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>

namespace korvel {

namespace {

constexpr qsizetype kChunk = 64 * 1024;

int digits(QByteArrayView s, qsizetype pos, int count) {
    int value = 0;
    for (qsizetype i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

} // namespace

QByteArray SavedLogLine::packet() const {
    if (cut || ending.endsWith('\n')) return text + ending;
    return text + ending + '\n';
}

int savedLogStamp(QByteArrayView line) {
    if (line.size() < kSavedLogStampLength || line[2] != ':' || line[5] != ':' || line[8] != '.' ||
        line[12] != ' ' || line[13] != ' ')
        return -1;
    const int h = digits(line, 0, 2), m = digits(line, 3, 2), s = digits(line, 6, 2), ms = digits(line, 9, 3);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || ms < 0) return -1;
    return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

SavedLogReader::SavedLogReader(QIODevice& device) : device_(device) {}

// Keeps the unread bytes and reads until at least `atLeast` of them are held or the
// input ends.
bool SavedLogReader::fill(qsizetype atLeast) {
    if (pos_ > 0) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    const qsizetype before = buffer_.size();
    while (!eof_ && buffer_.size() < atLeast) {
        const qsizetype want = std::max(kChunk, atLeast - buffer_.size());
        const qsizetype old = buffer_.size();
        buffer_.resize(old + want);
        qint64 got = device_.read(buffer_.data() + old, want);
        if (got < 0) {
            error_ = device_.errorString();
            got = 0;
        }
        buffer_.resize(old + qsizetype(got));
        if (got == 0) eof_ = true;
        // A pipe gives what its writer has sent so far: a line that came is not held back
        // until more follow.
        if (got > 0 && device_.isSequential()) break;
    }
    return buffer_.size() > before;
}

void SavedLogReader::decideEnds() {
    const QByteArrayView probe =
        QByteArrayView(buffer_).sliced(pos_).first(std::min(kProbeBytes, buffer_.size() - pos_));
    if (probe.contains('\n') || !probe.contains('\r'))
        ends_ = Ends::LineFeed;
    else
        ends_ = Ends::AnyBreak;
}

bool SavedLogReader::next(SavedLogLine& line) {
    if (ends_ == Ends::Unknown) {
        // A line feed settles it at once; without one the probe is read whole (a pipe's
        // writer may still send one).
        fill(kProbeBytes);
        while (!eof_ && buffer_.size() - pos_ < kProbeBytes &&
               !QByteArrayView(buffer_).sliced(pos_).contains('\n'))
            fill(buffer_.size() - pos_ + 1);
        decideEnds();
    }
    // Looked at: a stamp, the longest text a line may have and a CR LF; a line end
    // beyond that is not waited for, the line is cut.
    constexpr qsizetype kLookAt = kSavedLogStampLength + kMaxPacketBytes + 2;
    qsizetype scanned = 0; // bytes after pos_ already known to hold no line end
    qsizetype end = -1;
    for (;;) {
        const char* data = buffer_.constData();
        const qsizetype size = buffer_.size();
        if (ends_ == Ends::LineFeed) {
            end = buffer_.indexOf('\n', pos_ + scanned);
        } else {
            const char* hit = std::find_if(data + pos_ + scanned, data + size,
                                           [](char c) { return c == '\r' || c == '\n'; });
            end = hit == data + size ? -1 : hit - data;
            // A CR as the last byte held: the LF that may follow is still unread.
            if (end == size - 1 && data[end] == '\r' && !eof_) end = -1;
        }
        if (end >= 0 || eof_ || size - pos_ >= kLookAt) break;
        scanned = size - pos_;
        fill(size - pos_ + kChunk);
        if (ends_ == Ends::AnyBreak && scanned > 0 && buffer_[pos_ + scanned - 1] == '\r')
            --scanned; // look at that CR again now that its neighbour is known
    }
    const qsizetype size = buffer_.size();
    if (end < 0 && pos_ == size) return false;

    qsizetype textEnd = end < 0 ? size : end;
    qsizetype next = end < 0 ? size : end + 1;
    if (end >= 0) {
        if (ends_ == Ends::LineFeed) {
            if (end > pos_ && buffer_[end - 1] == '\r') --textEnd;
        } else if (buffer_[end] == '\r' && end + 1 < size && buffer_[end + 1] == '\n') {
            ++next;
        }
    }
    // The rest of a cut line is text, even where it looks like a stamp.
    const int stamp =
        continuation_ ? -1 : savedLogStamp(QByteArrayView(buffer_).sliced(pos_, textEnd - pos_));
    const qsizetype textBegin = pos_ + (stamp >= 0 ? kSavedLogStampLength : 0);
    line.cut = textEnd - textBegin > kMaxPacketBytes;
    if (line.cut) next = textEnd = textBegin + kMaxPacketBytes;
    continuation_ = line.cut;
    line.text = QByteArrayView(buffer_).sliced(textBegin, textEnd - textBegin).toByteArray();
    line.ending = QByteArrayView(buffer_).sliced(textEnd, next - textEnd).toByteArray();
    line.stampMs = stamp;
    line.delayMs = 0;
    if (stamp >= 0) {
        if (previousStamp_ >= 0) line.delayMs = (stamp - previousStamp_ + kMsPerDay) % kMsPerDay;
        previousStamp_ = stamp;
    }
    pos_ = next;
    ++lineNumber_;
    return true;
}

QList<SavedLogLine> parseSavedLog(const QByteArray& data) {
    QByteArray shared = data; // QBuffer wants a modifiable array; this one shares the bytes
    QBuffer buffer(&shared);
    buffer.open(QIODevice::ReadOnly);
    SavedLogReader reader(buffer);
    QList<SavedLogLine> lines;
    SavedLogLine line;
    while (reader.next(line))
        lines.append(line);
    return lines;
}

QString notLogReason(QByteArrayView head) {
    head = head.first(std::min(head.size(), kLogCheckBytes));
    if (head.contains('\0')) return QStringLiteral("в нём есть нулевые байты, как в картинке или архиве");
    qsizetype control = 0;
    for (const char c : head) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\r' && b != '\n' && b != '\t') || b == 0x7F) ++control;
    }
    // A line with a stray byte or two is still a log; a tenth of the bytes is not text.
    if (control * 10 > head.size())
        return QStringLiteral(
                   "в нём много управляющих байтов (%1 из %2), которых в строках трекера не бывает")
            .arg(control)
            .arg(head.size());
    return {};
}

} // namespace korvel
