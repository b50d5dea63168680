// The page's key presses (a KeyboardEvent's code and key) into the BIOS
// keyboard buffer's codes.
#include "host/web/web_keys.h"

#include <gtest/gtest.h>

namespace {

using host::web::Modifiers;
using host::web::pc_key;

// The flags are shift, ctrl and alt, in that order.
constexpr Modifiers kNone{}, kShift{true, false, false}, kCtrl{false, true, false},
    kAlt{false, false, true};

// The scan code mostly follows the character typed, not the key's position, so "z" gives 0x2C even
// from KeyY. Keypad keys are told apart by their code: "8" from Numpad8 gives 0x48, the scan code
// of the up arrow.
TEST(WebKeys, KeysBecomeTheBiosCodes) {
    struct Case {
        const char* code;
        const char* key;
        Modifiers mod;
        // An ascii of 0 marks a key with no character, which a program knows by its scan code
        // alone. Ctrl with a letter gives the letter's place in the alphabet, so Ctrl+Z is 26,
        // while Alt drops the character and keeps the scan code, as for Alt+X.
        int ascii, scan;
    } cases[] = {
        {"ArrowUp", "ArrowUp", kNone, 0, 0x48},
        {"ArrowDown", "ArrowDown", kNone, 0, 0x50},
        {"Home", "Home", kNone, 0, 0x47},
        {"PageDown", "PageDown", kNone, 0, 0x51},
        {"PageDown", "PageDown", kCtrl, 0, 0x76},
        {"ArrowLeft", "ArrowLeft", kCtrl, 0, 0x73},
        {"F1", "F1", kNone, 0, 0x3B},
        {"F10", "F10", kNone, 0, 0x44},
        {"F2", "F2", kCtrl, 0, 0x5F},
        {"F12", "F12", kAlt, 0, 0x8C},
        {"Escape", "Escape", kNone, 27, 0x01},
        {"Enter", "Enter", kNone, 13, 0x1C},
        {"NumpadEnter", "Enter", kNone, 13, 0x1C},
        {"Tab", "Tab", kShift, 0, 0x0F},
        {"Backspace", "Backspace", kNone, 8, 0x0E},
        {"Space", " ", kNone, ' ', 0x39},
        {"KeyA", "a", kNone, 'a', 0x1E},
        {"KeyA", "A", kShift, 'A', 0x1E},
        {"KeyZ", "z", kCtrl, 26, 0x2C},
        {"KeyX", "x", kAlt, 0, 0x2D},
        {"Digit2", "2", kAlt, 0, 0x79},
        {"Digit1", "!", kShift, '!', 0x02},
        // The layout's characters: a German keyboard's Z key (code KeyY) types z.
        {"KeyY", "z", kNone, 'z', 0x2C},
        {"Digit7", "/", kShift, '/', 0x35},
        // The keypad: digits with Num Lock on, the cursor keys with it off.
        {"Numpad8", "8", kNone, '8', 0x48},
        {"Numpad8", "ArrowUp", kNone, 0, 0x48},
        {"NumpadDecimal", "Delete", kNone, 0, 0x53},
        {"NumpadAdd", "+", kNone, '+', 0x4E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " / " << c.key);
        const auto k = pc_key(c.code, c.key, c.mod);
        // Stops the test before an empty result is dereferenced below.
        ASSERT_TRUE(k.has_value());
        EXPECT_EQ(k->ascii, c.ascii);
        EXPECT_EQ(k->scan, c.scan);
        EXPECT_FALSE(k->ctrl_break);
    }
}

TEST(WebKeys, CtrlCAndCtrlBreakAreCtrlBreak) {
    // The first element names the pair type and the bare braces after it convert to that type.
    // With Ctrl held, both Pause and ScrollLock arrive with the key "Cancel".
    for (const auto& [code, key] :
         {std::pair{"KeyC", "c"}, {"Pause", "Cancel"}, {"ScrollLock", "Cancel"}}) {
        const auto k = pc_key(code, key, kCtrl);
        ASSERT_TRUE(k.has_value()) << code;
        EXPECT_TRUE(k->ctrl_break) << code;
    }
    // The same key without Ctrl is an ordinary letter, so the modifier decides.
    EXPECT_FALSE(pc_key("KeyC", "c", kNone)->ctrl_break);
}

// An empty result means nothing is to be put in the buffer. That covers a modifier pressed alone,
// even with its own flag set, a character outside ASCII, and Ctrl combinations without a code,
// such as Ctrl+1.
TEST(WebKeys, KeysThePcHasNoCodeForGiveNothing) {
    for (const auto& [code, key, mod] : {std::tuple{"ShiftLeft", "Shift", kShift},
                                         {"ControlLeft", "Control", kCtrl},
                                         {"MetaLeft", "Meta", kNone},
                                         {"KeyE", "\xc3\xa9", kNone},
                                         {"Digit1", "1", kCtrl},
                                         {"ArrowUp", "ArrowUp", kCtrl},
                                         {"", "", kNone}})
        EXPECT_FALSE(pc_key(code, key, mod).has_value()) << code;
}

}  // namespace
