/*
 * Translates key names, typed bytes and modifier combinations into the character and scan code
 * pairs the BIOS buffer holds, and passes such a pair to the machine. The functions that make a
 * KeyStroke keep no state: they work from constant tables, a little arithmetic and
 * pc::scan_for_char(). A zero character marks an extended key, known by its scan code alone.
 * deliver() is the one place that touches the Pc, and it sends Ctrl-Break down a path of its own.
 */
#include "host/core/keys.h"

#include <algorithm>
#include <array>

#include "media/cp437.h"

namespace host {

std::optional<KeyStroke> key_by_name(std::string_view name) {
    using namespace pc::scan;
    struct Named {
        std::string_view name;
        KeyStroke key;
    };
    static const std::array<Named, 19> kNamed = {{
        {"esc", {pc::key_char::kEsc, kEsc}},
        {"enter", {pc::key_char::kEnter, kEnter}},
        {"space", {32, kSpace}},
        {"tab", {pc::key_char::kTab, kTab}},
        {"backspace", {pc::key_char::kBackspace, kBackspace}},
        {"up", {0, kUp}},
        {"down", {0, kDown}},
        {"left", {0, kLeft}},
        {"right", {0, kRight}},
        {"home", {0, kHome}},
        {"end", {0, kEnd}},
        {"pgup", {0, kPgUp}},
        {"pgdn", {0, kPgDn}},
        {"ins", {0, kIns}},
        {"del", {0, kDel}},
        {"f11", {0, kF11}},
        {"f12", {0, kF12}},
        {"ctrl-break", {0, 0, true}},
        {"f10", {0, kF10}},
    }};
    for (const Named& n : kNamed) {
        if (n.name == name) return n.key;
    }
    // The scan codes of f1 to f9 follow one another, so "f3" gives kF1 + 2; f10 to f12 have three
    // characters and were found in the table.
    if (name.size() == 2 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9')
        return KeyStroke{0, static_cast<uint8_t>(kF1 + (name[1] - '1'))};
    if (name.size() == 1 && name[0] > 32 && name[0] < 127) {
        const auto c = static_cast<uint8_t>(name[0]);
        return KeyStroke{c, pc::scan_for_char(c)};
    }
    return std::nullopt;
}

KeyStroke function_key(int n, bool shift, bool ctrl, bool alt) {
    struct ModdedScan {
        uint8_t plain, shift, ctrl, alt;
    };
    static constexpr ModdedScan kFunctionKeys[12] = {
        {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
        {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
        {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
        {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
    };
    // Clamping keeps the index inside the twelve rows: 0 reads F1's row and 13 reads F12's.
    const ModdedScan& f = kFunctionKeys[std::clamp(n, 1, 12) - 1];
    // One modifier counts, Alt before Ctrl before Shift: Ctrl+Shift+F1 gives 0x5E.
    return KeyStroke{0, alt ? f.alt : ctrl ? f.ctrl : shift ? f.shift : f.plain};
}

std::optional<KeyStroke> cursor_key(CursorKey key, bool ctrl) {
    using namespace pc::scan;
    struct Codes {
        uint8_t scan, ctrl_scan;  // 0: no Ctrl code
    };
    static constexpr Codes kCodes[] = {
        {kUp, 0},     {kDown, 0},    {kLeft, 0x73}, {kRight, 0x74}, {kHome, 0x77},
        {kEnd, 0x75}, {kPgUp, 0x84}, {kPgDn, 0x76}, {kIns, 0},      {kDel, 0},
    };
    // The enum's value is the row number, so kCodes must keep the order of CursorKey.
    const Codes& c = kCodes[static_cast<size_t>(key)];
    if (!ctrl) return KeyStroke{0, c.scan};
    if (c.ctrl_scan == 0) return std::nullopt;
    return KeyStroke{0, c.ctrl_scan};
}

KeyStroke alt_key(char plain) {
    // '1' to '9' take 0x78 to 0x80; '0' comes after '9' on the digit row and so takes 0x81.
    if (plain >= '1' && plain <= '9') return KeyStroke{0, static_cast<uint8_t>(0x78 + plain - '1')};
    if (plain == '0') return KeyStroke{0, 0x81};
    if (plain == '-') return KeyStroke{0, 0x82};
    if (plain == '=') return KeyStroke{0, 0x83};
    return KeyStroke{0, pc::scan_for_char(static_cast<uint8_t>(plain))};
}

bool deliver(pc::Pc& m, const KeyStroke& k) {
    if (k.ctrl_break) {
        m.ctrl_break_arrives();
        return true;
    }
    return m.key_arrives(k.ascii, k.scan);
}

KeyStroke key_for_byte(uint8_t c) {
    using namespace pc::scan;
    switch (c) {
        case 27:
            return {pc::key_char::kEsc, kEsc};
        case 13:
        case 10:
            return {pc::key_char::kEnter, kEnter};
        case 9:
            return {pc::key_char::kTab, kTab};
        case 8:
        case 127:
            return {pc::key_char::kBackspace, kBackspace};
        case 3:
            return {0, 0, true};
        case 0:
            return {0, 0x03};  // Ctrl-@ comes as an extended key, as on the PC
        case 28:
            return {c, pc::scan_for_char('\\')};
        case 29:
            return {c, pc::scan_for_char(']')};
        case 30:
            return {c, pc::scan_for_char('6')};
        case 31:
            return {c, pc::scan_for_char('-')};
        default:
            break;
    }
    // 1 gives the scan code of 'a' and 26 that of 'z', while the character stays the control byte
    // itself.
    if (c < 27) return {c, pc::scan_for_char(static_cast<uint8_t>('a' + c - 1))};  // Ctrl-letter
    return {c, pc::scan_for_char(c)};
}

uint8_t cp437_for(char32_t cp) {
    // Code 0 is left out because 0 is the answer for no match; if two codes show the same
    // character, the lower one wins.
    for (int c = 1; c < 256; ++c) {
        if (media::cp437_to_unicode(static_cast<uint8_t>(c)) == cp) return static_cast<uint8_t>(c);
    }
    return 0;
}

}  // namespace host
