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

struct RowSpec {
    Row kind = Row::Value;
    const char* caption = nullptr;     // caption text
    const char* field = nullptr;       // value field name
    Field fieldKind = Field::Label;
    int height = 20;
    const char* captionName = nullptr; // object name of a caption the decoder rewrites
    Rgb indicator = 0;                // coloured square before the caption (0: none)
    int captionWidth = 0;              // 0: the section's caption width
    Bar bar = Bar::None;
    int tag = 0;
};

struct ButtonSpec {
    const char* name;
    const char* hint; // nullptr: no hint
    const char* action;
};

enum class Body { Rows, Settings, Data, Sensors };

struct SectionSpec {
    const char* panel;
    const char* title;
    const char* toggle;
    int captionWidth;
    Body body;
    std::span<const ButtonSpec> buttons;
    std::span<const RowSpec> rows;
    bool fillsColumn = false; // takes the height left in its column
};

// The ten sections, in the order they are built.
std::span<const SectionSpec> sections();

struct SensorMember {
    const char* panel;
    const char* caption;     // caption text (slot rows: the initial slot caption)
    const char* captionName; // slot caption name (LLOWTn, LLSn), else nullptr
    const char* field;       // value field (LLS rows: level field)
};

enum class Group { CanLog, Ict, Gas, OneWire, MicroLink, Lls };

struct SensorGroup {
    Group group;
    const char* header; // header row
    const char* title;
    std::span<const SensorMember> members;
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

inline constexpr int kSensorCaptionWidth = 150;
inline constexpr int kLlsCaptionWidth = 40;

} // namespace korvel::catalogue
