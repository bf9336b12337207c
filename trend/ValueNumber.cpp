#include "trend/ValueNumber.h"

#include <cmath>

namespace korvel {

namespace {

// The number at the start of text; `rest` gets what follows it. Read by hand, digit by
// digit, without copying: this runs for every value received. A number of up to 15
// significant digits and 22 decimals is exact as a mantissa and a power of ten, and one
// division of the two gives the correctly rounded double (as a text-to-double conversion
// would); longer ones are left to the library.
std::optional<double> scanNumber(QStringView text, QStringView* rest) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p != end && *p == u' ')
        ++p;
    if (p != end && *p == u'[') ++p;
    const char16_t* const start = p;
    const bool negative = p != end && *p == u'-';
    if (p != end && (*p == u'-' || *p == u'+')) ++p;
    const char16_t* const digits = p;
    quint64 mantissa = 0;
    while (p != end && *p >= u'0' && *p <= u'9')
        mantissa = mantissa * 10 + quint64(*p++ - u'0');
    if (p == digits) return std::nullopt;
    int decimals = 0;
    if (end - p >= 2 && (*p == u'.' || *p == u',') && p[1] >= u'0' && p[1] <= u'9') {
        ++p;
        const char16_t* const fraction = p;
        while (p != end && *p >= u'0' && *p <= u'9')
            mantissa = mantissa * 10 + quint64(*p++ - u'0');
        decimals = int(p - fraction);
    }
    *rest = QStringView(p, end);
    const qsizetype length = p - digits - (decimals > 0 ? 1 : 0); // digits only (15 at most: exact)
    if (length <= 15) {
        const double magnitude = double(mantissa) / kPowers[decimals];
        return negative ? -magnitude : magnitude;
    }
    // Long numbers (a gas value in full): the library reads them.
    QString number = QStringView(start, p).toString();
    number.replace(u',', u'.');
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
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
