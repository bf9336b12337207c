#include "Decoder.h"

#include "Convert.h"

namespace korvel {

namespace {

constexpr char kSecretMask[] = "****";

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Replaces bytes [from, to) of `out` with the mask; returns the index just after it.
qsizetype ReplaceWithMask(QByteArray& out, qsizetype from, qsizetype to) {
    out.replace(from, to - from, kSecretMask);
    return from + qsizetype(sizeof(kSecretMask) - 1);
}

qsizetype LineEndFrom(const QByteArray& text, qsizetype i) {
    while (i < text.size() && !IsLineEnd(text[i]))
        ++i;
    return i;
}

} // namespace

void TDecoder::QReceiveData(const char* DataPtr, int DataSize) {
    if (DataSize < 0)
        DataSize = 0;
    scan_ = TFieldScanner(QByteArray(DataPtr, DataSize));
    const QByteArray& block = scan_.Text();

    receivedByteCount_ += DataSize;
    display_.SetV("LL_PIN", FormatByteCount(receivedByteCount_), clGray);

    display_.WriteLog(MaskSecrets(block));

    for (const KeyEntry& entry : KeyTable()) {
        if (!FindKey(entry.key) || entry.handler == nullptr)
            continue;
        if (!entry.handler(*this))
            break;
    }
    scan_ = TFieldScanner();
}

bool TFieldScanner::FindKey(std::string_view key) {
    const qsizetype at = block_.indexOf(QByteArrayView(key.data(), qsizetype(key.size())));
    if (at < 0) {
        fieldPos_ = 0;
        return false;
    }
    fieldPos_ = int(at + 1 + qsizetype(key.size()));
    return true;
}

QByteArray TFieldScanner::TakeField(char delimiter) {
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
    // No delimiter: up to the end of the block without its final line feed.
    fieldPos_ = int(length + 1);
    return block_.mid(p - 1, length - p);
}

std::optional<qint32> TDecoder::StrToInt(QByteArrayView text) {
    auto value = ParseInt(text);
    if (!value)
        display_.ReportError(InvalidIntegerMessage(text));
    return value;
}

QByteArray TDecoder::MaskSecrets(const QByteArray& block) {
    QByteArray out = block;
    // PIN lines: the whole value up to the line end.
    for (const char* key : {">PIN1=", ">PIN2="}) {
        for (qsizetype at = out.indexOf(key); at >= 0; at = out.indexOf(key, at)) {
            const qsizetype start = at + qsizetype(qstrlen(key));
            at = ReplaceWithMask(out, start, LineEndFrom(out, start));
        }
    }
    // Access lines: APN;login;password - only the password.
    for (const char* key : {">ISS1=", ">ISS2="}) {
        for (qsizetype at = out.indexOf(key); at >= 0; at = out.indexOf(key, at)) {
            qsizetype i = at + qsizetype(qstrlen(key));
            const qsizetype end = LineEndFrom(out, i);
            int separators = 0;
            while (i < end && separators < 2) {
                if (out[i] == ';')
                    ++separators;
                ++i;
            }
            if (separators < 2) {
                at = end;
                continue;
            }
            // The password runs to the line end, as the decoder reads it.
            at = ReplaceWithMask(out, i, end);
        }
    }
    return out;
}

} // namespace korvel
