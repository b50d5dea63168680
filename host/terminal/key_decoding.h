// The terminal's keys as the PC's keyboard BIOS stores them: curses's codes
// for the keys it decodes from terminfo's strings, plain bytes, and typed
// Unicode characters that CP437 has.
#pragma once
#include <cstdint>
#include <optional>

#include "host/core/keys.h"

namespace host::terminal {

// The PC key for a curses function-key code (KEY_UP, KEY_F(5), ...), or
// nothing for one the PC has no code for.
std::optional<KeyStroke> curses_key(int code);

}  // namespace host::terminal
