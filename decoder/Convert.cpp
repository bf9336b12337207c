#include "decoder/Convert.h"

#include <QLocale>
#include <QStringDecoder>

namespace korvel {

std::optional<qint32> parseInt(QByteArrayView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == n)
        return std::nullopt;
    constexpr qint64 limit = qint64(1) << 31; // magnitude of INT32_MIN
    qint64 value = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > limit)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

QString invalidIntegerMessage(QByteArrayView text) {
    return QStringLiteral("'%1' is not a valid integer value").arg(fromTracker(text));
}

QString formatFixed(double value, int decimals) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

QString formatByteCount(qint64 count) {
    if (count <= 0)
        return QStringLiteral("0");
    if (count < 10240)
        return QStringLiteral("%1 B").arg(count);
    if (count < 1048576)
        return formatFixed(double(count) / 1024.0, 1) + QStringLiteral(" KB");
    return formatFixed(double(count) / 1048576.0, 1) + QStringLiteral(" MB");
}

QString fromTracker(QByteArrayView bytes) {
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

} // namespace korvel
