#pragma once
// The action list of the main window: every menu command and most buttons.

#include <span>

namespace korvel {

struct ActionSpec {
    const char* name;
    const char* category; // "Device" commands are enabled only while a port is open
    const char* caption;
    const char* shortcut; // key sequence text, or nullptr
    const char* hint;     // nullptr: none
    int tag = 0;
};

std::span<const ActionSpec> actionTable();

} // namespace korvel
