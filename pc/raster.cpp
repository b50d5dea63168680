#include "pc/raster.h"

#include <algorithm>
#include <array>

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

void put(Frame& f, int x, int y, Rgb8 c) {
    uint8_t* p = &f.rgb[(static_cast<size_t>(y) * f.width + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void render_text(const Vga& vga, uint64_t frame_number, bool blink, Frame& f) {
    const int columns = vga.crtc[1] + 1;
    const int char_height = (vga.crtc[9] & 0x1F) + 1;
    const int rows = 400 / char_height;
    TextLook look;
    look.cell_width = (vga.seq[1] & 0x01) ? 8 : 9;
    // The sixteen text colours through the palette registers (and the colour
    // select register's top bits) into the DAC.
    for (int i = 0; i < 16; ++i) {
        const Rgb8 c = dac_rgb(
            vga, static_cast<uint8_t>((vga.attr[i] & 0x3F) | ((vga.attr[0x14] & 0x0C) << 4)));
        look.colours[i] = {c.r, c.g, c.b};
    }
    const uint8_t mode_control = vga.attr[0x10];
    look.blink_enabled = blink && (mode_control & 0x08) != 0;
    look.line_graphics = (mode_control & 0x04) != 0;
    look.blink_on = (frame_number / 16) % 2 == 0;  // attribute blink: 16 frames on, 16 off
    const uint16_t start = static_cast<uint16_t>((vga.crtc[0x0C] << 8) | vga.crtc[0x0D]);
    const int cursor_at = ((vga.crtc[0x0E] << 8) | vga.crtc[0x0F]) - start;
    const bool cursor_on = (frame_number / 8) % 2 == 0;  // cursor: 8 frames on, 8 off
    if ((vga.crtc[0x0A] & 0x20) == 0 && cursor_on) {
        look.cursor_cell = cursor_at;
        look.cursor_first = vga.crtc[0x0A] & 0x1F;
        look.cursor_last = vga.crtc[0x0B] & 0x1F;
    }
    // Font block A of the character map select register, out of plane 2.
    const int block = ((vga.seq[3] >> 5) & 1) << 2 | ((vga.seq[3] >> 2) & 3);
    const uint32_t font_base = static_cast<uint32_t>((block & 3) * 16384 + (block >> 2) * 8192);
    std::array<uint8_t, 8192> font{};
    for (uint32_t i = 0; i < font.size(); ++i) font[i] = vga.plane(2, font_base + i);
    std::vector<uint8_t> cells(static_cast<size_t>(columns) * rows * 2);
    for (size_t i = 0; i < cells.size() / 2; ++i) {
        const uint32_t offset = static_cast<uint32_t>((start + i) * 2);
        cells[i * 2] = vga.plane(0, offset);
        cells[i * 2 + 1] = vga.plane(1, offset + 1);
    }
    render_cells(cells.data(), columns, rows, font.data(), 32, char_height, look, f);
}

void render_mode13(const Vga& vga, Frame& f) {
    f.width = kGraphicsWidth;
    f.height = kGraphicsHeight;
    f.rgb.resize(static_cast<size_t>(f.width) * f.height * 3);
    std::array<Rgb8, 256> colour{};
    for (int i = 0; i < 256; ++i) colour[i] = dac_rgb(vga, static_cast<uint8_t>(i));
    const uint32_t start = static_cast<uint32_t>((vga.crtc[0x0C] << 8) | vga.crtc[0x0D]) * 4;
    for (int y = 0; y < kGraphicsHeight; ++y) {
        for (int x = 0; x < kGraphicsWidth; ++x) {
            const uint32_t o = (start + static_cast<uint32_t>(y * kGraphicsWidth + x)) & 0xFFFF;
            put(f, x, y, colour[vga.plane(static_cast<int>(o & 3), o)]);
        }
    }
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
// Draws the cells through put(pixel index, colour number): the one walk over
// glyphs, blink, cursor and the ninth column that both outputs share.
template <typename Put>
void draw_cells(const uint8_t* cells, int columns, int rows, const uint8_t* font, int glyph_stride,
                int char_height, const TextLook& look, int width, Put&& put) {
    const int cell_width = look.cell_width;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int cell = row * columns + column;
            const uint8_t ch = cells[cell * 2];
            const uint8_t a = cells[cell * 2 + 1];
            const uint8_t fg = a & 0x0F;
            const uint8_t bg = look.blink_enabled ? (a >> 4) & 0x07 : a >> 4;
            const bool hidden = look.blink_enabled && (a & 0x80) && !look.blink_on;
            const bool ninth_repeats = look.line_graphics && ch >= 0xC0 && ch <= 0xDF;
            for (int line = 0; line < char_height; ++line) {
                uint8_t bits = font[ch * glyph_stride + line];
                if (hidden) bits = 0;
                if (cell == look.cursor_cell && line >= look.cursor_first &&
                    line <= look.cursor_last)
                    bits = 0xFF;
                size_t p =
                    static_cast<size_t>(row * char_height + line) * width + column * cell_width;
                for (int dot = 0; dot < 8; ++dot, ++p) put(p, (bits & (0x80 >> dot)) ? fg : bg);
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
    draw_cells(cells, columns, rows, font, glyph_stride, char_height, look, f.width,
               [&](size_t p, uint8_t c) { out[p] = c; });
}

void render_frame(const Vga& vga, uint64_t frame_number, Frame& out, bool blink) {
    if (vga.graphics_mode()) {
        render_mode13(vga, out);
    } else {
        render_text(vga, frame_number, blink, out);
    }
    if (vga.screen_off()) std::fill(out.rgb.begin(), out.rgb.end(), 0);
}

}  // namespace pc
