#pragma once
// The value fields of the "Логгер" page that show a number, with the unit it is in and
// how the number is read from the shown text. Only these are kept over time; identity
// texts that look like numbers (unit ID, IMEI, firmware version, CAN program) are not.

#include <QString>

#include <span>
#include <string_view>

namespace korvel {

enum class NumberKind {
    Plain,     // "12,70 В", "50 %", "350 мс", "+25", "[17]", "3[1024] B": the leading number
    ByteCount, // "0", "512 B", "10,0 KB", "1,5 MB": in bytes
    State, // an input or output: "замкнут"/"активирован" 1, "разомкнут"/"не активирован" 0,
           // otherwise the leading number
};

struct TrendField {
    const char* name;    // value field ("LL_PB0")
    const char* caption; // what the value is ("Внешнее питание")
    const char* unit;    // "" when it has none
    NumberKind kind = NumberKind::Plain;
    // A row caption the decoder rewrites (input type, sensor address), shown with the caption.
    const char* captionControl = nullptr;
};

// Every field kept over time, in page order.
std::span<const TrendField> trendFields();
// The index of a field in trendFields(), or -1.
int trendFieldIndex(std::string_view name);
const TrendField* trendField(std::string_view name);

// "Внешнее питание, В"; with the rewritten caption when there is one ("Вход 2 (Частотный 2), Гц").
QString trendFieldTitle(const TrendField& field, const QString& rowCaption = {});

} // namespace korvel
