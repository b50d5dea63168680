// What the terminal host writes to show the emulated PC: the escape bytes
// that bring a terminal from what it shows now to the current text page,
// palette and hardware cursor, or to the current mode 13h picture in half
// blocks. Kept apart from the tty so it can be tested and measured on a plain
// string.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/core/viewport.h"
#include "pc/bios/int10_video.h"
#include "pc/raster.h"

namespace host {

enum class ColourDepth : uint8_t {
    Colours8,    // SGR 30-37 and 40-47; bright foregrounds through bold
    Colours16,   // SGR 30-37, 90-97 and their backgrounds
    Colours256,  // SGR 38;5;n and 48;5;n
    TrueColour,  // SGR 38;2;r;g;b and 48;2;r;g;b
};

struct TerminalCaps {
    ColourDepth depth = ColourDepth::TrueColour;
    bool cursor_shapes = false;  // the terminal takes DECSCUSR (CSI n SP q)
    std::string hide_cursor = "\x1b[?25l";
    std::string show_cursor = "\x1b[?25h";
};

// The colour depth to write for: COLORTERM "truecolor" or "24bit", or a
// terminfo RGB/Tc flag, means exact colours; else terminfo's colour count.
ColourDepth colour_depth_for(const char* colorterm, bool rgb_flag, int terminfo_colours);
// Whether the terminal is known to take DECSCUSR: terminfo's Ss, a VTE
// terminal, or a TERM of a family that has it.
bool takes_cursor_shapes(const char* term, bool has_ss, const char* vte_version);

// The sixteen text colours as the attribute controller and DAC show them.
using TextPalette = std::array<pc::Rgb6, 16>;
TextPalette text_palette(const pc::VideoBios& video);

struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
};
// A 6-bit DAC colour at 8 bits per channel (63 -> 255).
Rgb8 to_rgb8(pc::Rgb6 c);
// Nearest entry of the xterm 256-colour cube or grey ramp (16-255); the first
// sixteen are left out because every terminal sets them differently.
uint8_t nearest_256(Rgb8 c);
// Nearest of the sixteen ANSI colours (0 black, 1 red ... 8-15 bright), taking
// them as a VGA shows its sixteen text colours.
uint8_t nearest_16(Rgb8 c, int count = 16);

// Appends a cursor move to 0-based (column, row).
void append_cursor_move(std::string& out, int column, int row);

// What a colour comes out as on a terminal of this depth: two colours with
// the same key look the same there. On 8 colours a background has the dark
// eight only, so it can differ from the same colour as a foreground.
uint32_t colour_key(ColourDepth depth, Rgb8 c, bool background);

// The one writer of cells for both encoders: it knows the terminal's pen,
// cursor position and cursor look, and sends only the bytes that change them.
class CellWriter {
  public:
    struct Pen {
        uint32_t fg = 0, bg = 0;  // colour keys (colour_key)
        bool blink = false;
        friend bool operator==(const Pen&, const Pen&) = default;
    };

    explicit CellWriter(TerminalCaps caps) : caps_(std::move(caps)) {}
    const TerminalCaps& caps() const { return caps_; }

    // Writing in column columns - 1 leaves the cursor where the terminal's
    // autowrap puts it, so its position is taken as unknown after that.
    void set_columns(int columns) { columns_ = columns; }
    void move_to(int column, int row, std::string& out);
    void set_pen(const Pen& pen, std::string& out);
    // One glyph's UTF-8 bytes at the cursor, which then moves one column on.
    void put(const char* bytes, size_t length, std::string& out);
    // DECSCUSR style (0: leave the terminal's own) and visibility.
    void show_cursor(int style, std::string& out);
    void hide_cursor(std::string& out);
    // Nothing about the terminal is known (start, after a clear or a resize).
    void invalidate();

  private:
    void append_colour(uint32_t key, bool background, std::string& out) const;

    TerminalCaps caps_;
    int columns_ = pc::kTextColumns;
    Pen pen_;
    bool pen_valid_ = false;
    int column_ = -1, row_ = -1;  // the terminal's cursor; -1 when unknown
    int cursor_visible_ = -1;     // -1 unknown, 0 hidden, 1 shown
    int cursor_style_ = -1;       // the DECSCUSR value last sent; -1 unknown
};

class ScreenEncoder {
  public:
    explicit ScreenEncoder(TerminalCaps caps);

    // Appends what makes the terminal show page (4000 bytes of character and
    // attribute), in palette, with the hardware cursor; only cells that differ
    // from what the terminal shows are sent. The cells in view go where view
    // puts them (the whole page at the top left unless told); the cursor shows
    // only when it is in view. A new view needs invalidate() (and a clear).
    void encode(const uint8_t* page, const TextPalette& palette, const pc::CursorState& cursor,
                std::string& out, const Viewport& view = {});
    // The terminal's width, so that its last column is known to leave the
    // cursor where autowrap decides.
    void set_columns(int columns) { writer_.set_columns(columns); }

    // The terminal's content, pen, cursor position and cursor look are unknown
    // (start, after a clear or a resize): the next encode sends everything.
    void invalidate();

    const TerminalCaps& caps() const { return writer_.caps(); }

  private:
    void set_palette(const TextPalette& palette);

    CellWriter writer_;
    std::array<uint8_t, pc::kTextPageBytes> shown_{};
    bool shown_valid_ = false;
    TextPalette palette_{};
    bool palette_valid_ = false;
    // Per text colour, its key as a foreground and as a background.
    std::array<uint32_t, 16> fg_key_{}, bg_key_{};
};

// Where a picture goes in the terminal. Each cell is an upper half block
// (U+2580) whose two halves each cover 2 * scale pixels across and scale rows
// down, the average of their colours; the grid is centred in the terminal.
struct GraphicsLayout {
    int scale = 0;  // 0: the terminal is too small for the picture
    int columns = 0, rows = 0;
    int left = 0, top = 0;  // the grid's top-left cell, 0-based
    friend bool operator==(const GraphicsLayout&, const GraphicsLayout&) = default;
};
// The smallest scale whose grid fits a terminal of columns x rows, for a
// picture of width x height pixels (a terminal of one cell gets one cell).
GraphicsLayout graphics_layout(int width, int height, int columns, int rows);

class GraphicsEncoder {
  public:
    explicit GraphicsEncoder(TerminalCaps caps);

    // Appends what makes the terminal show frame in layout, with the cursor
    // hidden; only cells whose colours differ from what the terminal shows
    // are sent. A new layout or frame size sends every cell (the caller
    // clears what an old layout covered). A layout of scale 0 sends nothing.
    void encode(const pc::Frame& frame, const GraphicsLayout& layout, std::string& out);

    // As ScreenEncoder::invalidate: the next encode sends everything.
    void invalidate();

  private:
    // A colour's keys as a foreground and a background.
    struct Keys {
        uint32_t rgb = ~0u;  // the colour these are for; ~0 for none
        uint32_t fg = 0, bg = 0;
    };
    const Keys& keys(Rgb8 c);

    CellWriter writer_;
    // The nearest colours of 256 and fewer cost a search each; a picture has
    // few colours, so they are remembered.
    std::vector<Keys> key_cache_;
    GraphicsLayout layout_;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> last_rgb_;       // the frame encoded last
    std::vector<CellWriter::Pen> shown_;  // per cell: upper and lower colour keys
    bool shown_valid_ = false;
};

}  // namespace host
