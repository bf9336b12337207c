#include "trend/ValueNumber.h"

#include <charconv>
#include <cmath>

namespace korvel {

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The number at the start of text; `rest` gets what follows it.
std::optional<double> scanNumber(QStringView text, QStringView* rest) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    if (i < n && text[i] == u'[') ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) ++i;
    const qsizetype digits = i;
    while (i < n && isDigit(text[i]))
        ++i;
    if (i == digits) return std::nullopt;
    // Copied as ASCII into a small buffer and read without allocating: this runs for
    // every value received.
    char buf[64];
    qsizetype len = 0;
    for (qsizetype k = start; k < i && len < qsizetype(sizeof buf) - 1; ++k)
        if (text[k] != u'+') buf[len++] = char(text[k].unicode());
    if (i + 1 < n && (text[i] == u'.' || text[i] == u',') && isDigit(text[i + 1])) {
        if (len < qsizetype(sizeof buf) - 1) buf[len++] = '.';
        ++i;
        while (i < n && isDigit(text[i])) {
            if (len < qsizetype(sizeof buf) - 1) buf[len++] = char(text[i].unicode());
            ++i;
        }
    }
    if (i - start >= qsizetype(sizeof buf) - 1) return std::nullopt; // no value of the page is this long
    double value = 0;
    const auto [end, error] = std::from_chars(buf, buf + len, value);
    if (error != std::errc() || end != buf + len || !std::isfinite(value)) return std::nullopt;
    *rest = text.sliced(i);
    return value;
}

} // namespace

std::optional<double> leadingNumber(QStringView text) {
    QStringView rest;
    const std::optional<double> value = scanNumber(text, &rest);
    if (!value) return std::nullopt;
    if (!rest.isEmpty() && rest[0] != u' ' && rest[0] != u'%' && rest[0] != u'[' && rest[0] != u']')
        return std::nullopt;
    return value;
}

std::optional<double> valueNumber(QStringView text, NumberKind kind) {
    switch (kind) {
    case NumberKind::Plain:
        return leadingNumber(text);
    case NumberKind::ByteCount: {
        QStringView rest;
        const std::optional<double> value = scanNumber(text, &rest);
        if (!value) return std::nullopt;
        const QStringView unit = rest.trimmed();
        if (unit.isEmpty() || unit == u"B") return value;
        if (unit == u"KB") return *value * 1024;
        if (unit == u"MB") return *value * 1048576;
        return std::nullopt;
    }
    case NumberKind::State:
        if (text == u"замкнут" || text == u"активирован") return 1.0;
        if (text == u"разомкнут" || text == u"не активирован") return 0.0;
        return leadingNumber(text);
    }
    return std::nullopt;
}

} // namespace korvel
