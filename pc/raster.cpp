#include "pc/raster.h"

#include <algorithm>
#include <array>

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

void render_text(const Vga& vga, uint64_t frame_number, Frame& f) {
    const int cell_width = (vga.seq[1] & 0x01) ? 8 : 9;
    const int columns = vga.crtc[1] + 1;
    const int char_height = (vga.crtc[9] & 0x1F) + 1;
    const int rows = 400 / char_height;
    f.width = columns * cell_width;
    f.height = rows * char_height;
    f.rgb.assign(static_cast<size_t>(f.width) * f.height * 3, 0);

    // The sixteen text colours through the palette registers (and the colour
    // select register's top bits) into the DAC.
    std::array<Rgb8, 16> colour{};
    for (int i = 0; i < 16; ++i)
        colour[i] = dac_rgb(vga, static_cast<uint8_t>((vga.attr[i] & 0x3F) | ((vga.attr[0x14] & 0x0C) << 4)));

    const uint8_t mode_control = vga.attr[0x10];
    const bool blink_enabled = (mode_control & 0x08) != 0;
    const bool line_graphics = (mode_control & 0x04) != 0;
    const bool blink_on = (frame_number / 16) % 2 == 0;   // attribute blink: 16 frames on, 16 off
    const bool cursor_on = (frame_number / 8) % 2 == 0;   // cursor: 8 on, 8 off
    const uint16_t start = static_cast<uint16_t>((vga.crtc[0x0C] << 8) | vga.crtc[0x0D]);
    const uint16_t cursor_at = static_cast<uint16_t>((vga.crtc[0x0E] << 8) | vga.crtc[0x0F]);
    const bool cursor_shown = (vga.crtc[0x0A] & 0x20) == 0 && cursor_on;
    const int cursor_first = vga.crtc[0x0A] & 0x1F;
    const int cursor_last = vga.crtc[0x0B] & 0x1F;
    // Font block A of the character map select register.
    const int block = ((vga.seq[3] >> 5) & 1) << 2 | ((vga.seq[3] >> 2) & 3);
    const uint32_t font_base = static_cast<uint32_t>((block & 3) * 16384 + (block >> 2) * 8192);

    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const uint16_t cell = static_cast<uint16_t>(start + row * columns + column);
            const uint32_t offset = static_cast<uint32_t>(cell) * 2;
            const uint8_t ch = vga.plane(0, offset);
            const uint8_t a = vga.plane(1, offset + 1);
            const Rgb8 fg = colour[a & 0x0F];
            const Rgb8 bg = colour[blink_enabled ? (a >> 4) & 0x07 : a >> 4];
            const bool hidden = blink_enabled && (a & 0x80) && !blink_on;
            const bool ninth_repeats = line_graphics && ch >= 0xC0 && ch <= 0xDF;
            for (int line = 0; line < char_height; ++line) {
                uint8_t bits = vga.plane(2, font_base + ch * 32u + static_cast<uint32_t>(line));
                if (hidden) bits = 0;
                if (cell == cursor_at && cursor_shown && line >= cursor_first && line <= cursor_last) bits = 0xFF;
                uint8_t* p = &f.rgb[(static_cast<size_t>(row * char_height + line) * f.width + column * cell_width) * 3];
                for (int dot = 0; dot < 8; ++dot, p += 3) {
                    const Rgb8& c = (bits & (0x80 >> dot)) ? fg : bg;
                    p[0] = c.r;
                    p[1] = c.g;
                    p[2] = c.b;
                }
                if (cell_width == 9) {
                    const Rgb8& c = ninth_repeats && (bits & 1) ? fg : bg;
                    p[0] = c.r;
                    p[1] = c.g;
                    p[2] = c.b;
                }
            }
        }
    }
}

void render_mode13(const Vga& vga, Frame& f) {
    f.width = 320;
    f.height = 200;
    f.rgb.resize(static_cast<size_t>(f.width) * f.height * 3);
    std::array<Rgb8, 256> colour{};
    for (int i = 0; i < 256; ++i) colour[i] = dac_rgb(vga, static_cast<uint8_t>(i));
    const uint32_t start = static_cast<uint32_t>((vga.crtc[0x0C] << 8) | vga.crtc[0x0D]) * 4;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const uint32_t o = (start + static_cast<uint32_t>(y * 320 + x)) & 0xFFFF;
            put(f, x, y, colour[vga.plane(static_cast<int>(o & 3), o)]);
        }
    }
}

}  // namespace

void render_frame(const Vga& vga, uint64_t frame_number, Frame& out) {
    if (vga.graphics_mode()) {
        render_mode13(vga, out);
    } else {
        render_text(vga, frame_number, out);
    }
    if (vga.screen_off()) std::fill(out.rgb.begin(), out.rgb.end(), 0);
}

}  // namespace pc
