// Keys as the BIOS keyboard buffer receives them: a character code and a scan
// code, or Ctrl-Break. Shared by every host and the key scripts.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/pc.h"

namespace host {

struct KeyStroke {
    uint8_t ascii = 0;
    uint8_t scan = 0;
    bool ctrl_break = false;
    bool with_next = false;  // in a key script: the next key is typed at the same moment
};

// A key script's name for a key: esc enter space tab backspace up down left
// right home end pgup pgdn ins del f1-f12 ctrl-break, or one printable
// character (33-126).
std::optional<KeyStroke> key_by_name(std::string_view name);

// The keys every host maps alike, as INT 16h function 00h returns them:
// function key n (1-12) with the modifiers held;
KeyStroke function_key(int n, bool shift, bool ctrl, bool alt);
// the cursor block, with Ctrl (nothing where the BIOS has no code for it);
enum class CursorKey : uint8_t { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del };
std::optional<KeyStroke> cursor_key(CursorKey key, bool ctrl);
// Alt with a key of the main block that types plain (US layout): its scan
// code alone, 78h-83h for the digit row, - and =.
KeyStroke alt_key(char plain);

// A byte a terminal sends below 128 as the PC's key: Ctrl-C is Ctrl-Break,
// CR and LF Enter, the other control bytes Ctrl with their letter (or \ ] 6 -),
// the rest the printable character's key.
KeyStroke key_for_byte(uint8_t c);
// The CP437 code of a typed Unicode character, or 0 when it has none.
uint8_t cp437_for(char32_t cp);

// Hands the key to the machine as its keyboard interrupt would. False when the
// BIOS buffer was full and the key was dropped (with the BIOS's beep).
bool deliver(pc::Pc& m, const KeyStroke& k);

}  // namespace host
