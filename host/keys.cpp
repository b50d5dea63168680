#include "host/keys.h"

#include <array>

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
    if (name.size() == 2 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9')
        return KeyStroke{0, static_cast<uint8_t>(kF1 + (name[1] - '1'))};
    if (name.size() == 1 && name[0] > 32 && name[0] < 127) {
        const auto c = static_cast<uint8_t>(name[0]);
        return KeyStroke{c, pc::scan_for_char(c)};
    }
    return std::nullopt;
}

bool deliver(pc::Machine& m, const KeyStroke& k) {
    if (k.ctrl_break) {
        m.ctrl_break_arrives();
        return true;
    }
    return m.key_arrives(k.ascii, k.scan);
}

}  // namespace host
