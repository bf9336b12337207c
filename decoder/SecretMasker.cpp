#include "decoder/SecretMasker.h"

#include "core/SecretMask.h"
#include "decoder/Decoder.h"

#include <cstring>

namespace korvel {

namespace {

bool isPinKey(const char* key) {
    return key[1] == 'P';
}

bool isKeyAt(const QByteArray& block, qsizetype at) {
    const char* text = block.constData() + at;
    if (text[1] != 'P' && text[1] != 'I') return false;
    for (const SecretLine& line : secretLines)
        if (std::memcmp(line.key.data(), text, line.key.size()) == 0) return true;
    return false;
}

bool beginsSomeKey(const char* text, int length) {
    for (const SecretLine& line : secretLines)
        if (std::memcmp(line.key.data(), text, size_t(length)) == 0) return true;
    return false;
}

// A secret as the block's decoding takes it: 0-based [begin, end). A secret that runs on
// past the block's last byte (no CR and no final line feed) goes on in the next block.
struct TakenSecret {
    qsizetype begin = 0, end = 0;
    bool runsOn = false;
};

// The secrets the decoder takes from this block, in the order they begin; only those that
// begin inside the block (a line cut before its secret field leaves that to the stream).
int takenSecrets(const FieldScanner& scan, std::array<TakenSecret, secretLines.size()>& out) {
    const qsizetype length = scan.text().size();
    int count = 0;
    for (const SecretLine& line : secretLines) {
        int pos = scan.keyEnd(line.key);
        if (pos == 0) continue;
        for (int i = 0; i < line.fieldsBefore; ++i)
            pos = scan.fieldAt(pos, ';').next;
        const FieldScanner::Field field = scan.fieldAt(pos, '\r');
        TakenSecret taken{field.begin - 1, field.end - 1, false};
        if (taken.begin >= length) continue;
        // Undelimited, the field leaves out the block's last byte, which is its line feed
        // only when the line ended; else that byte is the secret's too, and so is what follows.
        if (!field.delimited && scan.text().back() != '\n') {
            taken.end = length;
            taken.runsOn = true;
        }
        // Kept in order as they come: at most four.
        int at = count++;
        for (; at > 0 && out[size_t(at - 1)].begin > taken.begin; --at)
            out[size_t(at)] = out[size_t(at - 1)];
        out[size_t(at)] = taken;
    }
    return count;
}

} // namespace

void SecretMasker::reset() {
    state_ = State::Scan;
    separators_ = 0;
    partialLength_ = 0;
}

const char* SecretMasker::matchKey(char c) {
    partial_[partialLength_++] = c;
    while (partialLength_ > 0 && !beginsSomeKey(partial_, partialLength_)) {
        --partialLength_;
        std::memmove(partial_, partial_ + 1, size_t(partialLength_));
    }
    if (partialLength_ < keyLength) return nullptr;
    partialLength_ = 0;
    for (const SecretLine& line : secretLines)
        if (std::memcmp(line.key.data(), partial_, keyLength) == 0) return line.key.data();
    return nullptr;
}

QByteArray SecretMasker::mask(const FieldScanner& scan) {
    const QByteArray& block = scan.text();
    std::array<TakenSecret, secretLines.size()> taken;
    const int takenCount = takenSecrets(scan, taken);
    int nextTaken = 0;
    qsizetype takenEnd = -1; // bytes before this (from a taken secret's start) are secret

    // Built only once something is masked: most blocks hold no secret and go out as they came.
    QByteArray out;
    bool modified = false;
    qsizetype copied = 0; // block bytes before this are in out
    auto keepUpTo = [&](qsizetype end) {
        if (!modified) out.reserve(block.size() + secretMask.size());
        modified = true;
        out.append(QByteArrayView(block).sliced(copied, end - copied));
        copied = end;
    };
    qsizetype maskedAt = -1; // out ends with a mask and the block is copied up to here
    auto showMask = [&](qsizetype at) {
        if (maskedAt == at) return;
        keepUpTo(at);
        out.append(secretMask);
        maskedAt = at;
    };
    auto dropSecretByte = [&](qsizetype at) {
        showMask(at);
        copied = maskedAt = at + 1;
    };

    qsizetype i = 0;
    while (i < block.size()) {
        // A secret the decoder takes begins here: it is masked whole, whatever it holds.
        while (nextTaken < takenCount && taken[size_t(nextTaken)].begin <= i) {
            const TakenSecret& t = taken[size_t(nextTaken++)];
            if (t.end <= takenEnd) continue; // inside one begun before
            if (takenEnd <= i) showMask(i);
            takenEnd = t.end;
            // It ends at a CR or the line feed, which end it here too, or goes on in the next block.
            state_ = State::Secret;
            partialLength_ = 0;
        }
        if (i < takenEnd) {
            dropSecretByte(i++);
            continue;
        }
        if (state_ == State::Scan && partialLength_ == 0) {
            // Nothing pending: skip to the next possible key at once (or to the next secret the
            // decoder takes), and past a '>' that begins no key (keys hold no other '>'). Only
            // a key, or one cut by the block's end, is followed byte by byte.
            const qsizetype takenAt = nextTaken < takenCount ? taken[size_t(nextTaken)].begin : block.size();
            const qsizetype marker = block.indexOf('>', i);
            if (marker < 0 || marker >= takenAt) {
                i = takenAt;
                continue;
            }
            i = marker;
            if (block.size() - i >= keyLength && !isKeyAt(block, i)) {
                ++i;
                continue;
            }
        }
        const char c = block[i];
        // The decoder's separators are looked for past a lone CR, so it does not end the
        // fields before a password; a line feed ends the line.
        if (c == '\n' || (c == '\r' && state_ != State::IssFields)) {
            reset();
            ++i;
            continue;
        }
        if (state_ == State::Secret) {
            dropSecretByte(i++);
            continue;
        }
        ++i;
        if (state_ == State::IssFields && c == ';' && ++separators_ == 2) {
            state_ = State::Secret;
        } else if (const char* key = matchKey(c)) {
            // A PIN key inside the fields of an ISS line starts a secret too. A second ISS
            // key keeps the count of the first: the password then starts no later than
            // either line's, so whatever either key's reader takes for it is masked.
            if (isPinKey(key)) {
                state_ = State::Secret;
            } else if (state_ == State::Scan) {
                state_ = State::IssFields;
                separators_ = 0;
            }
        }
        if (state_ == State::Secret) {
            // The mask follows the key or the second separator at once, also for an empty value.
            showMask(i);
            partialLength_ = 0;
        }
    }
    if (!modified) return block;
    keepUpTo(block.size());
    return out;
}

} // namespace korvel
