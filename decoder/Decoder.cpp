#include "decoder/Decoder.h"

#include "decoder/Convert.h"
#include "decoder/SecretMasker.h"

namespace korvel {

void Decoder::receiveData(const char* data, int size) {
    if (size < 0) size = 0;
    scan_ = FieldScanner(QByteArray(data, size));
    const QByteArray& block = scan_.text();

    receivedByteCount_ += size;
    const qint64 key = byteCountTextKey(receivedByteCount_);
    if (const QLocale locale; key != shownCount_.key || !(locale == shownCount_.locale)) {
        shownCount_ = {key, locale, formatByteCount(receivedByteCount_)};
    }
    display_.setValue("LL_PIN", shownCount_.text, kGray);

    display_.writeLog(masker_.mask(block));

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

bool FieldScanner::findKey(std::string_view key) {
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
    if (at < 0) {
        fieldPos_ = 0;
        return false;
    }
    fieldPos_ = int(at + 1 + qsizetype(key.size()));
    return true;
}

QByteArray FieldScanner::takeField(char delimiter) {
    const qsizetype length = block_.size();
    const qsizetype p = fieldPos_ < 1 ? 1 : fieldPos_;
    if (p > length) {
        fieldPos_ = int(length + 1);
        return {};
    }
    const qsizetype d = block_.indexOf(delimiter, p - 1); // 0-based
    if (d >= 0) {
        fieldPos_ = int(d + 2);
        return block_.mid(p - 1, d - (p - 1));
    }
    // No delimiter: up to the end of the block without its final line feed. A block that
    // does not end with one (a piece of a line longer than the receive buffer) keeps its
    // last character.
    fieldPos_ = int(length + 1);
    const qsizetype end = block_.endsWith('\n') ? length - 1 : length;
    return block_.mid(p - 1, end - (p - 1));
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
    return SecretMasker().mask(block);
}

} // namespace korvel
