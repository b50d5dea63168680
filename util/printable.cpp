#include "util/printable.h"

#include <cstdint>

namespace util {
namespace {

// The length of the well-formed UTF-8 sequence at s[at] of two bytes or more,
// or 0 when there is none (overlong forms and surrogates included).
size_t utf8_length(std::string_view s, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[at + i]); };
    const uint8_t b = byte(0);
    size_t n = 0;
    uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + n > s.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < n; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return n;
}

}  // namespace

std::string printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    auto escape = [&](uint8_t b) {
        out += "\\x";
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    };
    for (size_t at = 0; at < text.size();) {
        const auto b = static_cast<uint8_t>(text[at]);
        if (b >= 0x20 && b < 0x7F) {
            out.push_back(static_cast<char>(b));
            ++at;
            continue;
        }
        const size_t n = b >= 0x80 ? utf8_length(text, at) : 0;
        // U+0080 to U+009F are C1 controls (CSI among them): escaped like C0.
        const bool c1 = n == 2 && b == 0xC2 && static_cast<uint8_t>(text[at + 1]) < 0xA0;
        if (n == 0 || c1) {
            for (size_t i = 0; i < (c1 ? 2u : 1u); ++i) escape(static_cast<uint8_t>(text[at + i]));
            at += c1 ? 2 : 1;
            continue;
        }
        out.append(text.substr(at, n));
        at += n;
    }
    return out;
}

}  // namespace util
