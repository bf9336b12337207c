#pragma once
// The receive path: turns each received block of tracker output into values on the display.

#include "DecoderDisplay.h"

#include <QByteArray>
#include <optional>
#include <span>
#include <string_view>

namespace korvel {

class TDecoder;

// A key's decoder: takes its fields and writes its values. Returns false only when a
// raising conversion failed, which stops decoding of the rest of the block.
using KeyHandler = bool (*)(TDecoder&);

struct KeyEntry {
    std::string_view key;
    KeyHandler handler; // nullptr: the key is recognised but has no decoder yet
};

// The 61 keys in the order they are tested; a later key wins over an earlier one.
std::span<const KeyEntry> KeyTable();

// Scans one block: FindKey sets the 1-based field position, TakeField reads from it.
class TFieldScanner {
public:
    explicit TFieldScanner(QByteArray block = {}) : block_(std::move(block)) {}
    bool FindKey(std::string_view key);
    QByteArray TakeField(char delimiter);
    int FieldPos() const { return fieldPos_; }
    const QByteArray& Text() const { return block_; }

private:
    QByteArray block_;
    int fieldPos_ = 0;
};

class TDecoder {
public:
    explicit TDecoder(IDecoderDisplay& display) : display_(display) {}

    // Handler of the serial component's receive event: one block per call.
    void QReceiveData(const char* DataPtr, int DataSize);

    // Scanning primitives over the current block (1-based positions).
    bool FindKey(std::string_view key) { return scan_.FindKey(key); }
    QByteArray TakeField(char delimiter) { return scan_.TakeField(delimiter); }
    int FieldPos() const { return scan_.FieldPos(); }
    const QByteArray& BlockText() const { return scan_.Text(); }

    IDecoderDisplay& Display() { return display_; }
    void SetV(std::string_view field, const QString& text, QRgb color) { display_.SetV(field, text, color); }

    // The raising conversion: on failure reports "'%s' is not a valid integer value"
    // and answers nullopt; the handler must then return false.
    std::optional<qint32> StrToInt(QByteArrayView text);

    qint64 ReceivedByteCount() const { return receivedByteCount_; }
    // Set by connection control when it opens another port.
    void SetReceivedByteCount(qint64 count) { receivedByteCount_ = count; }

    // The block as it goes to the log: PIN values and ISS passwords replaced by a mask.
    static QByteArray MaskSecrets(const QByteArray& block);

private:
    IDecoderDisplay& display_;
    TFieldScanner scan_;
    qint64 receivedByteCount_ = 0; // 64-bit: a day-long session must not wrap at 2 GiB
};

} // namespace korvel
