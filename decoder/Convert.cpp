#include "decoder/Convert.h"

#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace korvel {

namespace {

// Magnitudes up to `limit` are read; the caller checks the positive bound.
// Accumulates as unsigned so that the 64-bit limit (2^63) cannot overflow.
std::optional<std::pair<bool, quint64>> parseMagnitude(QByteArrayView text, quint64 limit) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == n) return std::nullopt;
    quint64 value = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return std::nullopt;
        if (value > (limit - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return std::pair{negative, value};
}

} // namespace

std::optional<qint32> parseInt(QByteArrayView text) {
    constexpr quint64 limit = quint64(1) << 31; // magnitude of INT32_MIN
    const auto m = parseMagnitude(text, limit);
    if (!m) return std::nullopt;
    const auto [negative, magnitude] = *m;
    if (negative) return static_cast<qint32>(-static_cast<qint64>(magnitude));
    if (magnitude == limit) return std::nullopt;
    return static_cast<qint32>(magnitude);
}

std::optional<qint64> parseInt64(QByteArrayView text) {
    constexpr quint64 limit = quint64(1) << 63; // magnitude of INT64_MIN
    const auto m = parseMagnitude(text, limit);
    if (!m) return std::nullopt;
    const auto [negative, magnitude] = *m;
    if (negative) return static_cast<qint64>(0 - magnitude); // two's complement; 2^63 gives INT64_MIN
    if (magnitude == limit) return std::nullopt;
    return static_cast<qint64>(magnitude);
}

QString invalidIntegerMessage(QByteArrayView text) {
    return QStringLiteral("'%1' is not a valid integer value").arg(fromTracker(text));
}

QString formatFixed(double value, int decimals) {
    // ASCII digits and minus, as the tracker and the other values write them; only the
    // decimal separator follows the locale (a locale's own minus sign or digits would
    // make values beside each other read differently).
    QString text = QString::number(value, 'f', decimals);
    if (decimals > 0) {
        thread_local QLocale source;
        thread_local QString point = source.decimalPoint();
        if (const QLocale current; !(current == source)) {
            source = current;
            point = current.decimalPoint();
        }
        if (point != QLatin1String(".")) text.replace(text.lastIndexOf(u'.'), 1, point);
    }
    return text;
}

QString formatFixedSignificant(double value, int decimals, int precision) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    const QLocale locale;
    const QString point = locale.decimalPoint();

    // Seventeen significant digits hold a double exactly enough for decimal rounding.
    // std::to_chars ignores the C library's locale, which a Russian desktop sets to a
    // decimal comma.
    char buffer[40];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 16);
    QByteArray digits;
    const char* c = buffer;
    for (; c != written.ptr && *c != 'e'; ++c)
        if (*c != '.') digits += *c;
    // Digits before the point: the decimal exponent plus one.
    int exponent = 0;
    if (c != written.ptr) {
        const char* e = c + 1;
        if (*e == '+') ++e;
        std::from_chars(e, written.ptr, exponent);
    }
    int pointAt = value == 0 ? 1 : exponent + 1;

    // Keep no more than `precision` significant digits and no more than `decimals` after
    // the point; the next digit rounds half away from zero.
    const int keep = std::min(precision, pointAt + decimals);
    if (keep < 0) {
        digits.clear();
    } else {
        const bool up = keep < digits.size() && digits[keep] >= '5';
        digits.truncate(keep);
        if (up) {
            int i = int(digits.size()) - 1;
            for (; i >= 0 && digits[i] == '9'; --i)
                digits[i] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits.prepend('1');
                ++pointAt;
            }
        }
    }
    while (!digits.isEmpty() && digits.back() == '0')
        digits.chop(1);
    const QString sign = value < 0 && !digits.isEmpty() ? QStringLiteral("-") : QString();

    if (pointAt > precision) {
        // Scientific: d.ddd then E and the exponent, as short as they go.
        QString mantissa = QString::fromLatin1(digits.left(1));
        if (digits.size() > 1) mantissa += point + QString::fromLatin1(digits.mid(1));
        return sign + mantissa + u'E' + QString::number(pointAt - 1);
    }
    QString whole, fraction;
    for (int i = std::min(pointAt, 0); i < pointAt + decimals; ++i) {
        const char digit = i >= 0 && i < digits.size() ? digits[i] : '0';
        (i < pointAt ? whole : fraction) += QLatin1Char(digit);
    }
    while (whole.size() > 1 && whole.front() == u'0')
        whole.remove(0, 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    return decimals > 0 ? sign + whole + point + fraction : sign + whole;
}

namespace {

// Counts below kKiloFrom are shown in bytes, below kMegaFrom in KB, the rest in MB.
constexpr qint64 kKiloFrom = 10240;
constexpr qint64 kMegaFrom = 1048576;

} // namespace

QString formatByteCount(qint64 count) {
    if (count <= 0) return QStringLiteral("0");
    if (count < kKiloFrom) return QStringLiteral("%1 B").arg(count);
    if (count < kMegaFrom) return formatFixed(double(count) / 1024.0, 1) + QStringLiteral(" KB");
    return formatFixed(double(count) / 1048576.0, 1) + QStringLiteral(" MB");
}

qint64 byteCountTextKey(qint64 count) {
    if (count <= 0) return 0;
    if (count < kKiloFrom) return count;
    // Tenths of a unit, offset so that no key of one unit equals one of another.
    constexpr qint64 kKiloKeys = qint64(1) << 40;
    constexpr qint64 kMegaKeys = qint64(1) << 50;
    const qint64 unit = count < kMegaFrom ? 1024 : 1048576;
    const qint64 tenths = (count / unit) * 10 + ((count % unit) * 10 + unit / 2) / unit;
    return (unit == 1024 ? kKiloKeys : kMegaKeys) + tenths;
}

QString fromTracker(QByteArrayView bytes) {
    // Windows-1251 keeps no state between bytes; one decoder per thread saves
    // building a converter for every field.
    thread_local QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace korvel
