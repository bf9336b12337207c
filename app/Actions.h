#pragma once
// The action list of the main window: every menu command and most buttons.

#include <span>

namespace korvel {

enum class ActionCategory {
    None,
    Common,
    Device, // tracker commands: enabled and run by TrackerCommands
};

struct ActionDef {
    const char* name;
    ActionCategory category;
    const char* caption;
    const char* shortcut; // key sequence text, or nullptr
    const char* hint;     // nullptr: none
};

std::span<const ActionDef> actionTable();

} // namespace korvel
