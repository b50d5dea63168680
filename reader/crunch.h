// The crunched image format of the reader's stored screens: a run-length byte
// stream decoded onto an 80x25 page of character/attribute cells.
//
//   0-15     foreground := byte (background and blink kept)
//   16-23    background := byte - 16 (foreground and blink kept)
//   24       next row: output moves to the start of the current row + 160 bytes
//   25 N     N + 1 spaces in the current attribute
//   26 N Ch  N + 1 cells of character Ch (the only way to store 0-31)
//   27       toggle blink (attribute bit 7)
//   28-31    ignored
//   32-255   one cell of this character
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "pc/video_modes.h"

namespace reader {

namespace crunch_code {
inline constexpr uint8_t kLastForeground = 15;
inline constexpr uint8_t kFirstBackground = 16;
inline constexpr uint8_t kLastBackground = 23;
inline constexpr uint8_t kNewRow = 24;
inline constexpr uint8_t kSpaces = 25;
inline constexpr uint8_t kRepeat = 26;
inline constexpr uint8_t kBlink = 27;
inline constexpr uint8_t kFirstChar = 32;
}  // namespace crunch_code

inline constexpr size_t kPageRowBytes = pc::kTextRowBytes;

// Decodes a stream onto page, starting at its first cell, the attribute at 0.
// Cells the stream does not reach keep what the page held. A run code cut off
// by the end of the stream is dropped, and cells that would fall past the end
// of page are not written: the decoder never reads or writes outside the two.
void uncrunch(std::span<const uint8_t> stream, std::span<uint8_t> page);

// The same decoding, handing each cell to put(byte offset, character,
// attribute) instead; only cells that fit within page_bytes are handed on.
template <typename Put>
void uncrunch_cells(std::span<const uint8_t> stream, size_t page_bytes, Put&& put) {
    using namespace crunch_code;
    size_t row_start = 0;
    size_t out = 0;
    uint8_t attr = 0;
    auto cell = [&](uint8_t ch) {
        if (out + 1 < page_bytes) put(out, ch, attr);
        out += 2;
    };
    for (size_t i = 0; i < stream.size(); ++i) {
        const uint8_t b = stream[i];
        if (b <= kLastForeground) {
            attr = static_cast<uint8_t>((attr & 0xF0) | b);
        } else if (b <= kLastBackground) {
            attr = static_cast<uint8_t>((attr & 0x8F) | ((b - kFirstBackground) << 4));
        } else if (b == kNewRow) {
            row_start += kPageRowBytes;
            out = row_start;
        } else if (b == kSpaces) {
            if (i + 1 >= stream.size()) break;  // a run code cut off by the end is dropped
            const int n = stream[++i] + 1;
            for (int k = 0; k < n; ++k) cell(' ');
        } else if (b == kRepeat) {
            if (i + 2 >= stream.size()) break;
            const int n = stream[i + 1] + 1;
            const uint8_t ch = stream[i + 2];
            i += 2;
            for (int k = 0; k < n; ++k) cell(ch);
        } else if (b == kBlink) {
            attr ^= 0x80;
        } else if (b >= kFirstChar) {
            cell(b);
        }
        // 28-31: ignored.
    }
}

}  // namespace reader
