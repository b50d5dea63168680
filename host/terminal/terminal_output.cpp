/*
 * Turns the text page or a mode 13h frame into escape sequences appended to the caller's string;
 * nothing here writes to the terminal itself. Each colour is first reduced to a key for the
 * terminal's colour depth, and cells are compared and coloured by those keys. Both encoders
 * remember what they last sent and pass only changed cells to a CellWriter, which in turn
 * remembers the pen, cursor place and cursor look and sends only what differs. All of that holds
 * only while nobody else writes to the terminal, so after a clear or foreign output invalidate()
 * must come before the next encode().
 */
#include "host/terminal/terminal_output.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "media/cp437.h"

namespace host {
namespace {

// The sixteen ANSI colours as a VGA shows its text colours, in ANSI order
// (red before blue): a terminal set up like a PC shows the PC's colours there.
constexpr Rgb8 kAnsi16[16] = {{0, 0, 0},     {170, 0, 0},    {0, 170, 0},    {170, 85, 0},
                              {0, 0, 170},   {170, 0, 170},  {0, 170, 170},  {170, 170, 170},
                              {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
                              {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255}};

// The channel levels of the 256-colour cube. The first step is 95 and the others 40, so the
// nearest level is searched for, not divided out.
constexpr uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// A squared distance weighted towards green, good only for comparing: no root is taken. The
// largest value, 9 * 255 * 255 = 585225, fits an int easily.
int distance(Rgb8 a, Rgb8 b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

// A tie keeps the lower level: 115 is 20 away from both 95 and 135 and gives index 1.
int nearest_cube_level(uint8_t v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
    }
    return best;
}

// Each code's UTF-8 bytes, without a string per cell.
struct Glyph {
    // Not null-terminated; length says how many bytes count. The memcpy in glyphs() checks no
    // bound, so every string from the code page table has to fit here.
    char bytes[4];
    size_t length;
};
const std::array<Glyph, 256>& glyphs() {
    static const std::array<Glyph, 256> table = [] {
        std::array<Glyph, 256> t{};
        for (int c = 0; c < 256; ++c) {
            const std::string& s = media::cp437_utf8(static_cast<uint8_t>(c));
            t[c].length = s.size();
            std::memcpy(t[c].bytes, s.data(), s.size());
        }
        return t;
    }();
    return table;
}

// The buffer takes eight digits and the error code is not looked at, so v must stay below
// 100,000,000; rows, columns and colour parameters do.
void append_number(std::string& out, unsigned v) {
    char buf[8];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
}

// A number 0-255 in decimal, from a table: colour parameters are most of
// what a picture sends.
void append_byte(std::string& out, uint32_t v) {
    struct Digits {
        char text[3];
        uint8_t length;
    };
    static const std::array<Digits, 256> table = [] {
        std::array<Digits, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            // Three characters are just enough for 255, so the conversion cannot fail.
            auto [end, ec] = std::to_chars(t[i].text, t[i].text + 3, i);
            t[i].length = static_cast<uint8_t>(end - t[i].text);
        }
        return t;
    }();
    // The mask lets callers pass a shifted key without cutting out the channel: 0xAA5500 >> 8 is
    // 0xAA55, and its low byte 0x55 is written as 85.
    const Digits& d = table[v & 0xFF];
    out.append(d.text, d.length);
}

// The upper half block: its foreground is a cell's top half, its background the bottom.
constexpr char kUpperHalf[] = "\xE2\x96\x80";

// The average colour of the pixels in [x0, x1) x [y0, y1), rounded; black
// when the rectangle is empty (a half cell below the picture's last row).
Rgb8 average(const pc::Frame& f, int x0, int x1, int y0, int y1) {
    if (x0 >= x1 || y0 >= y1) return Rgb8{};
    unsigned r = 0, g = 0, b = 0;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* p = &f.rgb[(static_cast<size_t>(y) * f.width + x0) * 3];
        for (int x = x0; x < x1; ++x, p += 3) {
            r += p[0];
            g += p[1];
            b += p[2];
        }
    }
    // Adding half the count before dividing rounds to nearest: a sum of 10 over 4 pixels gives (10
    // + 2) / 4 = 3, where plain division gives 2.
    const unsigned n = static_cast<unsigned>((x1 - x0) * (y1 - y0));
    return Rgb8{static_cast<uint8_t>((r + n / 2) / n), static_cast<uint8_t>((g + n / 2) / n),
                static_cast<uint8_t>((b + n / 2) / n)};
}

}  // namespace

// Tested from the richest depth down, so COLORTERM=truecolor wins even where terminfo claims 8
// colours. A missing terminfo number is negative and falls through to eight colours.
ColourDepth colour_depth_for(const char* colorterm, bool rgb_flag, int terminfo_colours) {
    const std::string_view ct = colorterm != nullptr ? colorterm : "";
    if (ct == "truecolor" || ct == "24bit" || rgb_flag) return ColourDepth::TrueColour;
    if (terminfo_colours >= 256) return ColourDepth::Colours256;
    if (terminfo_colours >= 16) return ColourDepth::Colours16;
    return ColourDepth::Colours8;
}

// An Ss capability or a non-empty VTE_VERSION settles it without looking at TERM. Otherwise TERM
// is matched by prefix, so xterm-256color counts as xterm; a null TERM matches nothing.
bool takes_cursor_shapes(const char* term, bool has_ss, const char* vte_version) {
    if (has_ss || (vte_version != nullptr && *vte_version != '\0')) return true;
    const std::string_view t = term != nullptr ? term : "";
    for (std::string_view family :
         {"xterm", "tmux", "foot", "kitty", "alacritty", "wezterm", "rxvt-unicode"}) {
        if (t.substr(0, family.size()) == family) return true;
    }
    return false;
}

TextPalette text_palette(const pc::VideoBios& video) {
    TextPalette p;
    for (uint8_t i = 0; i < 16; ++i) p[i] = video.text_colour(i);
    return p;
}

// Widens 6-bit channels so that 63 becomes 255, 42 becomes 170 and 21 becomes 85. Those are the
// very levels in kAnsi16, so the standard VGA text colours match their ANSI entries at distance 0.
Rgb8 to_rgb8(pc::Rgb6 c) {
    auto scale = [](uint8_t v) { return static_cast<uint8_t>((v & 63) * 255 / 63); };
    return Rgb8{scale(c.r), scale(c.g), scale(c.b)};
}

// Takes the better of the nearest cube colour and the nearest grey. For (170, 170, 170) the cube
// offers 175 at distance 225 and the ramp 168 at distance 36, so the result is 232 + 16 = 248. On
// a tie the cube wins.
uint8_t nearest_256(Rgb8 c) {
    const int r = nearest_cube_level(c.r), g = nearest_cube_level(c.g), b = nearest_cube_level(c.b);
    const Rgb8 cube{kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]};
    const int cube_index = 16 + 36 * r + 6 * g + b;
    // The grey ramp: 232 + i is 8 + 10 * i.
    const int mean = (c.r + c.g + c.b) / 3;
    // Subtracting 3 instead of 8 rounds to the nearest step: a mean of 12 gives step 0 (level 8),
    // 13 gives step 1 (level 18). Means near white run past the ramp's end and are held at 23.
    int grey = (mean - 3) / 10;
    if (grey < 0) grey = 0;
    if (grey > 23) grey = 23;
    const auto level = static_cast<uint8_t>(8 + 10 * grey);
    const Rgb8 ramp{level, level, level};
    return static_cast<uint8_t>(distance(c, ramp) < distance(c, cube) ? 232 + grey : cube_index);
}

// Only the first count entries compete; a count of 8 leaves out the bright half. A tie keeps the
// lower index.
uint8_t nearest_16(Rgb8 c, int count) {
    int best = 0;
    for (int i = 1; i < count; ++i) {
        if (distance(c, kAnsi16[i]) < distance(c, kAnsi16[best])) best = i;
    }
    return static_cast<uint8_t>(best);
}

// Takes zero-based positions, while the terminal counts from one: column 0, row 24 becomes ESC [
// 25 ; 1 H.
void append_cursor_move(std::string& out, int column, int row) {
    out += "\x1b[";
    append_number(out, static_cast<unsigned>(row + 1));
    out += ';';
    append_number(out, static_cast<unsigned>(column + 1));
    out += 'H';
}

// A key means something only together with its depth: packed 0xRRGGBB for true colour, a palette
// index otherwise. Two colours with the same key look the same on this terminal, which is why the
// encoders compare keys. With eight colours a background has no bright form, so white gives 15 as
// a foreground but 7 as a background.
uint32_t colour_key(ColourDepth depth, Rgb8 c, bool background) {
    switch (depth) {
        case ColourDepth::TrueColour:
            return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
        case ColourDepth::Colours256:
            return nearest_256(c);
        case ColourDepth::Colours16:
            return nearest_16(c);
        case ColourDepth::Colours8:
            return nearest_16(c, background ? 8 : 16);
    }
    return 0;
}

// Writes the parameters alone; set_pen() supplies the escape's start, separators and end. The key
// must come from colour_key() with the same depth and the same background flag.
void CellWriter::append_colour(uint32_t key, bool background, std::string& out) const {
    switch (caps_.depth) {
        case ColourDepth::TrueColour:
            out += background ? "48;2;" : "38;2;";
            append_byte(out, key >> 16);
            out += ';';
            append_byte(out, key >> 8);
            out += ';';
            append_byte(out, key);
            break;
        case ColourDepth::Colours256:
            out += background ? "48;5;" : "38;5;";
            append_byte(out, key);
            break;
        case ColourDepth::Colours16:
            // Keys 8 to 15 use the bright range that starts at 90: key 12 is 82 + 12 = 94 as a
            // foreground and 104 as a background, while key 4 is 34 or 44.
            append_number(out, (key < 8 ? 30u : 82u) + key + (background ? 10u : 0u));
            break;
        case ColourDepth::Colours8:
            // Bold brightens the foreground on these terminals; a background
            // has the eight dark colours only.
            if (background) {
                append_number(out, 40u + key);
            } else {
                // Bold is set or cleared with every foreground, or a dark colour after a bright
                // one would stay bright. Key 12 becomes 1;34 and key 4 becomes 22;34.
                out += key < 8 ? "22;" : "1;";
                append_number(out, 30u + (key & 7));
            }
            break;
    }
}

// The -1 values match no real state, so the next move is absolute and the next show or hide of the
// cursor is sent whatever it was before.
void CellWriter::invalidate() {
    pen_valid_ = false;
    column_ = row_ = -1;
    cursor_visible_ = -1;
    cursor_style_ = -1;
}

void CellWriter::move_to(int column, int row, std::string& out) {
    if (row == row_ && column == column_) return;
    // column_ is -1 after a write in the last column although row_ is still known; a relative move
    // from there would land anywhere, so that case goes to the absolute one.
    if (row == row_ && column_ >= 0 && column > column_) {
        // Forward along the same row: shorter than an absolute move.
        const int n = column - column_;
        out += "\x1b[";
        // A missing count means one: from column 5 to 6 is ESC [ C, from 5 to 8 is ESC [ 3 C.
        if (n > 1) append_number(out, static_cast<unsigned>(n));
        out += 'C';
    } else {
        append_cursor_move(out, column, row);
    }
    column_ = column;
    row_ = row;
}

// Sends one escape holding just the attributes that changed, so a run of cells in one pen costs
// only its glyphs.
void CellWriter::set_pen(const Pen& want, std::string& out) {
    if (pen_valid_ && want == pen_) return;
    out += "\x1b[";
    if (!pen_valid_) {
        // From an unknown pen: reset first, so no bold or underline of
        // whoever wrote before us stays on.
        out += want.blink ? "0;5;" : "0;";
        append_colour(want.fg, false, out);
        out += ';';
        append_colour(want.bg, true, out);
    } else {
        bool first = true;
        auto next = [&] {
            if (!first) out += ';';
            first = false;
        };
        if (want.blink != pen_.blink) {
            next();
            out += want.blink ? "5" : "25";
        }
        if (want.fg != pen_.fg) {
            next();
            append_colour(want.fg, false, out);
        }
        if (want.bg != pen_.bg) {
            next();
            append_colour(want.bg, true, out);
        }
    }
    out += 'm';
    pen_ = want;
    pen_valid_ = true;
}

// However many bytes the glyph has, it counts as one column. With columns_ at 80, a write at
// column 78 leaves 79, and a write at 79 leaves -1.
void CellWriter::put(const char* bytes, size_t length, std::string& out) {
    out.append(bytes, length);
    // The last column leaves the terminal's cursor where autowrap settings
    // decide; take it as unknown.
    column_ = column_ >= 0 && column_ + 1 < columns_ ? column_ + 1 : -1;
}

// Style 0 leaves the cursor's shape alone. The shape goes out before the cursor is shown, and each
// is sent only when it differs from the last one sent.
void CellWriter::show_cursor(int style, std::string& out) {
    if (style != 0 && style != cursor_style_) {
        out += "\x1b[";
        append_number(out, static_cast<unsigned>(style));
        out += " q";
        cursor_style_ = style;
    }
    if (cursor_visible_ != 1) out += caps_.show_cursor;
    cursor_visible_ = 1;
}

void CellWriter::hide_cursor(std::string& out) {
    if (cursor_visible_ != 0) out += caps_.hide_cursor;
    cursor_visible_ = 0;
}

ScreenEncoder::ScreenEncoder(TerminalCaps caps) : writer_(std::move(caps)) {}

// The palette's keys are kept: they depend on the colours and the depth, not on what the screen
// holds.
void ScreenEncoder::invalidate() {
    shown_valid_ = false;
    writer_.invalidate();
}

void ScreenEncoder::set_palette(const TextPalette& palette) {
    palette_ = palette;
    palette_valid_ = true;
    for (int i = 0; i < 16; ++i) {
        const Rgb8 c = to_rgb8(palette[i]);
        fg_key_[i] = colour_key(caps().depth, c, false);
        bg_key_[i] = colour_key(caps().depth, c, true);
    }
}

void ScreenEncoder::encode(const uint8_t* page, const TextPalette& palette,
                           const pc::CursorState& cursor, std::string& out, const Viewport& view) {
    if (!palette_valid_ || palette != palette_) {
        // Keys are per colour, so a changed palette redraws every cell.
        set_palette(palette);
        // Only the cells become unknown. The writer's pen stays valid, because it holds the keys
        // as sent and not palette indices.
        shown_valid_ = false;
    }
    constexpr int kRowBytes = pc::kTextColumns * 2;
    // The view is not compared with the last one, so a caller that moves or resizes it has to call
    // invalidate() first, or unchanged cells stay at their old place.
    const int column_end = view.page_left + view.columns;
    for (int row = view.page_top; row < view.page_top + view.rows; ++row) {
        const int row_start = row * kRowBytes;
        if (shown_valid_ &&
            std::memcmp(page + row_start, shown_.data() + row_start, kRowBytes) == 0)
            continue;
        const int screen_row = view.screen_top + row - view.page_top;
        for (int column = view.page_left; column < column_end; ++column) {
            const int i = row_start + column * 2;
            if (shown_valid_ && page[i] == shown_[i] && page[i + 1] == shown_[i + 1]) continue;
            const uint8_t attr = page[i + 1];
            writer_.move_to(view.screen_left + column - view.page_left, screen_row, out);
            // The low four bits are the foreground, the next three the background and the top bit
            // blink: 0x9F is colour 15 on colour 1, blinking.
            writer_.set_pen({fg_key_[attr & 15], bg_key_[(attr >> 4) & 7], (attr & 0x80) != 0},
                            out);
            const Glyph& g = glyphs()[page[i]];
            writer_.put(g.bytes, g.length, out);
        }
    }
    // Cells out of view are taken as shown too: a new view redraws whole.
    std::memcpy(shown_.data(), page, shown_.size());
    shown_valid_ = true;

    // A VGA draws no cursor for a position off the page, which programs use to
    // hide it; nor does a terminal for one out of view.
    const bool visible = cursor.visible() && cursor.column >= view.page_left &&
                         cursor.column < column_end && cursor.row >= view.page_top &&
                         cursor.row < view.page_top + view.rows;
    if (visible) {
        // A cursor of up to three scan lines is an underline; anything taller
        // shows as a block. Both blink, as the VGA's does.
        const int height = (cursor.end_line & 0x1F) - (cursor.start_line & 0x1F) + 1;
        const int style = !caps().cursor_shapes ? 0 : height <= 3 ? 3 : 1;
        // Drawing leaves the terminal's cursor after the last changed cell, so it is brought back
        // here; if it is already in place nothing is sent.
        writer_.move_to(view.screen_left + cursor.column - view.page_left,
                        view.screen_top + cursor.row - view.page_top, out);
        writer_.show_cursor(style, out);
    } else {
        writer_.hide_cursor(out);
    }
}

// Finds the smallest reduction that fits and centres it. A 320 x 200 picture on 80 x 25 cells
// needs 80 x 50 at scale 2, 54 x 34 at scale 3 and 40 x 25 at scale 4, which fits with 20 columns
// free on the left.
GraphicsLayout graphics_layout(int width, int height, int columns, int rows) {
    if (width <= 0 || height <= 0) return {};
    // Any terminal shows the picture: reduced further the smaller it is.
    for (int scale = 1; scale <= std::max(width, height); ++scale) {
        // A cell covers 2 * scale pixels across and 2 * scale rows down; the
        // last column and row may cover fewer.
        const int span = 2 * scale;
        const int grid_columns = (width + span - 1) / span;
        const int grid_rows = (height + span - 1) / span;
        if (grid_columns <= columns && grid_rows <= rows)
            return {scale, grid_columns, grid_rows, (columns - grid_columns) / 2,
                    (rows - grid_rows) / 2};
    }
    // Reached only when there are no columns or no rows, since the largest scale needs a single
    // cell.
    return {};
}

GraphicsEncoder::GraphicsEncoder(TerminalCaps caps) : writer_(std::move(caps)) {}

// A cache of 4096 slots, picked by the top 12 bits of a multiplicative hash, spares a palette
// search per half cell. Colours that share a slot replace each other, hence the check of the full
// colour; a returned reference is good only until the next call.
const GraphicsEncoder::Keys& GraphicsEncoder::keys(Rgb8 c) {
    constexpr int kCacheBits = 12;
    if (key_cache_.empty()) key_cache_.resize(size_t{1} << kCacheBits);
    const uint32_t rgb = uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
    Keys& k = key_cache_[(rgb * 2654435761u) >> (32 - kCacheBits)];
    if (k.rgb != rgb) {
        const ColourDepth depth = writer_.caps().depth;
        k = Keys{rgb, colour_key(depth, c, false), colour_key(depth, c, true)};
    }
    return k;
}

void GraphicsEncoder::invalidate() {
    shown_valid_ = false;
    writer_.invalidate();
}

void GraphicsEncoder::encode(const pc::Frame& frame, const GraphicsLayout& layout,
                             std::string& out) {
    if (layout.scale <= 0 || frame.width <= 0 || frame.height <= 0) return;
    if (layout != layout_ || frame.width != width_ || frame.height != height_) {
        layout_ = layout;
        width_ = frame.width;
        height_ = frame.height;
        // A new layout or frame size draws every cell of the new grid. Nothing is erased outside
        // it, so clearing what the old picture covered is up to the caller.
        shown_.assign(static_cast<size_t>(layout.columns) * layout.rows, CellWriter::Pen{});
        shown_valid_ = false;
    }
    // The picture's right edge serves as the last column: after it the position counts as unknown
    // and the next row starts with an absolute move.
    writer_.set_columns(layout.left + layout.columns);
    // True colour keys are only packed bits, so they skip the cache.
    const bool exact = writer_.caps().depth == ColourDepth::TrueColour;
    const int scale = layout.scale;
    const size_t row_bytes = static_cast<size_t>(frame.width) * 3;
    const bool compare = shown_valid_ && last_rgb_.size() == frame.rgb.size();
    for (int row = 0; row < layout.rows; ++row) {
        const int y0 = row * 2 * scale;
        // Both limits stop at the picture's end. With 200 rows at scale 3, cell row 33 starts at
        // 198, and y_mid and y1 are both 200: the upper half averages two rows and the lower is
        // empty, so black.
        const int y_mid = std::min(y0 + scale, frame.height);
        const int y1 = std::min(y0 + 2 * scale, frame.height);
        // Rows of pixels the same as last time: their cells are too.
        if (compare && y0 < y1 &&
            std::memcmp(frame.rgb.data() + y0 * row_bytes, last_rgb_.data() + y0 * row_bytes,
                        (y1 - y0) * row_bytes) == 0)
            continue;
        for (int column = 0; column < layout.columns; ++column) {
            const int x0 = column * 2 * scale;
            const int x1 = std::min(x0 + 2 * scale, frame.width);
            const Rgb8 upper = average(frame, x0, x1, y0, y_mid);
            const Rgb8 lower = average(frame, x0, x1, y_mid, y1);
            const CellWriter::Pen want =
                exact ? CellWriter::Pen{colour_key(ColourDepth::TrueColour, upper, false),
                                        colour_key(ColourDepth::TrueColour, lower, true), false}
                      : CellWriter::Pen{keys(upper).fg, keys(lower).bg, false};
            CellWriter::Pen& shown = shown_[static_cast<size_t>(row) * layout.columns + column];
            // Changed pixels can still average or reduce to the same two keys; such a cell is not
            // sent again.
            if (shown_valid_ && shown == want) continue;
            writer_.move_to(layout.left + column, layout.top + row, out);
            writer_.set_pen(want, out);
            writer_.put(kUpperHalf, sizeof kUpperHalf - 1, out);
            shown = want;
        }
    }
    last_rgb_ = frame.rgb;
    shown_valid_ = true;
    writer_.hide_cursor(out);
}

}  // namespace host
