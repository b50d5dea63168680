// The colour text side of the VGA and the video BIOS state it keeps.
//
//   Attribute controller palette registers 00h-0Fh: text colour -> DAC index
//     (mode 3 loads 00h-05h, 14h, 07h, 38h-3Fh, so colour 6 is brown)
//   DAC: 256 entries of 6-bit red, green, blue; mode 3 loads the 64 EGA colours
//   BIOS data area: 0040:0049 mode, 0040:004A columns, 0040:0050 cursor column
//     and row of page 0, 0040:0060 cursor end and start scan line (start bit 5:
//     cursor off), 0040:0084 rows - 1
//
// Not implemented yet: the DAC and sequencer ports, planes and mode 13h
// memory layout, the font plane, pages other than 0.
#pragma once
#include <array>
#include <cstdint>

#include "pc/memory.h"

namespace pc {

inline constexpr uint16_t kTextSegment = 0xB800;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextPageBytes = kTextColumns * kTextRows * 2;

struct Rgb6 {
    uint8_t r = 0, g = 0, b = 0;
    friend constexpr bool operator==(const Rgb6&, const Rgb6&) = default;
};

struct CursorState {
    uint8_t column = 0;  // 0-based
    uint8_t row = 0;     // 0-based
    uint8_t start_line = 6;
    uint8_t end_line = 7;
    bool visible() const { return (start_line & 0x20) == 0 && start_line <= end_line; }
};

class Video {
public:
    explicit Video(Memory& mem) : mem_(mem) {}

    // INT 10h AH=00h: load the mode's state. Modes 0-3 and 7 are text modes here.
    void set_mode(uint8_t mode);
    uint8_t mode() const;
    bool text_mode() const;

    CursorState cursor() const;
    void set_cursor_position(uint8_t column, uint8_t row);
    void set_cursor_shape(uint8_t start_line, uint8_t end_line);

    // Writes one character at the cursor as a console does: bell, backspace,
    // carriage return and line feed act, the cursor advances and wraps, and a
    // line feed on the last row scrolls the page. A character takes attr, or
    // keeps the cell's attribute when attr is kKeepAttr (the BIOS teletype);
    // the row scrolled in takes attr, or the attribute under the cursor.
    static constexpr int kKeepAttr = -1;
    void console_put(uint8_t ch, int attr);
    // Scrolls the text page up one row; the new bottom row is spaces in attr.
    void scroll_text_up(uint8_t attr);
    // Address of the cell at a 0-based column and row of the text page.
    static FarPtr text_cell(int column, int row) {
        return FarPtr(kTextSegment, static_cast<uint16_t>((row * kTextColumns + column) * 2));
    }

    // The colour a text attribute's 4-bit colour shows as, through the attribute
    // controller and the DAC, so a DAC change shows on the text screen.
    Rgb6 text_colour(uint8_t colour) const { return dac_[attribute_palette_[colour & 15]]; }
    std::array<Rgb6, 256>& dac() { return dac_; }
    const std::array<Rgb6, 256>& dac() const { return dac_; }

    // The 4000 bytes of the visible text page, for hosts (no emulated time).
    const uint8_t* text_page() const { return mem_.peek(uint32_t{kTextSegment} << 4, kTextPageBytes); }

private:
    Memory& mem_;
    std::array<uint8_t, 16> attribute_palette_{};
    std::array<Rgb6, 256> dac_{};
};

}  // namespace pc
