#include "host/window/window_keys.h"

#include <cstring>

#include "pc/scan_codes.h"

namespace host::window {
namespace {

// The cursor block, on its own keys and the keypad's.
struct CursorBlockKey {
    SDL_Keycode sym;
    SDL_Keycode keypad;
    CursorKey key;
    char digit;  // what the keypad key types with Num Lock on
};
constexpr CursorBlockKey kCursorKeys[] = {
    {SDLK_UP, SDLK_KP_8, CursorKey::Up, '8'},
    {SDLK_DOWN, SDLK_KP_2, CursorKey::Down, '2'},
    {SDLK_LEFT, SDLK_KP_4, CursorKey::Left, '4'},
    {SDLK_RIGHT, SDLK_KP_6, CursorKey::Right, '6'},
    {SDLK_HOME, SDLK_KP_7, CursorKey::Home, '7'},
    {SDLK_END, SDLK_KP_1, CursorKey::End, '1'},
    {SDLK_PAGEUP, SDLK_KP_9, CursorKey::PgUp, '9'},
    {SDLK_PAGEDOWN, SDLK_KP_3, CursorKey::PgDn, '3'},
    {SDLK_INSERT, SDLK_KP_0, CursorKey::Ins, '0'},
    {SDLK_DELETE, SDLK_KP_PERIOD, CursorKey::Del, '.'},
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

    if (sym >= SDLK_F1 && sym <= SDLK_F12)
        return function_key(static_cast<int>(sym - SDLK_F1) + 1, shift, ctrl, alt);
    for (const CursorBlockKey& k : kCursorKeys) {
        if (sym == k.keypad && (mod & KMOD_NUM) && !shift)
            return KeyStroke{static_cast<uint8_t>(k.digit), cursor_key(k.key, false)->scan};
        if (sym == k.sym || sym == k.keypad) return cursor_key(k.key, ctrl);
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
        if (alt) return alt_key(plain);
        if (ctrl) return std::nullopt;
        return KeyStroke{static_cast<uint8_t>(shift ? shifted(plain) : plain), scan};
    }
    return std::nullopt;
}

}  // namespace host::window
