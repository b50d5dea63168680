#include "host/web/web_keys.h"

#include "pc/scan_codes.h"

namespace host::web {
namespace {

struct Named {
    std::string_view name;
    CursorKey key;
};
// The cursor block by its code, and the keypad's keys by the key they give
// with Num Lock off.
constexpr Named kCursorCodes[] = {
    {"ArrowUp", CursorKey::Up},     {"ArrowDown", CursorKey::Down},
    {"ArrowLeft", CursorKey::Left}, {"ArrowRight", CursorKey::Right},
    {"Home", CursorKey::Home},      {"End", CursorKey::End},
    {"PageUp", CursorKey::PgUp},    {"PageDown", CursorKey::PgDn},
    {"Insert", CursorKey::Ins},     {"Delete", CursorKey::Del},
};
// The keypad's digits and point, and the cursor key each is with Num Lock off.
constexpr struct {
    std::string_view code;
    CursorKey key;
} kKeypad[] = {
    {"Numpad8", CursorKey::Up},        {"Numpad2", CursorKey::Down}, {"Numpad4", CursorKey::Left},
    {"Numpad6", CursorKey::Right},     {"Numpad7", CursorKey::Home}, {"Numpad1", CursorKey::End},
    {"Numpad9", CursorKey::PgUp},      {"Numpad3", CursorKey::PgDn}, {"Numpad0", CursorKey::Ins},
    {"NumpadDecimal", CursorKey::Del},
};

std::optional<CursorKey> cursor_named(std::string_view name) {
    for (const Named& n : kCursorCodes)
        if (n.name == name) return n.key;
    return std::nullopt;
}

// The character a US keyboard's key types unshifted, from its code
// ("KeyA" 'a', "Digit1" '1', "Minus" '-'), or 0.
char plain_char(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<char>(code[3] - 'A' + 'a');
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
        return code[5];
    static constexpr struct {
        std::string_view code;
        char c;
    } kPunctuation[] = {
        {"Minus", '-'},      {"Equal", '='},     {"BracketLeft", '['}, {"BracketRight", ']'},
        {"Backslash", '\\'}, {"Semicolon", ';'}, {"Quote", '\''},      {"Backquote", '`'},
        {"Comma", ','},      {"Period", '.'},    {"Slash", '/'},       {"IntlBackslash", '\\'},
    };
    for (const auto& p : kPunctuation)
        if (p.code == code) return p.c;
    return 0;
}

}  // namespace

std::optional<KeyStroke> pc_key(std::string_view code, std::string_view key, Modifiers mod) {
    using namespace pc::scan;
    if (mod.ctrl && (code == "KeyC" || code == "Pause" || code == "ScrollLock" || key == "Cancel"))
        return KeyStroke{0, 0, true};

    if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
        int n = 0;
        for (const char c : code.substr(1)) n = c >= '0' && c <= '9' ? n * 10 + (c - '0') : 99;
        if (n >= 1 && n <= 12) return function_key(n, mod.shift, mod.ctrl, mod.alt);
    }
    if (const auto k = cursor_named(code)) return cursor_key(*k, mod.ctrl);
    for (const auto& k : kKeypad) {
        if (code != k.code) continue;
        // Num Lock on: the browser gives the digit, with the key's own scan code.
        if (key.size() == 1 && !mod.ctrl)
            return KeyStroke{static_cast<uint8_t>(key[0]), cursor_key(k.key, false)->scan};
        return cursor_key(k.key, mod.ctrl);
    }
    if (code == "Escape") return KeyStroke{pc::key_char::kEsc, kEsc};
    if (code == "Enter" || code == "NumpadEnter")
        return KeyStroke{static_cast<uint8_t>(mod.ctrl ? 10 : 13), kEnter};
    if (code == "Tab") return KeyStroke{static_cast<uint8_t>(mod.shift ? 0 : 9), kTab};
    if (code == "Backspace") return KeyStroke{static_cast<uint8_t>(mod.ctrl ? 127 : 8), kBackspace};
    if (code == "Space" && !mod.alt) return KeyStroke{32, kSpace};
    static constexpr struct {
        std::string_view code;
        char c;
        uint8_t scan;
    } kKeypadSigns[] = {
        {"NumpadAdd", '+', 0x4E},
        {"NumpadSubtract", '-', 0x4A},
        {"NumpadMultiply", '*', 0x37},
        {"NumpadDivide", '/', 0x35},
    };
    for (const auto& k : kKeypadSigns)
        if (code == k.code) return KeyStroke{static_cast<uint8_t>(k.c), k.scan};

    // Ctrl and Alt go by the key's place on the US keyboard.
    const char plain = plain_char(code);
    if (mod.alt) {
        if (plain == 0) return std::nullopt;
        return alt_key(plain);
    }
    if (mod.ctrl) {
        if (plain < 'a' || plain > 'z') return std::nullopt;
        return KeyStroke{static_cast<uint8_t>(plain - 'a' + 1),
                         pc::scan_for_char(static_cast<uint8_t>(plain))};
    }
    // A character the layout typed: ASCII, with the scan code of its US key.
    if (key.size() == 1 && key[0] > 32 && key[0] < 127) {
        const auto c = static_cast<uint8_t>(key[0]);
        const uint8_t scan = pc::scan_for_char(c);
        return KeyStroke{c, scan != 0 ? scan : pc::scan_for_char(static_cast<uint8_t>(plain))};
    }
    return std::nullopt;
}

}  // namespace host::web
