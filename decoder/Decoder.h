#pragma once
// The receive path: turns each received block of tracker output into values on the display.

#include "decoder/CalibrationSink.h"
#include "decoder/DecoderDisplay.h"
#include "decoder/SecretMasker.h"

#include <QByteArray>
#include <QLocale>
#include <QSet>
#include <QString>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace korvel {

class Decoder;

// A key's decoder: takes its fields and writes its values. Returns false only when a
// raising conversion failed, which stops decoding of the rest of the block.
using KeyHandler = bool (*)(Decoder&);

// A key whose line carries one value is a row of the table, without a handler of its own:
// the value as received, an integer scaled down, or the 32 bits of a float.
enum class ValueForm : quint8 { Handler, Text, Scaled, FloatBits };

struct KeyEntry {
    std::string_view key;
    KeyHandler handler = nullptr; // ValueForm::Handler; nullptr: recognised, no decoder yet
    ValueForm form = ValueForm::Handler;
    std::string_view field = {}; // the value field of the one-value forms
    int divisor = 1;             // Scaled: the integer is divided by this
    int decimals = 0;            // Scaled, FloatBits: digits after the point
};

// Shows the value of a one-value key by its form; false when decoding must stop.
bool decodeOneValue(Decoder& d, const KeyEntry& entry);

// The 61 keys in the order they are tested; a later key wins over an earlier one.
std::span<const KeyEntry> keyTable();

// Scans one block: FindKey sets the 1-based field position, TakeField reads from it.
class FieldScanner {
  public:
    explicit FieldScanner(QByteArray block = {});
    bool findKey(std::string_view key);
    QByteArray takeField(char delimiter);

    // The same scan without moving: where findKey(key) finds the key (the 1-based position
    // after it, 0 when absent), and what takeField(delimiter) takes from the 1-based position
    // pos: the positions [begin, end), the position after it, and whether a delimiter ended
    // it (else it ran to the block's end, which the field leaves out).
    int keyEnd(std::string_view key) const;
    struct Field {
        int begin = 0, end = 0, next = 0;
        bool delimited = false;
    };
    Field fieldAt(int pos, char delimiter) const;
    int fieldPos() const { return fieldPos_; }
    void setFieldPos(int pos) { fieldPos_ = pos; }
    // The character at a 1-based position; 0 outside the block.
    char at(int pos) const { return pos >= 1 && pos <= block_.size() ? block_[pos - 1] : '\0'; }
    const QByteArray& text() const { return block_; }

  private:
    QByteArray block_;
    int fieldPos_ = 0;
    // Where the block has a '>': every key starts with one, so a key is looked for
    // only there instead of across the whole block once per key.
    std::vector<qsizetype> markers_;
};

class Decoder {
  public:
    explicit Decoder(DecoderDisplay& display) : display_(display) {}

    // Handler of the serial component's receive event: one block per call.
    void receiveData(const char* data, int size);

    // Scanning primitives over the current block (1-based positions).
    bool findKey(std::string_view key) { return scan_.findKey(key); }
    QByteArray takeField(char delimiter) { return scan_.takeField(delimiter); }
    int fieldPos() const { return scan_.fieldPos(); }
    void setFieldPos(int pos) { scan_.setFieldPos(pos); }
    char charAt(int pos) const { return scan_.at(pos); }
    const QByteArray& blockText() const { return scan_.text(); }

    DecoderDisplay& display() { return display_; }
    void setValue(std::string_view field, const QString& text, Rgb color) {
        display_.setValue(field, text, color);
    }

    // The raising conversion: on failure reports "'%s' is not a valid integer value"
    // and answers nullopt; the handler must then return false.
    std::optional<qint32> strToInt(QByteArrayView text);
    // The same over the signed 64-bit range.
    std::optional<qint64> strToInt64(QByteArrayView text);

    // Calibration hand-over; null (the default) hands nothing over.
    void setCalibrationSink(CalibrationSink* sink) { calibration_ = sink; }
    void takeReading(const QString& index, const QString& kind, const QString& value) {
        if (calibration_) calibration_->takeReading(index, kind, value);
    }

    // Sensors refused for want of a slot since the slots were last freed: the addresses'
    // hashes to look them up in, and what the display is told. A stream of ever new
    // addresses (a faulty bus) is remembered up to kRemembered; past it the count is a
    // lower bound, so that the set does not grow for as long as the stream runs.
    struct Refused {
        static constexpr qsizetype kRemembered = 4096;
        QSet<size_t> addresses;
        UnslottedSensors shown;
    };
    Refused& unslotted(SensorKind kind) { return unslotted_[kind == SensorKind::FuelLevel ? 0 : 1]; }

    qint64 receivedByteCount() const { return receivedByteCount_; }
    void setReceivedByteCount(qint64 count) { receivedByteCount_ = count; }
    // Another source (another port, a replay): the byte count starts from zero and the
    // display is reset (resetDisplay), then shows the count. Starts a new stream too.
    void startAfresh();
    // The stream starts anew (a port opened or its device back): a secret cut off at the
    // end of the last stream does not mask the first line of this one.
    void startNewStream() { masker_.reset(); }

    // A block on its own as it goes to the log: PIN values and ISS passwords replaced by a
    // mask. The receive path masks the stream instead, so that a secret split across
    // blocks is masked in every part.
    static QByteArray maskSecrets(const QByteArray& block);

  private:
    DecoderDisplay& display_;
    FieldScanner scan_;
    CalibrationSink* calibration_ = nullptr;
    SecretMasker masker_;
    Refused unslotted_[2];
    qint64 receivedByteCount_ = 0; // 64-bit: a day-long session must not wrap at 2 GiB
    // The counter's text changes once in a hundred bytes or less often: formatted then only.
    struct ShownCount {
        qint64 key = -1;
        QLocale locale;
        QString text;
    } shownCount_;
};

} // namespace korvel
