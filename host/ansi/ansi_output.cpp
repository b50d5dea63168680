#include "host/ansi/ansi_output.h"

#include <climits>

#include "media/cp437.h"

namespace host::ansi {
namespace {

// The PC's colour bits (1 blue, 2 green, 4 red) as ANSI's (1 red, 2 green, 4 blue).
int ansi_colour(int pc) {
    return (pc & 1) << 2 | (pc & 2) | (pc & 4) >> 2;
}

// The sixteen text colours as a VGA shows them by default.
constexpr uint8_t kVga16[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

int distance(const uint8_t a[3], const uint8_t b[3]) {
    const int dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return dr * dr * 3 + dg * dg * 4 + db * db * 2;
}

// The nearest of the first count colours, and how far it is.
int nearest(const uint8_t c[3], int count, int& error) {
    int best = 0;
    error = INT_MAX;
    for (int i = 0; i < count; ++i) {
        const int d = distance(c, kVga16[i]);
        if (d < error) error = d, best = i;
    }
    return best;
}

constexpr uint8_t kUpperHalf = 0xDF, kLowerHalf = 0xDC, kFullBlock = 0xDB;

}  // namespace

void append_move(std::string& out, int column, int row) {
    out += "\x1b[";
    out += std::to_string(row + 1);
    out += ';';
    out += std::to_string(column + 1);
    out += 'H';
}

std::string attribute_sgr(uint8_t attr, bool vga_blinks, bool ice) {
    const bool bit7 = (attr & 0x80) != 0;
    // Blink where the VGA blinks, or with iCE colours where it shows a bright background.
    const bool blink = bit7 && (vga_blinks != ice);
    std::string s = "\x1b[0";
    if (attr & 0x08) s += ";1";
    if (blink) s += ";5";
    s += ";3";
    s += static_cast<char>('0' + ansi_colour(attr & 7));
    s += ";4";
    s += static_cast<char>('0' + ansi_colour(attr >> 4 & 7));
    s += 'm';
    return s;
}

std::string glyph(uint8_t code, bool utf8) {
    if (code == 0) return " ";
    if (utf8) return media::cp437_utf8(code);
    switch (code) {
        case 0x07:
            return "\xF9";  // bullet
        case 0x08:
        case 0x0A:
            return "\xDB";  // inverse bullet and circle: a block
        case 0x09:
        case 0x0B:
            return "o";
        case 0x0C:
            return "+";
        case 0x0D:
            return "\x0E";  // note: the double note
        case 0x1B:
            return "<";
        default:
            return std::string(1, static_cast<char>(code));
    }
}

void TextEncoder::invalidate() {
    valid_ = false;
    cursor_column_ = cursor_row_ = -2;  // the cursor is sent again too
}

void TextEncoder::hold_row(int row, bool held) {
    if (held) {
        held_row_ = row;
    } else if (held_row_ >= 0) {
        // Its cells are sent anew: marked as never shown.
        const int page_row = held_row_ + view_.top;
        if (page_row >= 0 && page_row < pc::kTextRows)
            for (int x = 0; x < pc::kTextColumns; ++x)
                shown_[(page_row * pc::kTextColumns + x) * 2 + 1] ^= 0xFF;
        held_row_ = -1;
    }
}

void TextEncoder::encode(const uint8_t* page, bool vga_blinks, const pc::CursorState& cursor,
                         const View& view, std::string& out) {
    if (view != view_ || vga_blinks != vga_blinks_) valid_ = false;
    view_ = view;
    vga_blinks_ = vga_blinks;
    int at_column = -1, at_row = -1;  // where the caller's cursor is, when known
    int pen = -1;                     // the attribute last set here
    bool any = false;
    for (int r = 0; r < view.rows; ++r) {
        if (r == held_row_) continue;
        const int page_row = view.top + r;
        for (int c = 0; c < view.columns; ++c) {
            const int i = (page_row * pc::kTextColumns + view.left + c) * 2;
            const uint8_t ch = page[i], attr = page[i + 1];
            if (valid_ && shown_[i] == ch && shown_[i + 1] == attr) continue;
            shown_[i] = ch;
            shown_[i + 1] = attr;
            if (!any) {
                out += "\x1b[?25l";  // no cursor flickering over the cells drawn
                any = true;
            }
            if (at_column != c || at_row != r) append_move(out, c, r);
            if (pen != attr) out += attribute_sgr(attr, vga_blinks, caps_.ice);
            pen = attr;
            out += glyph(ch, caps_.utf8);
            at_column = c + 1;
            at_row = r;
            // The last column leaves the cursor where the terminal's wrap puts
            // it, and a control code's glyph where the terminal's way with it does.
            if (at_column >= view.columns || (!caps_.utf8 && (ch < 0x20 || ch == 0x7F)))
                at_column = -1;
        }
    }
    valid_ = true;
    const int cx = cursor.column - view.left, cy = cursor.row - view.top;
    const bool visible =
        cursor.visible() && cx >= 0 && cx < view.columns && cy >= 0 && cy < view.rows;
    if (any || visible != cursor_visible_ || cx != cursor_column_ || cy != cursor_row_) {
        if (visible) {
            append_move(out, cx, cy);
            out += "\x1b[?25h";
        } else if (!any) {
            out += "\x1b[?25l";
        }
        cursor_visible_ = visible;
        cursor_column_ = cx;
        cursor_row_ = cy;
    }
}

MosaicCell mosaic_cell(const uint8_t upper[3], const uint8_t lower[3], bool ice) {
    const int backgrounds = ice ? 16 : 8;
    int eu16 = 0, el16 = 0, eu8 = 0, el8 = 0;
    const int u16 = nearest(upper, 16, eu16), l16 = nearest(lower, 16, el16);
    const int u8 = nearest(upper, backgrounds, eu8), l8 = nearest(lower, backgrounds, el8);
    // Both halves in one colour, when that is as good.
    if (u16 == l16) {
        if (u16 < backgrounds) return MosaicCell{' ', static_cast<uint8_t>(u16 << 4 | u16)};
        return MosaicCell{kFullBlock, static_cast<uint8_t>(u16)};
    }
    // The upper half as the foreground over the lower as a background, or the
    // other way round; the one that comes nearer.
    const int upper_fg = eu16 + el8, lower_fg = el16 + eu8;
    auto attr = [](int fg, int bg) {
        return static_cast<uint8_t>((bg & 7) << 4 | (bg & 8) << 4 | fg);
    };
    if (upper_fg <= lower_fg) return MosaicCell{kUpperHalf, attr(u16, l8)};
    return MosaicCell{kLowerHalf, attr(l16, u8)};
}

void MosaicEncoder::encode(const pc::Frame& frame, const View& view, std::string& out) {
    if (view != view_) valid_ = false;
    view_ = view;
    if (frame.width <= 0 || frame.height <= 0) return;
    // Each cell covers (width / 80) x (height / 25) pixels: two halves, each
    // the average of its pixels.
    const int cw = frame.width / pc::kTextColumns, ch = frame.height / pc::kTextRows;
    const int hh = ch / 2;
    if (cw == 0 || hh == 0) return;
    int at_column = -1, at_row = -1, pen = -1;
    bool any = false;
    for (int r = 0; r < view.rows; ++r) {
        for (int c = 0; c < view.columns; ++c) {
            const int gx = view.left + c, gy = view.top + r;
            uint8_t halves[2][3];
            for (int h = 0; h < 2; ++h) {
                unsigned sum[3] = {0, 0, 0};
                for (int y = 0; y < hh; ++y) {
                    const uint8_t* p =
                        &frame.rgb[((gy * ch + h * hh + y) * frame.width + gx * cw) * 3];
                    for (int x = 0; x < cw; ++x)
                        for (int k = 0; k < 3; ++k) sum[k] += p[x * 3 + k];
                }
                for (int k = 0; k < 3; ++k)
                    halves[h][k] = static_cast<uint8_t>(sum[k] / static_cast<unsigned>(cw * hh));
            }
            const MosaicCell m = mosaic_cell(halves[0], halves[1], caps_.ice);
            const Cell cell{m.code, m.attr};
            Cell& shown = shown_[gy * pc::kTextColumns + gx];
            if (valid_ && shown == cell) continue;
            shown = cell;
            if (!any) {
                out += "\x1b[?25l";
                any = true;
            }
            if (at_column != c || at_row != r) append_move(out, c, r);
            if (pen != m.attr) out += attribute_sgr(m.attr, !caps_.ice, caps_.ice);
            pen = m.attr;
            out += glyph(m.code, caps_.utf8);
            at_column = c + 1 >= view.columns ? -1 : c + 1;
            at_row = r;
        }
    }
    valid_ = true;
}

}  // namespace host::ansi
