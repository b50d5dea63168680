// What the terminal host writes to show the emulated text page: the escape
// bytes that bring a terminal from what it shows now to the current page,
// palette and hardware cursor. Kept apart from the tty so it can be tested and
// measured on a plain string.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "pc/video.h"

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
TextPalette text_palette(const pc::Video& video);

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

class ScreenEncoder {
  public:
    explicit ScreenEncoder(TerminalCaps caps);

    // Appends what makes the terminal show page (4000 bytes of character and
    // attribute), in palette, with the hardware cursor; only cells that differ
    // from what the terminal shows are sent.
    void encode(const uint8_t* page, const TextPalette& palette, const pc::CursorState& cursor,
                std::string& out);

    // The terminal's content, pen, cursor position and cursor look are unknown
    // (start, after a clear or a resize): the next encode sends everything.
    void invalidate();

    const TerminalCaps& caps() const { return caps_; }

  private:
    struct Pen {
        uint32_t fg = 0, bg = 0;
        bool blink = false;
    };
    void set_palette(const TextPalette& palette);
    void move_to(int column, int row, std::string& out);
    void set_pen(uint8_t attr, std::string& out);

    TerminalCaps caps_;
    std::array<uint8_t, pc::kTextPageBytes> shown_{};
    bool shown_valid_ = false;
    TextPalette palette_{};
    bool palette_valid_ = false;
    // Per text colour: the SGR parameters that select it, and a key that tells
    // two colours apart when they come out the same on this terminal.
    std::array<std::string, 16> fg_sgr_, bg_sgr_;
    std::array<uint32_t, 16> fg_key_{}, bg_key_{};

    Pen pen_;
    bool pen_valid_ = false;
    int column_ = -1, row_ = -1;  // the terminal's cursor; -1 when unknown
    int cursor_visible_ = -1;     // -1 unknown, 0 hidden, 1 shown
    int cursor_style_ = -1;       // the DECSCUSR value last sent; -1 unknown
};

}  // namespace host
