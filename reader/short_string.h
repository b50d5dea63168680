// A length-prefixed string with a fixed maximum, as the reader's texts are: a
// length byte and up to N characters. Longer input is cut to N when stored.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace reader {

template <uint8_t N>
struct ShortString {
    uint8_t Length = 0;
    char Chars[N] = {};

    constexpr ShortString() = default;
    constexpr ShortString(std::string_view s) { assign(s); }  // NOLINT: texts convert freely
    constexpr void assign(std::string_view s) {
        Length = static_cast<uint8_t>(std::min<size_t>(s.size(), N));
        for (uint8_t i = 0; i < Length; ++i) Chars[i] = s[i];
    }
    constexpr std::string_view view() const { return std::string_view(Chars, Length); }
    constexpr void clear() { Length = 0; }
    // Appends one character; false (and nothing stored) when full.
    constexpr bool push(char c) {
        if (Length >= N) return false;
        Chars[Length++] = c;
        return true;
    }
};

// Every text passed around by value: at most 255 characters.
using Text = ShortString<255>;

}  // namespace reader
