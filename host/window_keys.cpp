#include "host/window_keys.h"

#include <cstring>

#include "pc/keyboard.h"

namespace host::window {
namespace {

struct ModdedScan {
    uint8_t plain, shift, ctrl, alt;
};

// The function keys' scan codes with Shift, Ctrl and Alt, as INT 16h
// function 00h returns them.
constexpr ModdedScan kFunctionKeys[12] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
};

// The cursor block and its Ctrl codes (0 where the BIOS has none).
struct CursorKey {
    SDL_Keycode sym;
    SDL_Keycode keypad;
    uint8_t scan, ctrl_scan;
    char digit;  // what the keypad key types with Num Lock on
};
constexpr CursorKey kCursorKeys[] = {
    {SDLK_UP, SDLK_KP_8, pc::scan::kUp, 0, '8'},
    {SDLK_DOWN, SDLK_KP_2, pc::scan::kDown, 0, '2'},
    {SDLK_LEFT, SDLK_KP_4, pc::scan::kLeft, 0x73, '4'},
    {SDLK_RIGHT, SDLK_KP_6, pc::scan::kRight, 0x74, '6'},
    {SDLK_HOME, SDLK_KP_7, pc::scan::kHome, 0x77, '7'},
    {SDLK_END, SDLK_KP_1, pc::scan::kEnd, 0x75, '1'},
    {SDLK_PAGEUP, SDLK_KP_9, pc::scan::kPgUp, 0x84, '9'},
    {SDLK_PAGEDOWN, SDLK_KP_3, pc::scan::kPgDn, 0x76, '3'},
    {SDLK_INSERT, SDLK_KP_0, pc::scan::kIns, 0, '0'},
    {SDLK_DELETE, SDLK_KP_PERIOD, pc::scan::kDel, 0, '.'},
};

char shifted(char c) {
    static constexpr const char* kPlain = "`1234567890-=[]\\;',./";
    static constexpr const char* kShifted = "~!@#$%^&*()_+{}|:\"<>?";
    const char* p = std::strchr(kPlain, c);
    return p != nullptr ? kShifted[p - kPlain] : c;
}

}  // namespace

std::optional<KeyStroke> pc_key(SDL_Keycode sym, uint16_t mod) {
    using namespace pc::scan;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool alt = (mod & KMOD_ALT) != 0;

    if (ctrl && (sym == SDLK_c || sym == SDLK_PAUSE || sym == SDLK_SCROLLLOCK))
        return KeyStroke{0, 0, true};

    if (sym >= SDLK_F1 && sym <= SDLK_F12) {
        const ModdedScan& f = kFunctionKeys[sym - SDLK_F1];
        return KeyStroke{0, alt ? f.alt : ctrl ? f.ctrl : shift ? f.shift : f.plain};
    }
    for (const CursorKey& k : kCursorKeys) {
        if (sym == k.keypad && (mod & KMOD_NUM) && !shift)
            return KeyStroke{static_cast<uint8_t>(k.digit), k.scan};
        if (sym == k.sym || sym == k.keypad) {
            if (ctrl) {
                if (k.ctrl_scan == 0) return std::nullopt;
                return KeyStroke{0, k.ctrl_scan};
            }
            return KeyStroke{0, k.scan};
        }
    }
    switch (sym) {
        case SDLK_ESCAPE:
            return KeyStroke{pc::key_char::kEsc, kEsc};
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return KeyStroke{static_cast<uint8_t>(ctrl ? 10 : 13), kEnter};
        case SDLK_TAB:
            return KeyStroke{static_cast<uint8_t>(shift ? 0 : 9), kTab};
        case SDLK_BACKSPACE:
            return KeyStroke{static_cast<uint8_t>(ctrl ? 127 : 8), kBackspace};
        case SDLK_SPACE:
            return KeyStroke{32, kSpace};
        case SDLK_KP_PLUS:
            return KeyStroke{'+', 0x4E};
        case SDLK_KP_MINUS:
            return KeyStroke{'-', 0x4A};
        case SDLK_KP_MULTIPLY:
            return KeyStroke{'*', 0x37};
        case SDLK_KP_DIVIDE:
            return KeyStroke{'/', 0x35};
        default:
            break;
    }
    if (sym >= SDLK_a && sym <= SDLK_z) {
        const auto lower = static_cast<uint8_t>(sym);
        const uint8_t scan = pc::scan_for_char(lower);
        if (alt) return KeyStroke{0, scan};
        if (ctrl) return KeyStroke{static_cast<uint8_t>(lower - 'a' + 1), scan};
        const bool upper = shift != ((mod & KMOD_CAPS) != 0);
        return KeyStroke{static_cast<uint8_t>(upper ? lower - 'a' + 'A' : lower), scan};
    }
    if (sym > 32 && sym < 127) {
        const char plain = static_cast<char>(sym);
        const uint8_t scan = pc::scan_for_char(static_cast<uint8_t>(plain));
        if (scan == 0) return std::nullopt;
        // Alt with the digit row: the BIOS's codes 78h-83h.
        if (alt) {
            if (plain >= '1' && plain <= '9')
                return KeyStroke{0, static_cast<uint8_t>(0x78 + plain - '1')};
            if (plain == '0') return KeyStroke{0, 0x81};
            if (plain == '-') return KeyStroke{0, 0x82};
            if (plain == '=') return KeyStroke{0, 0x83};
            return KeyStroke{0, scan};
        }
        if (ctrl) return std::nullopt;
        return KeyStroke{static_cast<uint8_t>(shift ? shifted(plain) : plain), scan};
    }
    return std::nullopt;
}

}  // namespace host::window
