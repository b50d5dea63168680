#include "pc/video.h"

#include <algorithm>

namespace pc {
namespace {
constexpr FarPtr kMode{0x40, 0x49};
constexpr FarPtr kColumns{0x40, 0x4A};
constexpr FarPtr kPageSize{0x40, 0x4C};
constexpr FarPtr kCursorPos{0x40, 0x50};
constexpr FarPtr kCursorShape{0x40, 0x60};
constexpr FarPtr kActivePage{0x40, 0x62};
constexpr FarPtr kCrtcPort{0x40, 0x63};
constexpr FarPtr kRowsMinusOne{0x40, 0x84};
constexpr FarPtr kCharHeight{0x40, 0x85};

// The EGA colour a 6-bit rgbRGB value names: bits 0-2 two thirds of blue,
// green, red; bits 3-5 one third.
Rgb6 ega_colour(uint8_t v) {
    auto level = [v](int strong, int weak) {
        return static_cast<uint8_t>(((v >> strong) & 1) * 42 + ((v >> weak) & 1) * 21);
    };
    return Rgb6{level(2, 5), level(1, 4), level(0, 3)};
}
}  // namespace

void Video::set_mode(uint8_t mode) {
    // Only the colour text modes are modelled so far; they all show the 80x25
    // page here (40-column modes are not drawn at 40 columns).
    mem_.write8(kMode, mode);
    mem_.write16(kColumns, kTextColumns);
    mem_.write16(kPageSize, 4096);
    mem_.write8(kActivePage, 0);
    mem_.write16(kCrtcPort, 0x3D4);
    mem_.write8(kRowsMinusOne, kTextRows - 1);
    mem_.write16(kCharHeight, 16);
    for (int p = 0; p < 8; ++p) mem_.write16(kCursorPos + static_cast<uint16_t>(p * 2), 0);
    set_cursor_shape(6, 7);
    static constexpr uint8_t kAttributePalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                      0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                                                      0x3C, 0x3D, 0x3E, 0x3F};
    for (int i = 0; i < 16; ++i) attribute_palette_[i] = kAttributePalette[i];
    for (int i = 0; i < 256; ++i) dac_[i] = i < 64 ? ega_colour(static_cast<uint8_t>(i)) : Rgb6{};
    // The BIOS clears the 32 KiB text window to spaces in light grey.
    uint8_t* text = mem_.poke(uint32_t{kTextSegment} << 4, 0x8000);
    for (int i = 0; i < 0x8000; i += 2) {
        text[i] = 0x20;
        text[i + 1] = 0x07;
    }
}

void Video::console_put(uint8_t ch, int attr) {
    const CursorState c = cursor();
    int column = std::min<int>(c.column, kTextColumns - 1);
    int row = std::min<int>(c.row, kTextRows - 1);
    bool line_feed = false;
    switch (ch) {
        case 7: return;
        case 8:
            if (column > 0) --column;
            break;
        case 13: column = 0; break;
        case 10: line_feed = true; break;
        default:
            mem_.write8(text_cell(column, row), ch);
            if (attr != kKeepAttr) mem_.write8(text_cell(column, row) + 1, static_cast<uint8_t>(attr));
            if (++column == kTextColumns) {
                column = 0;
                line_feed = true;
            }
            break;
    }
    if (line_feed) {
        if (row + 1 < kTextRows) {
            ++row;
        } else {
            scroll_text_up(attr != kKeepAttr ? static_cast<uint8_t>(attr)
                                             : mem_.read8(text_cell(column, row) + 1));
        }
    }
    set_cursor_position(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
}

void Video::scroll_text_up(uint8_t attr) {
    mem_.move(text_cell(0, 0), text_cell(0, 1), (kTextRows - 1) * kTextColumns * 2);
    for (int x = 0; x < kTextColumns; ++x)
        mem_.write16(text_cell(x, kTextRows - 1), static_cast<uint16_t>((attr << 8) | ' '));
}

uint8_t Video::mode() const { return mem_.read8(kMode); }
bool Video::text_mode() const {
    const uint8_t m = mode();
    return m <= 3 || m == 7;
}

CursorState Video::cursor() const {
    CursorState c;
    c.column = mem_.read8(kCursorPos);
    c.row = mem_.read8(kCursorPos + 1);
    c.end_line = mem_.read8(kCursorShape);
    c.start_line = mem_.read8(kCursorShape + 1);
    return c;
}

void Video::set_cursor_position(uint8_t column, uint8_t row) {
    mem_.write8(kCursorPos, column);
    mem_.write8(kCursorPos + 1, row);
}

void Video::set_cursor_shape(uint8_t start_line, uint8_t end_line) {
    mem_.write8(kCursorShape, end_line);
    mem_.write8(kCursorShape + 1, start_line);
}

}  // namespace pc
