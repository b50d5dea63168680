// What the ANSI display writes to a caller: the PC's text page as a BBS
// terminal shows it (CP437 bytes or UTF-8, the sixteen colours by SGR with
// bright foregrounds by bold and bright backgrounds by blink, cursor moves),
// and mode 13h as half-block symbols in those colours. Only cells that
// changed are sent. Nothing terminal-specific: no terminfo, no alternate
// screen, no colours beyond the sixteen. Kept apart from the link so it is
// tested on a plain string.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/bios/int10_video.h"
#include "pc/raster.h"

namespace host::ansi {

struct AnsiCaps {
    bool utf8 = false;  // UTF-8 glyphs instead of CP437 bytes
    bool ice = false;   // the terminal shows blink as a bright background (iCE colours)
};

// The part of the 80x25 page a caller's screen shows: page cells from
// (left, top), columns x rows of them, at the caller's top-left. The whole
// page on a caller of 80x25 or more.
struct View {
    int left = 0, top = 0;
    int columns = pc::kTextColumns, rows = pc::kTextRows;
    friend bool operator==(const View&, const View&) = default;
};

// The SGR that sets a PC text attribute: foreground (bit 3 as bold),
// background, and bit 7 as blink while the VGA blinks; with iCE colours bit 7
// is sent as blink where the VGA shows a bright background, and left out
// where it blinks.
std::string attribute_sgr(uint8_t attr, bool vga_blinks, bool ice);
// The bytes that show one CP437 code in a caller's cell. In CP437 the codes
// a terminal acts on (NUL, BEL to CR, ESC) are sent as look-alikes.
std::string glyph(uint8_t code, bool utf8);

class TextEncoder {
  public:
    explicit TextEncoder(AnsiCaps caps = {}) : caps_(caps) {}
    const AnsiCaps& caps() const { return caps_; }
    void set_caps(AnsiCaps caps) {
        caps_ = caps;
        invalidate();
    }
    // Appends what brings the caller's screen to page (4000 bytes of cells)
    // in view, with the cursor; only cells that differ are sent.
    void encode(const uint8_t* page, bool vga_blinks, const pc::CursorState& cursor,
                const View& view, std::string& out);
    // The caller's screen is unknown (start, a clear): the next encode sends every cell.
    void invalidate();
    // Row (of the caller's screen) is shown otherwise for now (a warning): the
    // next encode leaves it alone while held, and sends it whole after.
    void hold_row(int row, bool held);

  private:
    AnsiCaps caps_;
    std::array<uint8_t, pc::kTextPageBytes> shown_{};
    bool valid_ = false;
    View view_;
    int held_row_ = -1;
    bool vga_blinks_ = true;
    // The cursor as last sent: shown or not, and where (caller's cells).
    bool cursor_visible_ = false;
    int cursor_column_ = -1, cursor_row_ = -1;
};

// Mode 13h as symbols: each caller cell is a half block, a full block or a
// blank in two of the sixteen colours, for 4x8 pixels of 320x200, so the
// 80x25 grid has the picture's 4:3 shape as the text page has.
class MosaicEncoder {
  public:
    explicit MosaicEncoder(AnsiCaps caps = {}) : caps_(caps) {}
    void set_caps(AnsiCaps caps) {
        caps_ = caps;
        invalidate();
    }
    // Appends what shows frame (320x200) in view's part of the grid; only
    // cells whose symbol or colours changed are sent. Leaves the cursor hidden.
    void encode(const pc::Frame& frame, const View& view, std::string& out);
    void invalidate() { valid_ = false; }

  private:
    struct Cell {
        uint8_t code = 0, attr = 0;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    AnsiCaps caps_;
    std::array<Cell, pc::kTextColumns * pc::kTextRows> shown_{};
    bool valid_ = false;
    View view_;
};

// One cell of the mosaic: the symbol and the attribute (foreground, and a
// dark background unless ice) nearest to the two halves' colours.
struct MosaicCell {
    uint8_t code = ' ', attr = 0;
};
MosaicCell mosaic_cell(const uint8_t upper[3], const uint8_t lower[3], bool ice);

// Appends a cursor move to 0-based (column, row).
void append_move(std::string& out, int column, int row);

}  // namespace host::ansi
