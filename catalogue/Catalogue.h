#pragma once
// The catalogue of the "Логгер" page: sections, rows, captions, field names and sizes.
// The window builds its widgets from these tables.

#include "core/Colors.h"

#include <span>

namespace korvel::catalogue {

enum class Field { Label, ReadOnlyEdit, MaskEdit };

enum class Row {
    Value,           // caption, 8-pixel gap, value field
    Separator,       // 6 pixels, bevel line under the value column
    SeparatorNoLine, // 6 pixels, no line
    Gap4,            // 4 pixels
};

enum class Bar { None, SignalLevel, Battery };

struct RowDef {
    Row kind = Row::Value;
    const char* caption = nullptr; // caption text
    const char* field = nullptr;   // value field name
    Field fieldKind = Field::Label;
    int height = 20;
    const char* captionName = nullptr; // object name of a caption the decoder rewrites
    Rgb indicator = 0;                 // coloured square before the caption (0: none)
    int captionWidth = 0;              // 0: the section's caption width
    Bar bar = Bar::None;
    bool clearedByReset = true; // false: the field keeps its text through a display reset
};

enum class ButtonIcon { Refresh, Stop, Start, Pause };

struct ButtonDef {
    const char* name;
    const char* hint; // nullptr: no hint
    const char* action;
    ButtonIcon icon = ButtonIcon::Refresh;
    // What the button changes, for its tooltip after the hint and the command it sends.
    const char* effect = nullptr;
};

enum class Body { Rows, Settings, Data, Sensors };

// Where a section goes for one column count: its column (0-3, or kHidden for the
// out-of-sight strip) and its rank among the sections placed in that column.
struct Placement {
    int column;
    int rank;
};
inline constexpr int kHidden = -1;
inline constexpr int kMinColumns = 2;
inline constexpr int kMaxColumns = 4;

struct SectionDef {
    const char* panel;
    const char* title;
    const char* toggle;
    int captionWidth;
    Body body;
    std::span<const ButtonDef> buttons;
    std::span<const RowDef> rows;
    bool fillsColumn = false; // takes the height left in its column
    // Placement for 2, 3 and 4 columns; a section without one stays at the top of column 1.
    bool movable = true;
    Placement placement[kMaxColumns - kMinColumns + 1] = {};
    // The connection section's strip names its parts and shortens its title when narrow.
    const char* stripName = nullptr;
    const char* titleName = nullptr;
    const char* shortTitle = nullptr;
};

// The ten sections, in the order they are built.
std::span<const SectionDef> sections();

struct LlsFields;

struct SensorMember {
    const char* panel;
    const char* caption;            // caption text (slot rows: the initial slot caption)
    const char* captionName;        // slot caption name (LLOWTn, LLSn), else nullptr
    const char* field;              // value field (LLS rows: level field)
    const LlsFields* lls = nullptr; // LLS rows: the slot's three value fields
};

enum class Group { CanLog, Ict, Gas, OneWire, MicroLink, Lls };

struct SensorGroup {
    Group group;
    const char* header; // header row
    const char* title;
    std::span<const SensorMember> members;
    const char* titleRow = nullptr; // a column-title row opened and closed with the header
};

// Sensor groups in the order of the sensor area (also the order headers are opened).
std::span<const SensorGroup> sensorGroups();

// The three value fields of an LLS slot row: level, frequency, temperature.
struct LlsFields {
    const char* level;
    const char* frequency;
    const char* temperature;
};
std::span<const LlsFields> llsSlotFields();

// The column titles of the LLS rows; the temperature title is shortened when narrow.
struct LlsTitle {
    const char* name;
    const char* text;
};
inline constexpr LlsTitle kLlsTitles[] = {
    {"LabelNum", "№"}, {"LabelLevel", "уровень"}, {"LabelFreq", "частота"}, {"LabelTemp", "температура"}};
inline constexpr const char* kLlsTemperatureTitle = "Температура";
inline constexpr const char* kLlsTemperatureShort = "Темп.";
inline constexpr int kLlsTemperatureMinWidth = 70;

inline constexpr int kSensorCaptionWidth = 150;
// The display reset frees the LLS slots below this one; the others keep their captions.
inline constexpr int kLlsFreedSlots = 6;
inline constexpr int kLlsCaptionWidth = 40;

} // namespace korvel::catalogue
