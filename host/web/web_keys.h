// A browser's key presses as the PC's keyboard BIOS stores them. Keys by
// their place on the keyboard come from the event's code (arrows, function
// keys, Esc, the keypad), characters from its key, so the user's own layout
// types what its keys show; Ctrl and Alt combinations go by the place, as the
// US keyboard the BIOS knew had them.
#pragma once
#include <optional>
#include <string_view>

#include "host/core/keys.h"

namespace host::web {

struct Modifiers {
    bool shift = false, ctrl = false, alt = false;
};

// The PC key for a KeyboardEvent's code and key, or nothing for one the PC
// has no code for (modifiers alone, keys the page keeps for itself).
std::optional<KeyStroke> pc_key(std::string_view code, std::string_view key, Modifiers mod);

}  // namespace host::web
