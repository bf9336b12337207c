#include "decoder/Decoder.h"

#include "decoder/Convert.h"
#include "decoder/SecretMasker.h"

namespace korvel {

void Decoder::receiveData(const char* data, int size) {
    if (size < 0) size = 0;
    scan_ = FieldScanner(QByteArray(data, size));

    receivedByteCount_ += size;
    const qint64 key = byteCountTextKey(receivedByteCount_);
    if (const QLocale locale; key != shownCount_.key || !(locale == shownCount_.locale)) {
        shownCount_ = {key, locale, formatByteCount(receivedByteCount_)};
    }
    display_.setValue("LL_PIN", shownCount_.text, kGray);

    display_.writeLog(masker_.mask(scan_));

    for (const KeyEntry& entry : keyTable()) {
        if (!findKey(entry.key)) continue;
        if (entry.form != ValueForm::Handler) {
            if (!decodeOneValue(*this, entry)) break;
        } else if (entry.handler && !entry.handler(*this)) {
            break;
        }
    }
    scan_ = FieldScanner();
}

void Decoder::startAfresh() {
    startNewStream();
    receivedByteCount_ = 0;
    display_.resetDisplay();
    display_.setValue("LL_PIN", formatByteCount(0), kGray);
}

FieldScanner::FieldScanner(QByteArray block) : block_(std::move(block)) {
    for (qsizetype i = block_.indexOf('>'); i >= 0; i = block_.indexOf('>', i + 1))
        markers_.push_back(i);
}

int FieldScanner::keyEnd(std::string_view key) const {
    const QByteArrayView wanted(key.data(), qsizetype(key.size()));
    qsizetype at = -1;
    if (!key.empty() && key.front() == '>') {
        for (qsizetype m : markers_)
            if (QByteArrayView(block_).sliced(m).startsWith(wanted)) {
                at = m;
                break;
            }
    } else {
        at = block_.indexOf(wanted);
    }
    return at < 0 ? 0 : int(at + 1 + qsizetype(key.size()));
}

bool FieldScanner::findKey(std::string_view key) {
    fieldPos_ = keyEnd(key);
    return fieldPos_ > 0;
}

FieldScanner::Field FieldScanner::fieldAt(int pos, char delimiter) const {
    const int length = int(block_.size());
    const int p = pos < 1 ? 1 : pos;
    if (p > length) return {length + 1, length + 1, length + 1, false};
    const qsizetype d = block_.indexOf(delimiter, p - 1); // 0-based
    if (d >= 0) return {p, int(d + 1), int(d + 2), true};
    // No delimiter: up to the end of the block without its final line feed. A block that
    // does not end with one (a piece of a line longer than the receive buffer) keeps its
    // last character.
    return {p, block_.endsWith('\n') ? length : length + 1, length + 1, false};
}

QByteArray FieldScanner::takeField(char delimiter) {
    const Field f = fieldAt(fieldPos_, delimiter);
    fieldPos_ = f.next;
    return block_.mid(f.begin - 1, f.end - f.begin);
}

std::optional<qint32> Decoder::strToInt(QByteArrayView text) {
    auto value = parseInt(text);
    if (!value) display_.reportError(invalidIntegerMessage(text));
    return value;
}

std::optional<qint64> Decoder::strToInt64(QByteArrayView text) {
    auto value = parseInt64(text);
    if (!value) display_.reportError(invalidIntegerMessage(text));
    return value;
}

QByteArray Decoder::maskSecrets(const QByteArray& block) {
    return SecretMasker().mask(FieldScanner(block));
}

} // namespace korvel
