// SDL key presses into the BIOS keyboard buffer's codes (built with the window display).
#ifdef QUAGMZ_HAVE_SDL2
#include "host/window/window_keys.h"

#include <gtest/gtest.h>

namespace {

// SDL reports a key and its modifiers, not a character, so pc_key has to work out the character
// itself: Shift+1 becomes "!" and Shift+slash "?", as on a US keyboard. Caps Lock and Shift cancel
// each other, so q with both stays "q".
TEST(WindowKeys, KeysBecomeTheBiosCodes) {
    struct Case {
        SDL_Keycode sym;
        // A mask of SDL's KMOD bits, which can be combined. KMOD_NUM decides the keypad: with it
        // KP_8 types "8", without it the key is the up arrow with ascii 0, and the scan code is
        // 0x48 both times.
        uint16_t mod;
        int ascii, scan;
    } cases[] = {
        {SDLK_UP, 0, 0, 0x48},
        {SDLK_DOWN, 0, 0, 0x50},
        {SDLK_LEFT, 0, 0, 0x4B},
        {SDLK_RIGHT, 0, 0, 0x4D},
        {SDLK_HOME, 0, 0, 0x47},
        {SDLK_END, 0, 0, 0x4F},
        {SDLK_PAGEUP, 0, 0, 0x49},
        {SDLK_PAGEDOWN, 0, 0, 0x51},
        {SDLK_INSERT, 0, 0, 0x52},
        {SDLK_DELETE, 0, 0, 0x53},
        {SDLK_F1, 0, 0, 0x3B},
        {SDLK_F9, 0, 0, 0x43},
        {SDLK_F10, 0, 0, 0x44},
        {SDLK_F11, 0, 0, 0x85},
        {SDLK_F12, 0, 0, 0x86},
        {SDLK_F1, KMOD_LSHIFT, 0, 0x54},
        {SDLK_F2, KMOD_LCTRL, 0, 0x5F},
        {SDLK_F12, KMOD_LALT, 0, 0x8C},
        {SDLK_ESCAPE, 0, 27, 0x01},
        {SDLK_RETURN, 0, 13, 0x1C},
        {SDLK_KP_ENTER, 0, 13, 0x1C},
        {SDLK_TAB, 0, 9, 0x0F},
        {SDLK_TAB, KMOD_LSHIFT, 0, 0x0F},
        {SDLK_BACKSPACE, 0, 8, 0x0E},
        {SDLK_SPACE, 0, ' ', 0x39},
        {SDLK_a, 0, 'a', 0x1E},
        {SDLK_a, KMOD_LSHIFT, 'A', 0x1E},
        {SDLK_q, KMOD_CAPS, 'Q', 0x10},
        {SDLK_q, KMOD_CAPS | KMOD_RSHIFT, 'q', 0x10},
        {SDLK_z, KMOD_LCTRL, 26, 0x2C},
        {SDLK_x, KMOD_LALT, 0, 0x2D},
        {SDLK_1, 0, '1', 0x02},
        {SDLK_0, 0, '0', 0x0B},
        {SDLK_1, KMOD_LSHIFT, '!', 0x02},
        {SDLK_SLASH, KMOD_LSHIFT, '?', 0x35},
        {SDLK_2, KMOD_LALT, 0, 0x79},
        {SDLK_LEFT, KMOD_LCTRL, 0, 0x73},
        {SDLK_PAGEDOWN, KMOD_LCTRL, 0, 0x76},
        {SDLK_KP_8, 0, 0, 0x48},
        {SDLK_KP_8, KMOD_NUM, '8', 0x48},
        {SDLK_KP_PERIOD, KMOD_NUM, '.', 0x53},
    };
    for (const Case& c : cases) {
        // Names the key and mask in any failure below, since the rows share the same checks.
        SCOPED_TRACE(testing::Message() << SDL_GetKeyName(c.sym) << " mod " << c.mod);
        const auto k = host::window::pc_key(c.sym, c.mod);
        ASSERT_TRUE(k.has_value());
        EXPECT_FALSE(k->ctrl_break);
        EXPECT_EQ(k->ascii, c.ascii);
        EXPECT_EQ(k->scan, c.scan);
    }
}

TEST(WindowKeys, CtrlBreakAndKeysThePcHasNot) {
    // Either Ctrl key counts, so the left and right bits are both tried with C.
    for (const auto& [sym, mod] : {std::pair{SDLK_c, KMOD_LCTRL},
                                   {SDLK_c, KMOD_RCTRL},
                                   {SDLK_PAUSE, KMOD_LCTRL},
                                   {SDLK_SCROLLLOCK, KMOD_LCTRL}}) {
        const auto k = host::window::pc_key(sym, mod);
        ASSERT_TRUE(k.has_value()) << SDL_GetKeyName(sym);
        EXPECT_TRUE(k->ctrl_break) << SDL_GetKeyName(sym);
    }
    // With no modifier bits set, Pause gives nothing, though with Ctrl above it is a break. Shift,
    // Ctrl, Alt, Caps Lock and the GUI key give no code of their own; they matter only through the
    // mask sent with other keys.
    for (const SDL_Keycode sym :
         {SDLK_LSHIFT, SDLK_RCTRL, SDLK_LALT, SDLK_CAPSLOCK, SDLK_PAUSE, SDLK_LGUI})
        EXPECT_FALSE(host::window::pc_key(sym, 0).has_value()) << SDL_GetKeyName(sym);
}

}  // namespace
#endif
