/*
 * Holds the page's layout as constant tables and hands them out through three accessors. A section
 * or sensor group owns none of its rows, buttons or members: it keeps a span over an array defined
 * above it, and since those arrays live as long as the program, the views stay valid. Array order
 * is the order of the rows, while the name strings are the keys for addressing them. The lookup in
 * FieldNames walks the same tables, so a field added to a row becomes addressable without a second
 * entry.
 */
#include "catalogue/Catalogue.h"

#include <array>

namespace korvel::catalogue {

namespace {

// Leaves the other members at their defaults: a Value row with a plain label, no indicator or bar,
// the section's caption width, and text that a display reset clears. A row that needs anything
// else is written out as a RowDef.
constexpr RowDef V(const char* caption, const char* field, int height = 20) {
    return RowDef{.caption = caption, .field = field, .height = height};
}
constexpr RowDef edit(const char* caption, const char* field) {
    return RowDef{.caption = caption, .field = field, .fieldKind = Field::ReadOnlyEdit};
}
// Kind alone does not size a row: height defaults to 20, so these three set their own. They have
// no field or caption name, and the name lookup skips such null pointers.
constexpr RowDef sep{.kind = Row::Separator, .height = 6};
constexpr RowDef sepNoLine{.kind = Row::SeparatorNoLine, .height = 6};
constexpr RowDef Gap4{.kind = Row::Gap4, .height = 4};

constexpr Rgb kOrange = 0xFFFF8040;
constexpr Rgb kLime = 0xFF00FF00;
constexpr Rgb kYellow = 0xFFFFFF00;

// The caption's object name comes first and its starting text second, unlike the order in RowDef.
// All three strings have one type, so swapped arguments would compile. The entry for LL4 starts
// with the caption "4:", which can be rewritten under the name LL4, while its value belongs to
// LL_I4.
constexpr RowDef input(const char* captionName, const char* initial, const char* field, Rgb indicator) {
    return RowDef{.caption = initial, .field = field, .captionName = captionName, .indicator = indicator};
}

// Written by connection control; the display reset leaves them alone.
constexpr std::array kComRows{
    RowDef{.caption = "Порт:", .field = "L_PNUM", .clearedByReset = false},
    RowDef{.caption = "Статус:", .field = "L_PSTAT", .height = 22, .clearedByReset = false}};
// Members are given by position: object name, hint, action, icon, effect. The last string is the
// effect, which the tooltip shows after the hint.
constexpr std::array kComButtons{ButtonDef{"SpeedButton9", "Стоп", "StopAction", ButtonIcon::Stop,
                                           "Закрывает порт; значения остаются на странице"}};

constexpr std::array kParamRows{
    V("Модель:", "LL_DI0"),
    edit("ID блока:", "LL_DN"),
    edit("IMEI модема:", "LL_MN"),
    V("Версия ПО:", "LL_DI1"),
    sep,
    V("Внутреннее время:", "LL_TW0"),
    V("Время работы:", "LL_TW1"),
    sep,
    V("Обновление настроек:", "LL_DF0", 22),
    V("Обновление ПО:", "LL_DF1"),
};
constexpr std::array kParamButtons{ButtonDef{"SpeedButton3", "Обновить параметры", "UpdateParam",
                                             ButtonIcon::Refresh,
                                             "Трекер присылает модель, ID, IMEI, версию ПО и часы заново"}};

// The numbers in the field names follow neither row order nor a complete sequence. Moving a row
// changes only where it shows; changing its field string cuts it off from whatever writes to that
// name.
constexpr std::array kStatusRows{
    V("Внутренняя память:", "LL_DS0"),
    V("Внешняя память:", "LL_DS1"),
    V("Часы реального времени:", "LL_DS2"),
    V("Датчик движения:", "LL_DS11"),
    sepNoLine,
    V("GPS / GLONASS модуль:", "LL_DS10"),
    V("GSM модем:", "LL_DS4"),
    V("SIM1 карта:", "LL_DS6"),
    V("PIN1 код:", "LL_DS8"),
    V("SIM2 карта:", "LL_DS62"),
    V("PIN2 код:", "LL_DS82"),
};
constexpr std::array kStatusButtons{ButtonDef{"SpeedButton2", "Обновить статус", "UpdateState",
                                              ButtonIcon::Refresh,
                                              "Трекер присылает результаты самопроверки заново"}};

constexpr std::array kNavRows{
    V("Широта:", "LL_GK0"),     V("Долгота:", "LL_GK1"),    sep,
    V("Скорость:", "LL_GS1"),   V("Высота:", "LL_GS2"),     V("Спутники:", "LL_GS0"),
    V("Азимут:", "LL_GS4"),     V("HDOP:", "LL_GS3"),       sep,
    V("RMC пакеты:", "LL_RMC"), V("GGA пакеты:", "LL_GCA"),
};
// Both effects mention all sections because these two actions switch the whole stream, whereas the
// GSM pair below switches only the GSM lines. Adjacent literals in the second effect join into one
// string, so the space before the break is needed.
constexpr std::array kNavButtons{
    ButtonDef{"SpeedButton4", "Включить лог с модуля ", "LogOn", ButtonIcon::Start,
              "Трекер снова шлёт весь диагностический поток: все разделы, не только навигацию"},
    ButtonDef{"SpeedButton1", "Выключить лог с модуля ", "LogOff", ButtonIcon::Pause,
              "Трекер перестаёт слать весь диагностический поток: значения всех разделов замирают, "
              "не только навигации"},
};

// The separator and the gap after it add up to 10 pixels. The signal level row is written out
// because V has no parameter for a bar; its field still has a name of its own, and the bar names
// are listed in FieldNames, not here.
constexpr std::array kGsmRows{
    V("AT команды:", "LL_MS1"),
    V("Регистрация в сети:", "LL_MS2"),
    V("GPRS сервис:", "LL_MS4"),
    V("Соединение с сервером:", "LL_MS6"),
    V("Подтверждение сервера:", "LL_MS7"),
    sep,
    Gap4,
    V("Оператор:", "LL_MO"),
    RowDef{.caption = "Уровень сигнала:", .field = "LL_ML", .bar = Bar::SignalLevel},
    V("Сервер:", "LL_MD0"),
    V("TCP сессий:", "LL_MD2"),
    V("Последний пакет:", "LL_SS"),
    V("Последний ответ:", "LL_SA"),
    V("Ожидание ответа:", "LL_MT3"),
    V("Очередь на отправку:", "LL_MB"),
    V("Прошло после отправки:", "LL_MW1"),
    sep,
    V("Передано по GPRS:", "LL_MT1"),
    V("Принято по GPRS:", "LL_MT2"),
    sep,
    V("SMS входящие/валидные", "LL_SMSIN"),
    V("SMS исходящие", "LL_SMSOUT"),
};
// The null hint keeps the later members in position; with no hint, the effect text carries the
// whole explanation.
constexpr std::array kGsmButtons{
    ButtonDef{"SpeedButton7", nullptr, "GSMLogOn", ButtonIcon::Start,
              "Включить лог GSM: трекер шлёт строки GSM-модема и связи с сервером"},
    ButtonDef{"SpeedButton6", nullptr, "GSMLogOff", ButtonIcon::Pause,
              "Выключить лог GSM: строки GSM-модема больше не приходят, остальной поток идёт"},
    ButtonDef{"SpeedButton8", nullptr, "GSMUpdate", ButtonIcon::Refresh,
              "Обновить GSM: трекер присылает состояние GSM и связи с сервером заново"},
};

constexpr std::array kMemoryRows{V("Записано:", "LL_RW1"), V("Прочитано:", "LL_RW0"), sep,
                                 V("Использовано:", "LL_RWRES")};

// Inputs 0 to 3 are orange, 4 and 5 lime, 6 and 7 yellow. The two power rows override the
// section's caption width of 84 with 104; the other rows leave it at 0, which falls back to the
// section's.
constexpr std::array kDiscreteRows{
    input("LL0", "0:", "LL_I0", kOrange),
    input("LL1", "1:", "LL_I1", kOrange),
    input("LL2", "2:", "LL_I2", kOrange),
    input("LL3", "3:", "LL_I3", kOrange),
    input("LL4", "4:", "LL_I4", kLime),
    input("LL5", "5:", "LL_I5", kLime),
    input("LL6", "6:", "LL_I6", kYellow),
    input("LL7", "7:", "LL_I7", kYellow),
    sep,
    RowDef{.caption = "Внешнее питание:", .field = "LL_PB0", .captionWidth = 104},
    RowDef{.caption = "Аккумулятор:", .field = "LL_PB1", .captionWidth = 104, .bar = Bar::Battery},
};

constexpr std::array<ButtonDef, 0> kNoButtons{};
// Used where the body is not Body::Rows. The names inside such sections cannot be found through
// rows, so the sensor members and the separate lists in FieldNames supply them.
constexpr std::array<RowDef, 0> kNoRows{};

// Placements for 2, 3 and 4 columns: {column, rank within the column}.
constexpr std::array kSections{
    SectionDef{.panel = "PanelA1",
               .title = "Подключение COM",
               .toggle = "cmdSCom",
               .captionWidth = 60,
               .body = Body::Rows,
               .buttons = kComButtons,
               .rows = kComRows,
               .movable = false,
               .stripName = "PanelCOM",
               .titleName = "Panel289",
               .shortTitle = "COM"},
    SectionDef{.panel = "PanelA2",
               .title = "Параметры устройства",
               .toggle = "cmdSParam",
               .captionWidth = 120,
               .body = Body::Rows,
               .buttons = kParamButtons,
               .rows = kParamRows,
               .movable = false},
    SectionDef{.panel = "PanelA3",
               .title = "Статус",
               .toggle = "cmdSStat",
               .captionWidth = 150,
               .body = Body::Rows,
               .buttons = kStatusButtons,
               .rows = kStatusRows,
               .placement = {{0, 0}, {0, 0}, {0, 0}}},
    SectionDef{.panel = "PanelB1",
               .title = "Навигация",
               .toggle = "cmdSNav",
               .captionWidth = 80,
               .body = Body::Rows,
               .buttons = kNavButtons,
               .rows = kNavRows,
               .placement = {{kHidden, 0}, {kHidden, 0}, {3, 0}}},
    SectionDef{.panel = "PanelB2",
               .title = "GSM",
               .toggle = "cmdSGsm",
               .captionWidth = 130,
               .body = Body::Rows,
               .buttons = kGsmButtons,
               .rows = kGsmRows,
               .placement = {{1, 0}, {1, 0}, {1, 0}}},
    SectionDef{.panel = "PanelB3",
               .title = "Память",
               .toggle = "cmdSPam",
               .captionWidth = 100,
               .body = Body::Rows,
               .buttons = kNoButtons,
               .rows = kMemoryRows,
               .placement = {{1, 1}, {1, 1}, {3, 1}}},
    SectionDef{.panel = "PanelC1",
               .title = "Дискретные входы / выходы",
               .toggle = "cmdSDiskr",
               .captionWidth = 84,
               .body = Body::Rows,
               .buttons = kNoButtons,
               .rows = kDiscreteRows,
               .placement = {{kHidden, 0}, {kHidden, 0}, {2, 1}}},
    SectionDef{.panel = "PanelC2",
               .title = "Настройки",
               .toggle = "cmdSNastr",
               .captionWidth = 64,
               .body = Body::Settings,
               .buttons = kNoButtons,
               .rows = kNoRows,
               .placement = {{1, 2}, {2, 0}, {2, 0}}},
    SectionDef{.panel = "PanelC3",
               .title = "Данные",
               .toggle = "cmdSDan",
               .captionWidth = 0,
               .body = Body::Data,
               .buttons = kNoButtons,
               .rows = kNoRows,
               .fillsColumn = true,
               .placement = {{1, 3}, {2, 1}, {3, 2}}},
    SectionDef{.panel = "PanelA4",
               .title = "Цифровые входы / выходы",
               .toggle = "cmdSCifr",
               .captionWidth = kSensorCaptionWidth,
               .body = Body::Sensors,
               .buttons = kNoButtons,
               .rows = kNoRows,
               .fillsColumn = true,
               .placement = {{0, 1}, {0, 1}, {2, 2}}},
};

// A null caption name marks a caption with fixed text that cannot be addressed, so each of these
// members adds only its value field to the lookup. The panel numbers give no order; the list does.
constexpr std::array kCanLog{
    SensorMember{"Panel195", "Номер программы CAN:", nullptr, "LL_CV0"},
    SensorMember{"Panel197", "Валидные/невалидные:", nullptr, "LL_CV1"},
    SensorMember{"Panel216", "Время работы двигателя (ч):", nullptr, "LL_CA"},
    SensorMember{"Panel208", "Полный пробег ТС (км):", nullptr, "LL_CC"},
    SensorMember{"Panel205", "Полный расход топлива (л):", nullptr, "LL_CE"},
    SensorMember{"Panel243", "Уровень топлива в баке (%):", nullptr, "LL_CG"},
    SensorMember{"Panel223", "Уровень топлива в баке (л):", nullptr, "LL_CR"},
    SensorMember{"Panel241", "Обороты двигателя (rpm):", nullptr, "LL_CH"},
    SensorMember{"Panel239", "Температура двигателя (°C):", nullptr, "LL_CI"},
    SensorMember{"Panel237", "Скорость ТС (км/ч):", nullptr, "LL_CJ"},
    SensorMember{"Panel225", "Контроллеры аварии:", nullptr, "LL_CP"},
    SensorMember{"Panel220", "Состояние безопасности:", nullptr, "LL_CS"},
    SensorMember{"Panel235", "Давление на ось 1 (кг):", nullptr, "LL_CK"},
    SensorMember{"Panel233", "Давление на ось 2 (кг):", nullptr, "LL_CL"},
    SensorMember{"Panel231", "Давление на ось 3 (кг):", nullptr, "LL_CM"},
    SensorMember{"Panel229", "Давление на ось 4 (кг):", nullptr, "LL_CN"},
    SensorMember{"Panel227", "Давление на ось 5 (кг):", nullptr, "LL_CO"},
    SensorMember{"Panel303", "Мгновенный расход:", nullptr, "LL_CT"},
    SensorMember{"Panel305", "Уровень AdBlue:", nullptr, "LL_CU"},
};
constexpr std::array kIct{
    SensorMember{"Panel172", "Последняя купюра:", nullptr, "LL_ICT0"},
    SensorMember{"Panel376", "Сумма:", nullptr, "LL_ICT1"},
    SensorMember{"Panel127", "Количество купюр:", nullptr, "LL_ICT2"},
};
constexpr std::array kGas{
    SensorMember{"Panel209", "Углерода оксид (CO):", nullptr, "LL_GAS1480"},
    SensorMember{"Panel268", "Азота диоксид (NO2):", nullptr, "LL_GAS10"},
    SensorMember{"Panel266", "Азота оксид (NO):", nullptr, "LL_GAS20"},
    SensorMember{"Panel264", "Ангидрид сернистый (SO2):", nullptr, "LL_GAS70"},
    SensorMember{"Panel262", "Формальдегид (HCOH):", nullptr, "LL_GAS1520"},
    SensorMember{"Panel260", "Гексан (C6H14):", nullptr, "LL_GAS340"},
    SensorMember{"Panel270", "Метан (CH4):", nullptr, "LL_GAS960"},
    SensorMember{"Panel258", "Углеводороды (CnHm):", nullptr, "LL_GAS1460"},
};
// The 1-wire slot captions carry placeholders until the first reset frees them.
constexpr std::array kOneWire{
    SensorMember{"Panel307", "OWT0:", "LLOWT0", "LL_OW0"},
    SensorMember{"Panel309", "OWT1:", "LLOWT1", "LL_OW1"},
    SensorMember{"Panel311", "OWT2:", "LLOWT2", "LL_OW2"},
    SensorMember{"Panel313", "OWT3:", "LLOWT3", "LL_OW3"},
    SensorMember{"Panel315", "OWT4:", "LLOWT4", "LL_OW4"},
    SensorMember{"Panel317", "OWT5:", "LLOWT5", "LL_OW5"},
};
// Field numbers skip from 3 to 5, so the member at index 4 has the field LL_ML5 and a name cannot
// be built from a position.
constexpr std::array kMicroLink{
    SensorMember{"Panel329", "Return Temp:", nullptr, "LL_ML0"},
    SensorMember{"Panel327", "Supply Temp:", nullptr, "LL_ML1"},
    SensorMember{"Panel325", "Set Point:", nullptr, "LL_ML2"},
    SensorMember{"Panel323", "ContainerID:", nullptr, "LL_ML3"},
    SensorMember{"Panel319", "SN:", nullptr, "LL_ML5"},
};
// The index is the slot number, and each entry lists level, frequency and temperature in that
// order. Defined before kLls, which stores pointers into it; static storage is what makes those
// addresses usable in a constexpr table.
constexpr std::array kLlsFields{
    LlsFields{"LL_LS0Y", "LL_LS0Z", "LL_LS0T"}, LlsFields{"LL_LS1Y", "LL_LS1Z", "LL_LS1T"},
    LlsFields{"LL_LS2Y", "LL_LS2Z", "LL_LS2T"}, LlsFields{"LL_LS3Y", "LL_LS3Z", "LL_LS3T"},
    LlsFields{"LL_LS4Y", "LL_LS4Z", "LL_LS4T"}, LlsFields{"LL_LS5Y", "LL_LS5Z", "LL_LS5T"},
    LlsFields{"LL_LS6Y", "LL_LS6Z", "LL_LS6T"}, LlsFields{"LL_LS7Y", "LL_LS7Z", "LL_LS7T"},
    LlsFields{"LL_LS8Y", "LL_LS8Z", "LL_LS8T"}, LlsFields{"LL_LS9Y", "LL_LS9Z", "LL_LS9T"},
};
// The level name appears twice, here as field and in the linked entry as level, and the two must
// agree: member 3 has LL_LS3Y in both. The lookup is a set, so the repeat adds nothing. A display
// reset frees slots 0 to 5, as kLlsFreedSlots is 6; slots 6 to 9 keep their captions.
constexpr std::array kLls{
    SensorMember{"Panel338", "0:", "LLS0", "LL_LS0Y", &kLlsFields[0]},
    SensorMember{"Panel402", "1:", "LLS1", "LL_LS1Y", &kLlsFields[1]},
    SensorMember{"Panel343", "2:", "LLS2", "LL_LS2Y", &kLlsFields[2]},
    SensorMember{"Panel412", "3:", "LLS3", "LL_LS3Y", &kLlsFields[3]},
    SensorMember{"Panel407", "4:", "LLS4", "LL_LS4Y", &kLlsFields[4]},
    SensorMember{"Panel333", "5:", "LLS5", "LL_LS5Y", &kLlsFields[5]},
    SensorMember{"Panel358", "6:", "LLS6", "LL_LS6Y", &kLlsFields[6]},
    SensorMember{"Panel353", "7:", "LLS7", "LL_LS7Y", &kLlsFields[7]},
    SensorMember{"Panel301", "8:", "LLS8", "LL_LS8Y", &kLlsFields[8]},
    SensorMember{"Panel348", "9:", "LLS9", "LL_LS9Y", &kLlsFields[9]},
};

// Only the LLS group has a column-title row; the rest leave titleRow null, so it must be tested
// before use. The entries follow the enumerators' order, but each also stores its own Group.
constexpr std::array kGroups{
    SensorGroup{Group::CanLog, "Panel366", "датчик CAN-LOG", kCanLog},
    SensorGroup{Group::Ict, "Panel375", "датчик ICT", kIct},
    SensorGroup{Group::Gas, "Panel365", "датчик ГАНК", kGas},
    SensorGroup{Group::OneWire, "Panel364", "датчик 1-wire температура", kOneWire},
    SensorGroup{Group::MicroLink, "Panel363", "датчик MicroLink", kMicroLink},
    SensorGroup{Group::Lls, "Panel332", "датчик LLS", kLls, "Panel42"},
};

} // namespace

// placement is indexed by column count minus kMinColumns: with three columns, index 1 puts PanelC2
// at rank 0 of column 2 and PanelC3 at rank 1 below it. Within each visible column the ranks run
// from 0 without gaps or repeats, and a section that fills its column has the last rank there.
// Sections with movable false have zeroed placements that carry no meaning. PanelB1 and PanelC1
// are hidden with two or three columns.
std::span<const SectionDef> sections() {
    return kSections;
}
std::span<const SensorGroup> sensorGroups() {
    return kGroups;
}
std::span<const LlsFields> llsSlotFields() {
    return kLlsFields;
}

} // namespace korvel::catalogue
