#include "host/terminal_output.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "host/cp437.h"

namespace host {
namespace {

// The sixteen ANSI colours as a VGA shows its text colours, in ANSI order
// (red before blue): a terminal set up like a PC shows the PC's colours there.
constexpr Rgb8 kAnsi16[16] = {{0, 0, 0},     {170, 0, 0},    {0, 170, 0},    {170, 85, 0},
                              {0, 0, 170},   {170, 0, 170},  {0, 170, 170},  {170, 170, 170},
                              {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
                              {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255}};

constexpr uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int distance(Rgb8 a, Rgb8 b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

int nearest_cube_level(uint8_t v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
    }
    return best;
}

// Each code's UTF-8 bytes, without a string per cell.
struct Glyph {
    char bytes[4];
    size_t length;
};
const std::array<Glyph, 256>& glyphs() {
    static const std::array<Glyph, 256> table = [] {
        std::array<Glyph, 256> t{};
        for (int c = 0; c < 256; ++c) {
            const std::string& s = cp437_utf8(static_cast<uint8_t>(c));
            t[c].length = s.size();
            std::memcpy(t[c].bytes, s.data(), s.size());
        }
        return t;
    }();
    return table;
}

void append_number(std::string& out, unsigned v) {
    char buf[8];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
}

std::string sgr_rgb(unsigned selector, Rgb8 c) {
    std::string s;
    append_number(s, selector);
    s += ";2;";
    append_number(s, c.r);
    s += ';';
    append_number(s, c.g);
    s += ';';
    append_number(s, c.b);
    return s;
}

}  // namespace

ColourDepth colour_depth_for(const char* colorterm, bool rgb_flag, int terminfo_colours) {
    const std::string_view ct = colorterm != nullptr ? colorterm : "";
    if (ct == "truecolor" || ct == "24bit" || rgb_flag) return ColourDepth::TrueColour;
    if (terminfo_colours >= 256) return ColourDepth::Colours256;
    if (terminfo_colours >= 16) return ColourDepth::Colours16;
    return ColourDepth::Colours8;
}

bool takes_cursor_shapes(const char* term, bool has_ss, const char* vte_version) {
    if (has_ss || (vte_version != nullptr && *vte_version != '\0')) return true;
    const std::string_view t = term != nullptr ? term : "";
    for (std::string_view family :
         {"xterm", "tmux", "foot", "kitty", "alacritty", "wezterm", "rxvt-unicode"}) {
        if (t.substr(0, family.size()) == family) return true;
    }
    return false;
}

TextPalette text_palette(const pc::Video& video) {
    TextPalette p;
    for (uint8_t i = 0; i < 16; ++i) p[i] = video.text_colour(i);
    return p;
}

Rgb8 to_rgb8(pc::Rgb6 c) {
    auto scale = [](uint8_t v) { return static_cast<uint8_t>((v & 63) * 255 / 63); };
    return Rgb8{scale(c.r), scale(c.g), scale(c.b)};
}

uint8_t nearest_256(Rgb8 c) {
    const int r = nearest_cube_level(c.r), g = nearest_cube_level(c.g), b = nearest_cube_level(c.b);
    const Rgb8 cube{kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]};
    const int cube_index = 16 + 36 * r + 6 * g + b;
    // The grey ramp: 232 + i is 8 + 10 * i.
    const int mean = (c.r + c.g + c.b) / 3;
    int grey = (mean - 3) / 10;
    if (grey < 0) grey = 0;
    if (grey > 23) grey = 23;
    const auto level = static_cast<uint8_t>(8 + 10 * grey);
    const Rgb8 ramp{level, level, level};
    return static_cast<uint8_t>(distance(c, ramp) < distance(c, cube) ? 232 + grey : cube_index);
}

uint8_t nearest_16(Rgb8 c, int count) {
    int best = 0;
    for (int i = 1; i < count; ++i) {
        if (distance(c, kAnsi16[i]) < distance(c, kAnsi16[best])) best = i;
    }
    return static_cast<uint8_t>(best);
}

void append_cursor_move(std::string& out, int column, int row) {
    out += "\x1b[";
    append_number(out, static_cast<unsigned>(row + 1));
    out += ';';
    append_number(out, static_cast<unsigned>(column + 1));
    out += 'H';
}

ScreenEncoder::ScreenEncoder(TerminalCaps caps) : caps_(std::move(caps)) {}

void ScreenEncoder::invalidate() {
    shown_valid_ = false;
    pen_valid_ = false;
    column_ = row_ = -1;
    cursor_visible_ = -1;
    cursor_style_ = -1;
}

void ScreenEncoder::set_palette(const TextPalette& palette) {
    palette_ = palette;
    palette_valid_ = true;
    for (int i = 0; i < 16; ++i) {
        const Rgb8 c = to_rgb8(palette[i]);
        std::string& fg = fg_sgr_[i];
        std::string& bg = bg_sgr_[i];
        fg.clear();
        bg.clear();
        switch (caps_.depth) {
            case ColourDepth::TrueColour:
                fg = sgr_rgb(38, c);
                bg = sgr_rgb(48, c);
                fg_key_[i] = bg_key_[i] = uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
                break;
            case ColourDepth::Colours256: {
                const uint8_t n = nearest_256(c);
                fg = "38;5;";
                append_number(fg, n);
                bg = "48;5;";
                append_number(bg, n);
                fg_key_[i] = bg_key_[i] = n;
                break;
            }
            case ColourDepth::Colours16: {
                const uint8_t n = nearest_16(c);
                append_number(fg, n < 8 ? 30u + n : 90u + (n - 8));
                append_number(bg, n < 8 ? 40u + n : 100u + (n - 8));
                fg_key_[i] = bg_key_[i] = n;
                break;
            }
            case ColourDepth::Colours8: {
                // Bold brightens the foreground on these terminals; a
                // background has the eight dark colours only.
                const uint8_t n = nearest_16(c);
                fg = n < 8 ? "22;" : "1;";
                append_number(fg, 30u + (n & 7));
                const uint8_t d = nearest_16(c, 8);
                append_number(bg, 40u + d);
                fg_key_[i] = n;
                bg_key_[i] = d;
                break;
            }
        }
    }
}

void ScreenEncoder::move_to(int column, int row, std::string& out) {
    if (row == row_ && column == column_) return;
    if (row == row_ && column_ >= 0 && column > column_) {
        // Forward along the same row: shorter than an absolute move.
        const int n = column - column_;
        out += "\x1b[";
        if (n > 1) append_number(out, static_cast<unsigned>(n));
        out += 'C';
    } else {
        append_cursor_move(out, column, row);
    }
    column_ = column;
    row_ = row;
}

void ScreenEncoder::set_pen(uint8_t attr, std::string& out) {
    const int fg = attr & 15, bg = (attr >> 4) & 7;
    const Pen want{fg_key_[fg], bg_key_[bg], (attr & 0x80) != 0};
    if (pen_valid_ && want.fg == pen_.fg && want.bg == pen_.bg && want.blink == pen_.blink) return;
    out += "\x1b[";
    if (!pen_valid_) {
        // From an unknown pen: reset first, so no bold or underline of
        // whoever wrote before us stays on.
        out += want.blink ? "0;5;" : "0;";
        out += fg_sgr_[fg];
        out += ';';
        out += bg_sgr_[bg];
    } else {
        bool first = true;
        auto part = [&](const std::string& p) {
            if (!first) out += ';';
            out += p;
            first = false;
        };
        if (want.blink != pen_.blink) part(want.blink ? "5" : "25");
        if (want.fg != pen_.fg) part(fg_sgr_[fg]);
        if (want.bg != pen_.bg) part(bg_sgr_[bg]);
    }
    out += 'm';
    pen_ = want;
    pen_valid_ = true;
}

void ScreenEncoder::encode(const uint8_t* page, const TextPalette& palette,
                           const pc::CursorState& cursor, std::string& out) {
    if (!palette_valid_ || palette != palette_) {
        // Keys are per colour, so a changed palette redraws every cell.
        set_palette(palette);
        shown_valid_ = false;
        pen_valid_ = false;
    }
    constexpr int kRowBytes = pc::kTextColumns * 2;
    for (int row = 0; row < pc::kTextRows; ++row) {
        const int row_start = row * kRowBytes;
        if (shown_valid_ &&
            std::memcmp(page + row_start, shown_.data() + row_start, kRowBytes) == 0)
            continue;
        for (int column = 0; column < pc::kTextColumns; ++column) {
            const int i = row_start + column * 2;
            if (shown_valid_ && page[i] == shown_[i] && page[i + 1] == shown_[i + 1]) continue;
            move_to(column, row, out);
            set_pen(page[i + 1], out);
            const Glyph& g = glyphs()[page[i]];
            out.append(g.bytes, g.length);
            shown_[i] = page[i];
            shown_[i + 1] = page[i + 1];
            // The last column leaves the terminal's cursor where autowrap
            // settings decide; take it as unknown.
            column_ = column + 1 < pc::kTextColumns ? column + 1 : -1;
        }
    }
    shown_valid_ = true;

    // A VGA draws no cursor for a position off the page, which programs use to
    // hide it.
    const bool visible =
        cursor.visible() && cursor.column < pc::kTextColumns && cursor.row < pc::kTextRows;
    if (visible) {
        if (caps_.cursor_shapes) {
            // A cursor of up to three scan lines is an underline; anything
            // taller shows as a block. Both blink, as the VGA's does.
            const int height = (cursor.end_line & 0x1F) - (cursor.start_line & 0x1F) + 1;
            const int style = height <= 3 ? 3 : 1;
            if (style != cursor_style_) {
                out += "\x1b[";
                append_number(out, static_cast<unsigned>(style));
                out += " q";
                cursor_style_ = style;
            }
        }
        move_to(cursor.column, cursor.row, out);
        if (cursor_visible_ != 1) out += caps_.show_cursor;
        cursor_visible_ = 1;
    } else if (cursor_visible_ != 0) {
        out += caps_.hide_cursor;
        cursor_visible_ = 0;
    }
}

}  // namespace host
