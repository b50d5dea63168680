// What the monitor shows: the VGA's state turned into an RGB picture, the one
// piece of code every host draws from.
//
// Text modes: 720x400 (9-dot cells) or 640x400 (8-dot), glyphs from plane 2
// (so a program's changes to the font plane show), colours through the
// attribute controller and the DAC, attribute blink and the cursor at the
// VGA's rates (32 and 16 frames a cycle), the ninth column repeating the
// eighth for the line-drawing codes C0h-DFh. Mode 13h: 320x200 through the
// DAC. A blanked screen (sequencer clocking mode bit 5) is black.
//
// Not implemented: two character sets (attribute bit 3 selecting font B),
// panning, split screen, the overscan border, planar 16-colour modes.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "pc/vga.h"

namespace pc {

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3, top row first
};

// The VGA's line-graphics rule: in a 9-dot cell the box-drawing codes
// C0h-DFh repeat their eighth dot in the ninth, so lines and blocks join up;
// every other code leaves the ninth dot in the background colour.
inline constexpr bool repeats_eighth_dot(uint8_t ch) {
    return ch >= 0xC0 && ch <= 0xDF;
}

// A 6-bit DAC value as an 8-bit intensity.
inline constexpr uint8_t dac_to_8bit(uint8_t v) {
    return static_cast<uint8_t>((v & 63) * 255 / 63);
}

// The picture of frame number frame_number (which sets the blink phases).
// With blink false, attribute bit 7 always brightens the background (as if
// the attribute controller's blink bit were clear): a viewer's choice that
// leaves the VGA's registers alone.
void render_frame(const Vga& vga, uint64_t frame_number, Frame& out, bool blink = true);

// How a grid of text cells is drawn: the sixteen colours as 8-bit RGB, the
// attribute controller's choices, and the cursor (cell index, or -1).
struct TextLook {
    std::array<std::array<uint8_t, 3>, 16> colours{};
    bool blink_enabled = true;  // bit 7 blinks (else it brightens the background)
    bool blink_on = true;       // the blink phase: blinking cells shown
    bool line_graphics = true;  // the ninth column repeats the eighth for C0h-DFh
    int cell_width = 9;
    int cursor_cell = -1;
    int cursor_first = 0, cursor_last = -1;
};
// The sixteen text colours of mode 3 (the EGA palette through the DAC).
std::array<std::array<uint8_t, 3>, 16> standard_text_colours();

// Draws columns x rows cells (character, attribute) with glyphs of
// char_height rows each, glyph_stride bytes apart in font.
void render_cells(const uint8_t* cells, int columns, int rows, const uint8_t* font,
                  int glyph_stride, int char_height, const TextLook& look, Frame& out);

// The same picture as colour numbers 0-15, one byte a pixel (look.colours unused).
struct IndexedFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};
void render_cell_colours(const uint8_t* cells, int columns, int rows, const uint8_t* font,
                         int glyph_stride, int char_height, const TextLook& look,
                         IndexedFrame& out);

// What a text frame is drawn from: the cells on show, the font, the look.
struct TextSource {
    int columns = 0, rows = 0, char_height = 0;
    TextLook look;
    std::array<uint8_t, 8192> font{};
    std::vector<uint8_t> cells;  // character, attribute, ...
};

// Renders frame after frame into the same picture, drawing again only the
// rows whose source (colour numbers, cells, colours, font, cursor, blink
// phase) changed since the last render: the picture is render_frame's, byte
// for byte, at a fraction of its cost for a host that shows every frame.
class FrameRaster {
  public:
    void render(const Vga& vga, uint64_t frame_number, bool blink = true);
    const Frame& picture() const { return picture_; }
    // Per row of the picture: whether the last render drew it anew (every
    // row after a change of mode or of the screen's blanking). A row drawn
    // anew may still hold the same pixels as before.
    const std::vector<uint8_t>& changed_rows() const { return changed_; }
    // Per row, a bit for each pixel the last render may have changed: bit
    // x % 64 of changed_pixels()[y * pixel_words() + x / 64]. Only the rows
    // changed_rows() marks have any, and every pixel that differs from the
    // picture before is among them (a mode 13h pixel whose colour number or
    // whose colour changed, the pixels of a text cell that changed; all of a
    // picture drawn anew). Bits past the picture's width are clear.
    const std::vector<uint64_t>& changed_pixels() const { return changed_pixels_; }
    int pixel_words() const { return pixel_words_; }
    bool changed() const;
    // The next render draws every row.
    void invalidate() { drawn_ = false; }

  private:
    void render_mode13(const Vga& vga);
    void render_text(const Vga& vga, uint64_t frame_number, bool blink);
    void mark_cell(int cell);
    // Every row's changed_ and changed_pixels_ cleared (all set when all),
    // for a picture of w x h.
    void reset_changes(int w, int h, bool all);

    Frame picture_;
    std::vector<uint8_t> changed_;
    std::vector<uint64_t> changed_pixels_;
    int pixel_words_ = 0;
    bool drawn_ = false, graphics_ = false, screen_off_ = false;
    std::vector<uint8_t> pixels_;  // mode 13h's colour numbers
    std::array<std::array<uint8_t, 3>, 256> colours_{};
    using ColourSet = std::array<uint64_t, 4>;  // a bit for each of 256 colour numbers
    static ColourSet colours_shown(const uint8_t* pixels, size_t n);
    std::vector<ColourSet> row_colours_;  // the colour numbers each row shows
    TextSource text_, next_text_;
};

}  // namespace pc
