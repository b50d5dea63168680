// INT 10h, the video BIOS, page 0: mode sets that load the VGA's registers,
// memory, palette and font, the cursor, the teletype, and the state it keeps
// in the BIOS data area.
//
//   AH=00h  set mode AL (bit 7, keep memory, not modelled)
//   AH=01h  cursor shape: CH start line (bit 5: off), CL end line
//   AH=02h  cursor to row DH, column DL      AH=03h  DH, DL = cursor; CH, CL = shape
//   AH=06h  scroll the window CH,CL-DH,DL (rows, columns) up AL lines (0: clear),
//           new lines blank in attribute BH (text modes only)
//   AH=08h  AL = character, AH = attribute at the cursor
//   AH=09h  write AL in attribute BL CX times from the cursor (the cursor stays)
//   AH=0Eh  teletype AL: write it at the cursor, keeping the cell's attribute
//   AH=0Fh  AL = mode, AH = columns, BH = page
//   AX=1130h  ES:BP = ROM font BH (2: 8x14, 3: 8x8, 4: 8x8 upper half, 6: 8x16),
//           CX = its height, DL = rows - 1
//
//   BIOS data area: 0040:0049 mode, 0040:004A columns, 0040:0050 cursor column
//     and row of page 0, 0040:0060 cursor end and start scan line (start bit
//     5: cursor off), 0040:0084 rows - 1, 0040:0085 character height
//   ROM fonts at C000:4000 (8x16), C000:5000 (8x14), C000:5E00 (8x8)
//
// Not implemented: modes other than 3 and 13h (0-2 and 7 act as 3), pages
// other than 0, the BIOS's own palette and font functions beyond AX=1130h.
#pragma once
#include <cstdint>

#include "pc/memory.h"
#include "pc/regs.h"
#include "pc/vga.h"
#include "pc/video_modes.h"

namespace pc {

inline constexpr FarPtr kRomFont8x16Address{0xC000, 0x4000};
inline constexpr FarPtr kRomFont8x14Address{0xC000, 0x5000};
inline constexpr FarPtr kRomFont8x8Address{0xC000, 0x5E00};

struct CursorState {
    uint8_t column = 0;  // 0-based
    uint8_t row = 0;     // 0-based
    uint8_t start_line = 6;
    uint8_t end_line = 7;
    bool visible() const {
        return (start_line & Vga::kCursorStartOff) == 0 && start_line <= end_line;
    }
};

class VideoBios {
  public:
    VideoBios(Memory& mem, Vga& vga);

    // INT 10h with the registers the program loaded; other functions return
    // them unchanged.
    void interrupt(Regs& r);

    // INT 10h AH=00h: load the mode's registers, clear its memory, load the
    // standard palette and, for text, the ROM font into plane 2.
    void set_mode(uint8_t mode);
    uint8_t mode() const;
    bool text_mode() const;

    CursorState cursor() const;
    void set_cursor_position(uint8_t column, uint8_t row);
    void set_cursor_shape(uint8_t start_line, uint8_t end_line);

    Rgb6 text_colour(uint8_t colour) const { return vga_.text_colour(colour); }
    std::array<Rgb6, 256>& dac() { return vga_.dac; }

    // The 4000 bytes of the visible text page, for hosts (no emulated time).
    const uint8_t* text_page() const { return vga_.text_cells(); }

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

  private:
    void scroll_up(const Regs& r);

    Memory& mem_;
    Vga& vga_;
};

}  // namespace pc
