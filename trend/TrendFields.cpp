/*
 * Holds the fixed table of fields kept over time and finds its entries by name. A field's position
 * in the table is its index, which TrendStore uses to pick the field's history. Lookups go through
 * a hash built from the table on first use, and trendFieldTitle() joins caption, row caption and
 * unit into a label. The table and its strings last for the whole run, so spans, pointers and
 * string views into it stay valid.
 */
#include "trend/TrendFields.h"

#include <array>
#include <unordered_map>

namespace korvel {

namespace {

// Byte counts are read in plain bytes, so fields of this kind carry the unit "B" even where the
// page shows KB or MB.
constexpr NumberKind kBytes = NumberKind::ByteCount;
constexpr NumberKind kState = NumberKind::State;

constexpr TrendField F(const char* name, const char* caption, const char* unit = "") {
    return TrendField{name, caption, unit};
}
// Inputs have no unit and are read as a state; row names the control whose caption tells the
// input's type.
constexpr TrendField input(const char* name, const char* caption, const char* row) {
    return TrendField{name, caption, "", kState, row};
}
// Several fields may name the same row: level, frequency and temperature of one fuel sensor all
// point to "LLS0".
constexpr TrendField slot(const char* name, const char* caption, const char* unit, const char* row) {
    return TrendField{name, caption, unit, NumberKind::Plain, row};
}

// The order here sets the indexes, and the digits in a name do not: "LL_GS0" stands fifth and has
// index 4. An entry put in the middle shifts the ones after it, so an index is good within one run
// but not for storing. The name is the key, as captions may repeat: "LL_CG" and "LL_CR" differ
// only in unit. The array's size follows from the list. A unit must be "" and not null, because
// trendFieldTitle() reads its first character.
constexpr std::array kFields{
    // Navigation and memory.
    F("LL_GK0", "Широта", "°"),
    F("LL_GK1", "Долгота", "°"),
    F("LL_GS1", "Скорость", "км/ч"),
    F("LL_GS2", "Высота", "м"),
    F("LL_GS0", "Спутники"),
    F("LL_GS4", "Азимут", "°"),
    F("LL_GS3", "HDOP"),
    F("LL_RMC", "RMC пакеты"),
    F("LL_GCA", "GGA пакеты"),
    F("LL_RW1", "Записано"),
    F("LL_RW0", "Прочитано"),
    F("LL_RWRES", "Использовано", "%"),
    // GSM.
    F("LL_ML", "Уровень сигнала"),
    F("LL_MD2", "TCP сессий"),
    F("LL_MT3", "Ожидание ответа", "мс"),
    F("LL_MB", "Очередь на отправку"),
    F("LL_MW1", "Прошло после отправки", "с"),
    TrendField{"LL_MT1", "Передано по GPRS", "B", kBytes},
    TrendField{"LL_MT2", "Принято по GPRS", "B", kBytes},
    F("LL_SMSOUT", "SMS исходящие"),
    // Inputs, outputs and supply.
    input("LL_I0", "Вход 0", "LL0"),
    input("LL_I1", "Вход 1", "LL1"),
    input("LL_I2", "Вход 2", "LL2"),
    input("LL_I3", "Вход 3", "LL3"),
    input("LL_I4", "Вход 4", "LL4"),
    input("LL_I5", "Вход 5", "LL5"),
    input("LL_I6", "Вход 6", "LL6"),
    input("LL_I7", "Вход 7", "LL7"),
    F("LL_PB0", "Внешнее питание", "В"),
    F("LL_PB1", "Аккумулятор", "В"),
    // CAN bus.
    F("LL_CA", "Время работы двигателя", "ч"),
    F("LL_CC", "Полный пробег ТС", "км"),
    F("LL_CE", "Полный расход топлива", "л"),
    F("LL_CG", "Уровень топлива в баке", "%"),
    F("LL_CR", "Уровень топлива в баке", "л"),
    F("LL_CH", "Обороты двигателя", "rpm"),
    F("LL_CI", "Температура двигателя", "°C"),
    F("LL_CJ", "Скорость ТС", "км/ч"),
    F("LL_CP", "Контроллеры аварии"),
    F("LL_CS", "Состояние безопасности"),
    F("LL_CK", "Давление на ось 1", "кг"),
    F("LL_CL", "Давление на ось 2", "кг"),
    F("LL_CM", "Давление на ось 3", "кг"),
    F("LL_CN", "Давление на ось 4", "кг"),
    F("LL_CO", "Давление на ось 5", "кг"),
    F("LL_CT", "Мгновенный расход"),
    F("LL_CU", "Уровень AdBlue"),
    // Bill acceptor.
    F("LL_ICT0", "Последняя купюра"),
    F("LL_ICT1", "Сумма"),
    F("LL_ICT2", "Количество купюр"),
    // Gas analyser.
    F("LL_GAS1480", "Углерода оксид (CO)"),
    F("LL_GAS10", "Азота диоксид (NO2)"),
    F("LL_GAS20", "Азота оксид (NO)"),
    F("LL_GAS70", "Ангидрид сернистый (SO2)"),
    F("LL_GAS1520", "Формальдегид (HCOH)"),
    F("LL_GAS340", "Гексан (C6H14)"),
    F("LL_GAS960", "Метан (CH4)"),
    F("LL_GAS1460", "Углеводороды (CnHm)"),
    // 1-wire probes, by slot.
    slot("LL_OW0", "1-wire 0", "°C", "LLOWT0"),
    slot("LL_OW1", "1-wire 1", "°C", "LLOWT1"),
    slot("LL_OW2", "1-wire 2", "°C", "LLOWT2"),
    slot("LL_OW3", "1-wire 3", "°C", "LLOWT3"),
    slot("LL_OW4", "1-wire 4", "°C", "LLOWT4"),
    slot("LL_OW5", "1-wire 5", "°C", "LLOWT5"),
    // Refrigeration unit.
    F("LL_ML0", "Return Temp", "°C"),
    F("LL_ML1", "Supply Temp", "°C"),
    F("LL_ML2", "Set Point", "°C"),
    // Fuel level sensors, by slot: level, frequency, temperature.
    slot("LL_LS0Y", "LLS 0 уровень", "", "LLS0"),
    slot("LL_LS0Z", "LLS 0 частота", "", "LLS0"),
    slot("LL_LS0T", "LLS 0 температура", "°C", "LLS0"),
    slot("LL_LS1Y", "LLS 1 уровень", "", "LLS1"),
    slot("LL_LS1Z", "LLS 1 частота", "", "LLS1"),
    slot("LL_LS1T", "LLS 1 температура", "°C", "LLS1"),
    slot("LL_LS2Y", "LLS 2 уровень", "", "LLS2"),
    slot("LL_LS2Z", "LLS 2 частота", "", "LLS2"),
    slot("LL_LS2T", "LLS 2 температура", "°C", "LLS2"),
    slot("LL_LS3Y", "LLS 3 уровень", "", "LLS3"),
    slot("LL_LS3Z", "LLS 3 частота", "", "LLS3"),
    slot("LL_LS3T", "LLS 3 температура", "°C", "LLS3"),
    slot("LL_LS4Y", "LLS 4 уровень", "", "LLS4"),
    slot("LL_LS4Z", "LLS 4 частота", "", "LLS4"),
    slot("LL_LS4T", "LLS 4 температура", "°C", "LLS4"),
    slot("LL_LS5Y", "LLS 5 уровень", "", "LLS5"),
    slot("LL_LS5Z", "LLS 5 частота", "", "LLS5"),
    slot("LL_LS5T", "LLS 5 температура", "°C", "LLS5"),
    slot("LL_LS6Y", "LLS 6 уровень", "", "LLS6"),
    slot("LL_LS6Z", "LLS 6 частота", "", "LLS6"),
    slot("LL_LS6T", "LLS 6 температура", "°C", "LLS6"),
    slot("LL_LS7Y", "LLS 7 уровень", "", "LLS7"),
    slot("LL_LS7Z", "LLS 7 частота", "", "LLS7"),
    slot("LL_LS7T", "LLS 7 температура", "°C", "LLS7"),
    slot("LL_LS8Y", "LLS 8 уровень", "", "LLS8"),
    slot("LL_LS8Z", "LLS 8 частота", "", "LLS8"),
    slot("LL_LS8T", "LLS 8 температура", "°C", "LLS8"),
    slot("LL_LS9Y", "LLS 9 уровень", "", "LLS9"),
    slot("LL_LS9Z", "LLS 9 частота", "", "LLS9"),
    slot("LL_LS9T", "LLS 9 температура", "°C", "LLS9"),
};

} // namespace

std::span<const TrendField> trendFields() {
    return kFields;
}

int trendFieldIndex(std::string_view name) {
    // Looked up for every value written: a hash over the table's own strings, built once.
    static const std::unordered_map<std::string_view, int> index = [] {
        std::unordered_map<std::string_view, int> out;
        // emplace() keeps an existing entry, so a name listed twice would be found at its first
        // position.
        for (size_t i = 0; i < kFields.size(); ++i)
            out.emplace(kFields[i].name, int(i));
        return out;
    }();
    const auto at = index.find(name);
    return at == index.end() ? -1 : at->second;
}

// The pointer leads into the static table: callers do not own it, and it is null for an unknown
// name.
const TrendField* trendField(std::string_view name) {
    const int i = trendFieldIndex(name);
    return i < 0 ? nullptr : &kFields[size_t(i)];
}

// For the caption "Вход 2", a row caption "Частотный 2:" gives "Вход 2 (Частотный 2)", while "2:"
// gives just "Вход 2". The unit, if there is one, follows after a comma.
QString trendFieldTitle(const TrendField& field, const QString& rowCaption) {
    QString title = QString::fromUtf8(field.caption);
    QString row = rowCaption.trimmed();
    if (row.endsWith(u':')) row.chop(1);
    // Trimmed again, as a space may have stood before the colon: "2 :" becomes "2 " and then "2".
    row = row.trimmed();
    // A free slot (":") or an input caption that only repeats its number says nothing more.
    const QString number = QString::fromUtf8(field.caption).section(u' ', -1);
    if (!row.isEmpty() && row != number) title += QStringLiteral(" (%1)").arg(row);
    if (*field.unit) title += QStringLiteral(", ") + QString::fromUtf8(field.unit);
    return title;
}

} // namespace korvel
