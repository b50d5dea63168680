#include "pc/raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "pc/video_modes.h"

namespace pc {
namespace {

struct Rgb8 {
    uint8_t r, g, b;
};

Rgb8 dac_rgb(const Vga& vga, uint8_t index) {
    const Rgb6 c = vga.dac[index];
    return Rgb8{dac_to_8bit(c.r), dac_to_8bit(c.g), dac_to_8bit(c.b)};
}

void read_text(const Vga& vga, uint64_t frame_number, bool blink, TextSource& s) {
    s.columns = vga.crtc[Vga::kCrtcHorizontalDisplayEnd] + 1;
    s.char_height = (vga.crtc[Vga::kCrtcMaxScanLine] & 0x1F) + 1;
    s.rows = 400 / s.char_height;
    TextLook& look = s.look;
    look = TextLook{};
    look.cell_width = (vga.seq[Vga::kSeqClocking] & Vga::kClocking8Dot) ? 8 : 9;
    // The sixteen text colours through the palette registers (and the colour
    // select register's top bits) into the DAC.
    for (int i = 0; i < 16; ++i) {
        const Rgb8 c =
            dac_rgb(vga, static_cast<uint8_t>((vga.attr[i] & 0x3F) |
                                              ((vga.attr[Vga::kAttrColourSelect] & 0x0C) << 4)));
        look.colours[i] = {c.r, c.g, c.b};
    }
    const uint8_t mode_control = vga.attr[Vga::kAttrModeControl];
    look.blink_enabled = blink && (mode_control & Vga::kModeControlBlink) != 0;
    look.line_graphics = (mode_control & Vga::kModeControlLineGraphics) != 0;
    look.blink_on = (frame_number / 16) % 2 == 0;  // attribute blink: 16 frames on, 16 off
    const uint16_t start =
        static_cast<uint16_t>((vga.crtc[Vga::kCrtcStartHigh] << 8) | vga.crtc[Vga::kCrtcStartLow]);
    const int cursor_at =
        ((vga.crtc[Vga::kCrtcCursorHigh] << 8) | vga.crtc[Vga::kCrtcCursorLow]) - start;
    const bool cursor_on = (frame_number / 8) % 2 == 0;  // cursor: 8 frames on, 8 off
    if ((vga.crtc[Vga::kCrtcCursorStart] & Vga::kCursorStartOff) == 0 && cursor_on) {
        look.cursor_cell = cursor_at;
        look.cursor_first = vga.crtc[Vga::kCrtcCursorStart] & 0x1F;
        look.cursor_last = vga.crtc[Vga::kCrtcCursorEnd] & 0x1F;
    }
    // Font block A of the character map select register, out of plane 2.
    const uint8_t map_select = vga.seq[Vga::kSeqCharMapSelect];
    const int block = ((map_select >> 5) & 1) << 2 | ((map_select >> 2) & 3);
    const uint32_t font_base = static_cast<uint32_t>((block & 3) * 16384 + (block >> 2) * 8192);
    for (uint32_t i = 0; i < s.font.size(); ++i) s.font[i] = vga.plane(2, font_base + i);
    s.cells.resize(static_cast<size_t>(s.columns) * s.rows * 2);
    for (size_t i = 0; i < s.cells.size() / 2; ++i) {
        const uint32_t offset = static_cast<uint32_t>((start + i) * 2);
        s.cells[i * 2] = vga.plane(0, offset);
        s.cells[i * 2 + 1] = vga.plane(1, offset + 1);
    }
}

void render_text(const Vga& vga, uint64_t frame_number, bool blink, Frame& f) {
    TextSource s;
    read_text(vga, frame_number, blink, s);
    render_cells(s.cells.data(), s.columns, s.rows, s.font.data(), 32, s.char_height, s.look, f);
}

// Mode 13h's colour numbers as the monitor scans them: chain-4 puts byte a
// of the window into plane a & 3 at offset a, the display start counts in
// groups of four.
void read_mode13(const Vga& vga, uint8_t* pixels) {
    const uint32_t start =
        static_cast<uint32_t>((vga.crtc[Vga::kCrtcStartHigh] << 8) | vga.crtc[Vga::kCrtcStartLow]) *
        4;
    vga.read_chain4(start, pixels, size_t{kGraphicsWidth} * kGraphicsHeight);
}

using Colours = std::array<std::array<uint8_t, 3>, 256>;

Colours dac_colours(const Vga& vga) {
    Colours colour{};
    for (int i = 0; i < 256; ++i) {
        const Rgb8 c = dac_rgb(vga, static_cast<uint8_t>(i));
        colour[i] = {c.r, c.g, c.b};
    }
    return colour;
}

// The colours as four bytes each (R, G, B, 0), for stores of four bytes.
using PackedColours = std::array<uint32_t, 256>;
PackedColours packed(const Colours& colour) {
    PackedColours out{};
    for (int i = 0; i < 256; ++i) std::memcpy(&out[i], colour[i].data(), 3);
    return out;
}

// Row y of a mode 13h picture from its colour numbers: four bytes a pixel,
// each store's fourth byte overwritten by the next pixel's, the last pixel
// only its three.
void draw_mode13_row(const uint8_t* pixels, const PackedColours& colour, int y, Frame& f) {
    const uint8_t* src = pixels + static_cast<size_t>(y) * kGraphicsWidth;
    uint8_t* out = &f.rgb[static_cast<size_t>(y) * kGraphicsWidth * 3];
    for (int x = 0; x < kGraphicsWidth - 1; ++x, out += 3) std::memcpy(out, &colour[src[x]], 4);
    std::memcpy(out, &colour[src[kGraphicsWidth - 1]], 3);
}

void render_mode13(const Vga& vga, Frame& f) {
    f.width = kGraphicsWidth;
    f.height = kGraphicsHeight;
    f.rgb.resize(static_cast<size_t>(f.width) * f.height * 3);
    std::vector<uint8_t> pixels(static_cast<size_t>(kGraphicsWidth) * kGraphicsHeight);
    read_mode13(vga, pixels.data());
    const PackedColours colour = packed(dac_colours(vga));
    for (int y = 0; y < kGraphicsHeight; ++y) draw_mode13_row(pixels.data(), colour, y, f);
}

}  // namespace

std::array<std::array<uint8_t, 3>, 16> standard_text_colours() {
    std::array<std::array<uint8_t, 3>, 16> out{};
    for (int i = 0; i < 16; ++i) {
        const Rgb6 c = ega_colour(kTextColourEga[i]);
        out[i] = {dac_to_8bit(c.r), dac_to_8bit(c.g), dac_to_8bit(c.b)};
    }
    return out;
}

namespace {
// The default way to draw a glyph row's eight dots: one put each.
struct DotByDot {
    template <typename Put>
    void operator()(Put& put, size_t p, uint8_t bits, uint8_t fg, uint8_t bg) const {
        for (int dot = 0; dot < 8; ++dot, ++p) put(p, (bits & (0x80 >> dot)) ? fg : bg);
    }
};

// Draws the cells through put(pixel index, colour number), and a glyph row's
// eight dots through eight(put, pixel index, bits, fg, bg): the one walk over
// glyphs, blink, cursor and the ninth column that both outputs share.
// Only cell rows first to last - 1 are drawn.
template <typename Put, typename Eight = DotByDot>
void draw_cells(const uint8_t* cells, int columns, int rows, const uint8_t* font, int glyph_stride,
                int char_height, const TextLook& look, int width, Put&& put, int first = 0,
                int last = -1, Eight eight = {}) {
    const int cell_width = look.cell_width;
    if (last < 0) last = rows;
    for (int row = first; row < last; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int cell = row * columns + column;
            const uint8_t ch = cells[cell * 2];
            const uint8_t a = cells[cell * 2 + 1];
            const uint8_t fg = a & 0x0F;
            const uint8_t bg = look.blink_enabled ? (a >> 4) & 0x07 : a >> 4;
            const bool hidden = look.blink_enabled && (a & 0x80) && !look.blink_on;
            const bool ninth_repeats = look.line_graphics && repeats_eighth_dot(ch);
            for (int line = 0; line < char_height; ++line) {
                uint8_t bits = font[ch * glyph_stride + line];
                if (hidden) bits = 0;
                if (cell == look.cursor_cell && line >= look.cursor_first &&
                    line <= look.cursor_last)
                    bits = 0xFF;
                size_t p =
                    static_cast<size_t>(row * char_height + line) * width + column * cell_width;
                eight(put, p, bits, fg, bg);
                p += 8;
                if (cell_width == 9) put(p, ninth_repeats && (bits & 1) ? fg : bg);
            }
        }
    }
}
}  // namespace

void render_cells(const uint8_t* cells, int columns, int rows, const uint8_t* font,
                  int glyph_stride, int char_height, const TextLook& look, Frame& f) {
    f.width = columns * look.cell_width;
    f.height = rows * char_height;
    f.rgb.resize(static_cast<size_t>(f.width) * f.height * 3);
    uint8_t* out = f.rgb.data();
    draw_cells(cells, columns, rows, font, glyph_stride, char_height, look, f.width,
               [&](size_t p, uint8_t c) {
                   const auto& rgb = look.colours[c];
                   out[p * 3] = rgb[0];
                   out[p * 3 + 1] = rgb[1];
                   out[p * 3 + 2] = rgb[2];
               });
}

void render_cell_colours(const uint8_t* cells, int columns, int rows, const uint8_t* font,
                         int glyph_stride, int char_height, const TextLook& look, IndexedFrame& f) {
    f.width = columns * look.cell_width;
    f.height = rows * char_height;
    f.pixels.resize(static_cast<size_t>(f.width) * f.height);
    uint8_t* out = f.pixels.data();
    // A byte a dot: the eight dots of a glyph row as one 64-bit store, each
    // dot's byte chosen from fg and bg by a mask spread from the row's bits.
    static const std::array<uint64_t, 256> kSpread = [] {
        std::array<uint64_t, 256> t{};
        for (int bits = 0; bits < 256; ++bits)
            for (int dot = 0; dot < 8; ++dot)
                if (bits & (0x80 >> dot)) t[bits] |= uint64_t{0xFF} << (8 * dot);
        return t;
    }();
    const auto put = [&](size_t p, uint8_t c) { out[p] = c; };
    const auto eight = [&](const auto&, size_t p, uint8_t bits, uint8_t fg, uint8_t bg) {
        const uint64_t mask = kSpread[bits];
        const uint64_t dots =
            (mask & (fg * 0x0101010101010101ull)) | (~mask & (bg * 0x0101010101010101ull));
        static_assert(std::endian::native == std::endian::little, "dot 0 is the low byte");
        std::memcpy(out + p, &dots, 8);
    };
    draw_cells(cells, columns, rows, font, glyph_stride, char_height, look, f.width, put, 0, -1,
               eight);
}

void render_frame(const Vga& vga, uint64_t frame_number, Frame& out, bool blink) {
    if (vga.graphics_mode()) {
        render_mode13(vga, out);
    } else {
        render_text(vga, frame_number, blink, out);
    }
    if (vga.screen_off()) std::fill(out.rgb.begin(), out.rgb.end(), 0);
}

bool FrameRaster::changed() const {
    return std::find(changed_.begin(), changed_.end(), 1) != changed_.end();
}

void FrameRaster::render(const Vga& vga, uint64_t frame_number, bool blink) {
    const bool graphics = vga.graphics_mode(), screen_off = vga.screen_off();
    // A change of mode or blanking draws everything again.
    if (graphics != graphics_ || screen_off != screen_off_) drawn_ = false;
    graphics_ = graphics;
    screen_off_ = screen_off;
    if (graphics) {
        render_mode13(vga);
    } else {
        render_text(vga, frame_number, blink);
    }
    drawn_ = true;
}

void FrameRaster::render_mode13(const Vga& vga) {
    const int w = kGraphicsWidth, h = kGraphicsHeight;
    next_pixels_.resize(static_cast<size_t>(w) * h);
    read_mode13(vga, next_pixels_.data());
    const Colours colours = dac_colours(vga);
    picture_.width = w;
    picture_.height = h;
    picture_.rgb.resize(static_cast<size_t>(w) * h * 3);
    // renumbered_: the rows whose colour numbers changed; changed_ adds the
    // rows a new colour shows in.
    renumbered_.assign(static_cast<size_t>(h), drawn_ ? 0 : 1);
    if (drawn_ && !screen_off_) {
        for (int y = 0; y < h; ++y)
            renumbered_[y] =
                std::memcmp(&next_pixels_[size_t(y) * w], &pixels_[size_t(y) * w], size_t(w)) != 0;
    }
    changed_ = renumbered_;
    if (drawn_ && !screen_off_) {
        if (colours != colours_) {
            // The rows showing a colour that changed (a palette cycle, a fade),
            // from the colours each row was last drawn with.
            ColourSet recoloured{};
            for (int i = 0; i < 256; ++i)
                if (colours[i] != colours_[i]) recoloured[i / 64] |= uint64_t{1} << (i % 64);
            for (int y = 0; y < h; ++y) {
                const ColourSet& used = row_colours_[y];
                for (int k = 0; k < 4; ++k) changed_[y] |= (used[k] & recoloured[k]) != 0;
            }
        }
    }
    std::swap(pixels_, next_pixels_);
    colours_ = colours;
    row_colours_.resize(static_cast<size_t>(h));
    const PackedColours colour = packed(colours_);
    for (int y = 0; y < h; ++y) {
        if (!changed_[y]) continue;
        if (screen_off_) {
            std::fill_n(&picture_.rgb[size_t(y) * w * 3], size_t(w) * 3, uint8_t{0});
        } else {
            draw_mode13_row(pixels_.data(), colour, y, picture_);
        }
        if (!renumbered_[y]) continue;  // recoloured only: its colour numbers are as they were
        ColourSet& used = row_colours_[y];
        used = {};
        for (const uint8_t* p = &pixels_[size_t(y) * w]; p != &pixels_[size_t(y + 1) * w]; ++p)
            used[*p / 64] |= uint64_t{1} << (*p % 64);
    }
}

void FrameRaster::mark_cell_row(int row) {
    if (row < 0 || row >= text_.rows) return;
    std::fill_n(changed_.begin() + row * text_.char_height, text_.char_height, uint8_t{1});
}

void FrameRaster::render_text(const Vga& vga, uint64_t frame_number, bool blink) {
    read_text(vga, frame_number, blink, next_text_);
    const TextSource& was = text_;
    const TextSource& now = next_text_;
    const TextLook &a = was.look, &b = now.look;
    // What every cell depends on; a change there draws everything again.
    if (now.columns != was.columns || now.rows != was.rows || now.char_height != was.char_height ||
        a.colours != b.colours || a.blink_enabled != b.blink_enabled ||
        a.line_graphics != b.line_graphics || a.cell_width != b.cell_width || now.font != was.font)
        drawn_ = false;
    const int w = now.columns * b.cell_width, h = now.rows * now.char_height;
    picture_.width = w;
    picture_.height = h;
    picture_.rgb.resize(static_cast<size_t>(w) * h * 3);
    changed_.assign(static_cast<size_t>(h), drawn_ ? 0 : 1);
    std::swap(text_, next_text_);
    if (!drawn_ || screen_off_) {
        if (!drawn_ && screen_off_) std::fill(picture_.rgb.begin(), picture_.rgb.end(), 0);
        if (!drawn_ && !screen_off_)
            render_cells(text_.cells.data(), text_.columns, text_.rows, text_.font.data(), 32,
                         text_.char_height, text_.look, picture_);
        return;
    }
    // text_ is what is drawn now, next_text_ what was drawn before.
    const TextSource& before = next_text_;
    const size_t row_bytes = size_t(text_.columns) * 2;
    const bool blink_flipped =
        text_.look.blink_enabled && text_.look.blink_on != before.look.blink_on;
    for (int row = 0; row < text_.rows; ++row) {
        const uint8_t* cells = &text_.cells[row * row_bytes];
        bool dirty = std::memcmp(cells, &before.cells[row * row_bytes], row_bytes) != 0;
        for (size_t i = 1; blink_flipped && !dirty && i < row_bytes; i += 2)
            dirty = (cells[i] & 0x80) != 0;
        if (dirty) mark_cell_row(row);
    }
    const TextLook &c = before.look, &d = text_.look;
    if (c.cursor_cell != d.cursor_cell || c.cursor_first != d.cursor_first ||
        c.cursor_last != d.cursor_last) {
        // Cells past the screen's end (a cursor off it) are on no row.
        if (c.cursor_cell >= 0) mark_cell_row(c.cursor_cell / text_.columns);
        if (d.cursor_cell >= 0) mark_cell_row(d.cursor_cell / text_.columns);
    }
    uint8_t* out = picture_.rgb.data();
    for (int row = 0; row < text_.rows; ++row) {
        if (!changed_[size_t(row) * text_.char_height]) continue;
        draw_cells(
            text_.cells.data(), text_.columns, text_.rows, text_.font.data(), 32, text_.char_height,
            d, w,
            [&](size_t p, uint8_t colour) {
                const auto& rgb = d.colours[colour];
                out[p * 3] = rgb[0];
                out[p * 3 + 1] = rgb[1];
                out[p * 3 + 2] = rgb[2];
            },
            row, row + 1);
    }
}

}  // namespace pc
