/*
 * Turns a curses key code into the character and scan code pair the PC's BIOS would give. Keys
 * with names of their own go through the switch; function keys fall past it to the range checks,
 * and whatever matches neither gives nothing.
 */
#include "host/terminal/key_decoding.h"

#include "host/terminal/curses_functions.h"
#include "media/cp437.h"

namespace host::terminal {

std::optional<KeyStroke> curses_key(int code) {
    using namespace pc::scan;
    // Character 0 marks a key that types nothing, leaving the scan code to identify it. Shift-Tab
    // shares kTab with Tab and differs by this 0.
    auto extended = [](uint8_t scan) { return KeyStroke{0, scan}; };
    switch (code) {
        case KEY_UP:
            return extended(kUp);
        case KEY_DOWN:
            return extended(kDown);
        case KEY_LEFT:
            return extended(kLeft);
        case KEY_RIGHT:
            return extended(kRight);
        case KEY_HOME:
        case KEY_FIND:
        case KEY_A1:
            return extended(kHome);
        case KEY_END:
        case KEY_SELECT:
        case KEY_C1:
            return extended(kEnd);
        case KEY_PPAGE:
        case KEY_A3:
            return extended(kPgUp);
        case KEY_NPAGE:
        case KEY_C3:
            return extended(kPgDn);
        case KEY_IC:
            return extended(kIns);
        case KEY_DC:
            return extended(kDel);
        case KEY_B2:
            return extended(0x4C);  // keypad 5
        case KEY_BTAB:
            return extended(kTab);  // Shift-Tab
        case KEY_ENTER:
            return KeyStroke{pc::key_char::kEnter, kEnter};
        case KEY_BACKSPACE:
            return KeyStroke{pc::key_char::kBackspace, kBackspace};
        default:
            break;
    }
    // F1 to F10 have consecutive scan codes, so F5 is kF1 + 4. F11 and F12 lie outside that run
    // and are matched singly.
    if (code >= KEY_F(1) && code <= KEY_F(10))
        return extended(static_cast<uint8_t>(kF1 + code - KEY_F(1)));
    if (code == KEY_F(11)) return extended(kF11);
    if (code == KEY_F(12)) return extended(kF12);
    // F13-F24 are what most terminals send for Shift-F1 to Shift-F12.
    if (code >= KEY_F(13) && code <= KEY_F(22))
        return extended(static_cast<uint8_t>(0x54 + code - KEY_F(13)));
    // The shifted run ends with F22 at 0x54 + 9 = 0x5D; these last two do not continue it.
    if (code == KEY_F(23)) return extended(0x87);
    if (code == KEY_F(24)) return extended(0x88);
    return std::nullopt;
}

}  // namespace host::terminal
