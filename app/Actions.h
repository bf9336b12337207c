#pragma once
// The action list of the main window: every menu command and most buttons.

#include <span>

namespace korvel {

enum class ActionCategory {
    None,
    Common,
    Device, // tracker commands: enabled only while a port is open
};

struct ActionDef {
    const char* name;
    ActionCategory category;
    const char* caption;
    const char* shortcut;       // key sequence text, or nullptr
    const char* hint;           // nullptr: none
    bool startsBlocked = false; // a write action held back until its editors hold valid input
};

std::span<const ActionDef> actionTable();

} // namespace korvel
