// The terminal's terminfo entry, as the ncursesw loaded for it reads it.
#pragma once
#include <string>

namespace host::terminal {

// A terminfo string capability, empty when the terminal has none.
std::string cap(const char* name);
// Whether the terminal has the boolean capability.
bool has_flag(const char* name);

}  // namespace host::terminal
