#pragma once
// Number conversion and formatting shared by all message families.

#include <QByteArray>
#include <QString>
#include <optional>

namespace korvel {

// Text-to-integer: optional leading blanks, an optional sign, decimal digits or a
// hexadecimal form with "$" or "0x", result within the signed 32-bit range.
// Anything else (empty, trailing characters, overflow) gives nullopt.
std::optional<qint32> parseInt(QByteArrayView text);
// The same rules over the signed 64-bit range (float fields carry unsigned 32-bit values).
std::optional<qint64> parseInt64(QByteArrayView text);
inline qint32 strToIntDef(QByteArrayView text, qint32 def = 0) {
    return parseInt(text).value_or(def);
}

// The message of a failed raising conversion: "'%s' is not a valid integer value".
QString invalidIntegerMessage(QByteArrayView text);

// Fixed-point text with the locale's decimal separator and no group separators.
QString formatFixed(double value, int decimals);

// Fixed-point text of a value first rounded to `precision` significant digits, with the
// locale's decimal separator. A value with more than `precision` digits before the point
// is written in scientific notation ("3,402823466E38"); NaN and infinities as "NAN", "INF", "-INF".
QString formatFixedSignificant(double value, int decimals, int precision = 10);

// The text of a received byte count: "0", "%d B", "%1.1f KB", "%1.1f MB".
QString formatByteCount(qint64 count);
// What that text depends on besides the locale: counts with the same key have the same
// text (the unit and the shown tenths, rounded half up as the text is).
qint64 byteCountTextKey(qint64 count);

// Tracker text (Windows-1251 bytes) to a display string.
QString fromTracker(QByteArrayView bytes);

} // namespace korvel
