// SDL key presses as the PC's keyboard BIOS stores them: a character code and
// a scan code (0 and the scan code for the extended keys), or Ctrl-Break.
// Characters are those of a US keyboard, as the PC's BIOS knew it; the host's
// own layout is not applied.
#pragma once
#include <SDL.h>

#include <optional>

#include "host/core/keys.h"

namespace host::window {

// The PC key for a key pressed (its SDL key code and the modifiers held), or
// nothing for a key the PC has no code for (modifiers alone, the host's own
// control keys).
std::optional<KeyStroke> pc_key(SDL_Keycode sym, uint16_t mod);

}  // namespace host::window
