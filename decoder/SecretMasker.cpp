#include "decoder/SecretMasker.h"

#include "core/SecretMask.h"

#include <array>
#include <cstring>

namespace korvel {

namespace {

constexpr std::array<const char*, 4> kSecretKeys = {">PIN1=", ">PIN2=", ">ISS1=", ">ISS2="};

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool isPinKey(const char* key) {
    return key[1] == 'P';
}

bool isKeyAt(const QByteArray& block, qsizetype at) {
    const char* text = block.constData() + at;
    if (text[1] != 'P' && text[1] != 'I') return false;
    for (const char* key : kSecretKeys)
        if (std::memcmp(key, text, std::strlen(key)) == 0) return true;
    return false;
}

bool beginsSomeKey(const char* text, int length) {
    for (const char* key : kSecretKeys)
        if (std::memcmp(key, text, size_t(length)) == 0) return true;
    return false;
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
    for (const char* key : kSecretKeys)
        if (std::memcmp(key, partial_, keyLength) == 0) return key;
    return nullptr;
}

QByteArray SecretMasker::mask(const QByteArray& block) {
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
    bool maskShown = false; // this block already holds the mask of the current secret
    qsizetype i = 0;
    while (i < block.size()) {
        if (state_ == State::Scan && partialLength_ == 0) {
            // Nothing pending: skip to the next possible key at once, and past a '>' that
            // begins no key (keys hold no other '>'). Only a key, or one cut by the block's
            // end, is followed byte by byte.
            i = block.indexOf('>', i);
            if (i < 0) break;
            if (block.size() - i >= keyLength && !isKeyAt(block, i)) {
                ++i;
                continue;
            }
        }
        const char c = block[i];
        if (isLineEnd(c)) {
            reset();
            ++i;
            continue;
        }
        if (state_ == State::Secret) {
            keepUpTo(i);
            if (!maskShown) out.append(secretMask);
            maskShown = true;
            copied = ++i; // the secret byte is dropped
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
            keepUpTo(i);
            out.append(secretMask);
            maskShown = true;
            partialLength_ = 0;
        }
    }
    if (!modified) return block;
    keepUpTo(block.size());
    return out;
}

} // namespace korvel
