// The raster that draws only what changed: after every step of a run of
// changes (pixels, colours, the display start, the font, the cursor, the
// blink phase, blanking, mode switches) its picture is render_frame's, the
// rows it says it drew cover every row that differs from the picture before,
// and the pixels it says may have changed cover every pixel that does, in
// those rows only, and, but for a picture drawn anew, no more than the
// pixels of what changed: in mode 13h a pixel whose colour or colour number
// changed, in text a cell whose character, attribute or pixels changed.
#include <gtest/gtest.h>

#include <functional>

#include "pc/pc.h"
#include "pc/raster.h"

namespace {

void set_mode(pc::Pc& m, uint8_t mode) {
    pc::Regs r = pc::regs_ah(0x00, mode);
    m.interrupt(0x10, r);
}

// The changes of a run act on one machine in turn, so a step starts from what the earlier ones
// left behind. The frame number and blink flag go to both renderers unchanged.
struct Step {
    const char* what;
    std::function<void(pc::Pc&)> change;
    uint64_t frame = 0;
    bool blink = true;
    bool draws = true;  // false: nothing on show changed, so no row is drawn
};

// What a pixel shows, beside its colour: its colour number (mode 13h), or
// its cell's character and attribute (text).
std::vector<uint16_t> sources(const pc::Vga& vga, const pc::Frame& f) {
    std::vector<uint16_t> out(size_t(f.width) * f.height);
    if (vga.graphics_mode()) {
        // CRTC registers 0Ch and 0Dh hold the high and low byte of the display start, which mode
        // 13h counts in units of four pixels. A low byte of 80 alone gives 320, so the picture
        // starts one row further down in memory.
        const uint32_t start = uint32_t(vga.crtc[0x0C] << 8 | vga.crtc[0x0D]) * 4;
        std::vector<uint8_t> numbers(out.size());
        vga.read_chain4(start, numbers.data(), numbers.size());
        std::copy(numbers.begin(), numbers.end(), out.begin());
        return out;
    }
    // Register 01h holds the number of columns less one, so 79 means 80 columns, and a 720-pixel
    // picture has 9-dot cells.
    const int cell_width = f.width / (vga.crtc[0x01] + 1);
    // The low five bits hold the character's last scan line, so 13 means 14 lines; the bits above
    // them have other uses and must be masked off.
    const int char_height = (vga.crtc[0x09] & 0x1F) + 1;
    const uint32_t start = uint32_t(vga.crtc[0x0C] << 8 | vga.crtc[0x0D]);
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            // The division comes before the multiplication, which rounds down to a whole text row.
            // With 80 columns of 9x16 cells, pixel (100, 35) is in row 2, column 11, which is cell
            // 171 from the start.
            const uint32_t cell =
                start + uint32_t(y / char_height * (vga.crtc[0x01] + 1) + x / cell_width);
            // Characters lie at even offsets in plane 0 and attributes at the odd offsets after
            // them in plane 1. Packing both into one number lets a single comparison notice a
            // change of either.
            out[size_t(y) * f.width + x] =
                uint16_t(vga.plane(0, cell * 2) | vga.plane(1, cell * 2 + 1) << 8);
        }
    }
    return out;
}

// Runs the steps against one machine and one raster, so the raster has to carry its state
// correctly from step to step, while render_frame fills a fresh Frame each time. A failed ASSERT
// leaves the function and ends the run; a failed EXPECT lets later steps go on.
void expect_same_as_render_frame(const std::vector<Step>& steps) {
    pc::Pc m;
    pc::FrameRaster raster;
    pc::Frame before;
    std::vector<uint16_t> sources_before;
    for (const Step& s : steps) {
        s.change(m);
        raster.render(m.vga, s.frame, s.blink);
        pc::Frame want;
        pc::render_frame(m.vga, s.frame, want, s.blink);
        const pc::Frame& got = raster.picture();
        ASSERT_EQ(got.width, want.width) << s.what;
        ASSERT_EQ(got.height, want.height) << s.what;
        ASSERT_EQ(got.rgb, want.rgb) << s.what;
        ASSERT_EQ(raster.changed_rows().size(), size_t(want.height)) << s.what;
        // Only the false case is checked: a step that leaves draws at true may still turn out to
        // draw nothing.
        if (!s.draws) {
            EXPECT_FALSE(raster.changed()) << s.what;
        }
        // One bit per pixel in 64-bit words, rounded up for each row: 320 pixels take 5 words, 720
        // take 12.
        const int words = raster.pixel_words();
        ASSERT_EQ(words, (want.width + 63) / 64) << s.what;
        ASSERT_EQ(raster.changed_pixels().size(), size_t(want.height) * words) << s.what;
        // The lowest bit of a word is its leftmost pixel, so x = 100 is bit 36 of the row's second
        // word.
        const auto marked = [&](int x, int y) {
            return (raster.changed_pixels()[size_t(y) * words + x / 64] >> (x % 64) & 1) != 0;
        };
        bool any_marked = false, all_marked = true;
        for (int y = 0; y < want.height; ++y) {
            // Goes on to the end of the last word, so that padding bits are checked too: a row of
            // 720 pixels has 48 of them, and they must be clear.
            for (int x = 0; x < words * 64; ++x) {
                if (!marked(x, y)) {
                    // An unmarked padding bit leaves all_marked alone; one unmarked pixel inside
                    // the picture makes it false for good.
                    all_marked = all_marked && x >= want.width;
                    continue;
                }
                any_marked = true;
                ASSERT_LT(x, want.width) << s.what << ": a bit past the row, row " << y;
                ASSERT_TRUE(raster.changed_rows()[y]) << s.what << ": a pixel of row " << y;
            }
        }
        if (!s.draws) {
            EXPECT_FALSE(any_marked) << s.what;
        }
        const std::vector<uint16_t> sources_now = sources(m.vga, want);
        // Pictures of different sizes can't be compared pixel by pixel. The first step has no
        // sources before it, so it skips this part as well, as does any step that changes the
        // size.
        if (before.width == want.width && before.height == want.height &&
            sources_before.size() == sources_now.size()) {
            const size_t row = size_t(want.width) * 3;
            // The cells (text) whose bytes or pixels changed.
            const int cell_width = m.vga.graphics_mode() ? 1 : want.width / (m.vga.crtc[0x01] + 1);
            // In graphics a cell is a single pixel, which lets the same code below check both
            // modes.
            const int cell_height = m.vga.graphics_mode() ? 1 : (m.vga.crtc[0x09] & 0x1F) + 1;
            const int columns = want.width / cell_width;
            // The extra row of cells takes the lines left over when the height is no multiple of
            // the cell height: 400 lines of 14 would make 28 full rows and 8 lines more.
            std::vector<uint8_t> cell_changed(size_t(columns) * (want.height / cell_height + 1));
            const auto pixel_changed = [&](int x, int y) {
                const size_t i = size_t(y) * want.width + x;
                return !std::equal(&want.rgb[i * 3], &want.rgb[i * 3 + 3], &before.rgb[i * 3]);
            };
            for (int y = 0; y < want.height; ++y) {
                const bool differs =
                    !std::equal(&want.rgb[y * row], &want.rgb[(y + 1) * row], &before.rgb[y * row]);
                if (differs) {
                    EXPECT_TRUE(raster.changed_rows()[y]) << s.what << ", row " << y;
                }
                for (int x = 0; x < want.width; ++x) {
                    const size_t i = size_t(y) * want.width + x;
                    // This must come before the continue below, since a pixel can get a new number
                    // or character and keep its colour. Such a pixel may be marked but needn't be.
                    if (pixel_changed(x, y) || sources_now[i] != sources_before[i])
                        cell_changed[size_t(y / cell_height) * columns + x / cell_width] = 1;
                    if (!pixel_changed(x, y)) continue;
                    ASSERT_TRUE(marked(x, y)) << s.what << ": pixel " << x << "," << y;
                }
            }
            // A picture drawn anew (a new mode, blanking, font, colours of
            // the text) marks every pixel.
            for (int y = 0; y < want.height && !all_marked; ++y) {
                // This needs a pass of its own: a mark on a cell's top line may be justified only
                // by a pixel that changed on its bottom line, which the loop above reaches later.
                for (int x = 0; x < want.width; ++x) {
                    if (!marked(x, y)) continue;
                    ASSERT_TRUE(cell_changed[size_t(y / cell_height) * columns + x / cell_width])
                        << s.what << ": pixel " << x << "," << y << " marked, its "
                        << (m.vga.graphics_mode() ? "colour and number" : "cell") << " as before";
                }
            }
        }
        // Kept even when the comparison was skipped, so that the step after a mode switch has a
        // picture of the new size to be compared with.
        before = want;
        sources_before = sources_now;
    }
}

// The DAC takes the index once, then red, green and blue through the same data port in that order.
// Components have six bits, so 63 is the brightest.
void set_dac(pc::Pc& m, uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    m.out(0x3C8, index);
    for (uint8_t v : {r, g, b}) m.out(0x3C9, v);
}

// The position is one in video memory, counted from offset 0. It matches the place on screen only
// while the display start is 0.
void put_pixel(pc::Pc& m, int x, int y, uint8_t colour) {
    m.mem.write8(pc::FarPtr(0xA000, static_cast<uint16_t>(y * 320 + x)), colour);
}

void put_cell(pc::Pc& m, int column, int row, uint8_t ch, uint8_t attr) {
    m.mem.write16(pc::FarPtr(0xB800, static_cast<uint16_t>((row * 80 + column) * 2)),
                  static_cast<uint16_t>(attr << 8 | ch));
}

void crtc(pc::Pc& m, uint8_t index, uint8_t value) {
    m.out(0x3D4, index);
    m.out(0x3D5, value);
}

// Bit 5 of sequencer register 1 turns the screen off. The register is read first because its other
// bits, such as the one choosing 8-dot or 9-dot cells, must survive.
void blank(pc::Pc& m, bool off) {
    m.out(0x3C4, 1);
    const uint8_t clocking = m.in(0x3C5);
    m.out(0x3C5, off ? clocking | 0x20 : clocking & 0xDF);
}

TEST(FrameRaster, Mode13hIsRenderFramesPictureAfterEveryChange) {
    auto nothing = [](pc::Pc&) {};
    expect_same_as_render_frame({
        {"mode 13h", [](pc::Pc& m) { set_mode(m, 0x13); }},
        {"a picture",
         [](pc::Pc& m) {
             for (int y = 0; y < 200; ++y)
                 for (int x = 0; x < 320; x += 3) put_pixel(m, x, y, uint8_t(x + y));
         }},
        {"nothing", nothing, 0, true, false},
        {"one pixel", [](pc::Pc& m) { put_pixel(m, 17, 150, 200); }},
        {"a band of rows",
         [](pc::Pc& m) {
             for (int y = 20; y < 36; ++y)
                 for (int x = 0; x < 320; ++x) put_pixel(m, x, y, uint8_t(x));
         }},
        {"a colour", [](pc::Pc& m) { set_dac(m, 95, 63, 10, 0); }},
        {"the same colour again", [](pc::Pc& m) { set_dac(m, 95, 63, 10, 0); }, 0, true, false},
        {"a row's first pixel of colour 250", [](pc::Pc& m) { put_pixel(m, 1, 0, 250); }},
        {"colour 250", [](pc::Pc& m) { set_dac(m, 250, 5, 6, 7); }},
        {"a colour no pixel shows... yet", [](pc::Pc& m) { set_dac(m, 4, 1, 2, 3); }},
        {"five colours apart, more than the runs followed at once",
         [](pc::Pc& m) {
             // No two of these numbers are neighbours, so they make five separate runs of changed
             // colours.
             for (uint8_t c : {3, 40, 77, 130, 201}) set_dac(m, c, 33, 1, 60);
         }},
        {"a run of colours and two more",
         [](pc::Pc& m) {
             // Numbers 100 to 139 form one long run; 0 and 255 below add the two ends of the
             // colour table.
             for (int c = 100; c < 140; ++c) set_dac(m, uint8_t(c), uint8_t(c / 4), 9, 9);
             set_dac(m, 0, 1, 1, 1);
             set_dac(m, 255, 2, 2, 2);
         }},
        {"a pixel renumbered to the same colour",
         [](pc::Pc& m) {
             // With 7 and 8 the same colour, the next step can change the pixel's number while the
             // picture stays identical.
             set_dac(m, 7, 20, 20, 20);
             set_dac(m, 8, 20, 20, 20);
             put_pixel(m, 300, 199, 7);
         }},
        {"... and to the other number of it", [](pc::Pc& m) { put_pixel(m, 300, 199, 8); }},
        {"the display start", [](pc::Pc& m) { crtc(m, 0x0D, 80); }},
        {"a display start that wraps at 64 KiB", [](pc::Pc& m) { crtc(m, 0x0C, 0x3F); }},
        {"blanked", [](pc::Pc& m) { blank(m, true); }},
        {"a change while blanked", [](pc::Pc& m) { put_pixel(m, 5, 5, 9); }, 0, true, false},
        {"shown again", [](pc::Pc& m) { blank(m, false); }},
        {"text", [](pc::Pc& m) { set_mode(m, 0x03); }},
        {"graphics again", [](pc::Pc& m) { set_mode(m, 0x13); }},
    });
}

TEST(FrameRaster, TextIsRenderFramesPictureAfterEveryChange) {
    auto nothing = [](pc::Pc&) {};
    // Splits the cell number over CRTC registers 0Eh (high) and 0Fh (low): cell 410 is written as
    // 01h and 9Ah. Cell 3000, used further down, lies past the 2000 cells of an 80x25 screen.
    auto cursor_at = [](int cell) {
        return [cell](pc::Pc& m) {
            crtc(m, 0x0E, uint8_t(cell >> 8));
            crtc(m, 0x0F, uint8_t(cell));
        };
    };
    expect_same_as_render_frame({
        {"mode 3", [](pc::Pc& m) { set_mode(m, 0x03); }},
        {"cells",
         [](pc::Pc& m) {
             // Only even rows are filled, so the cells put in rows 7 and 9 by the next step stand
             // among untouched ones.
             for (int row = 0; row < 25; row += 2)
                 for (int c = 0; c < 80; ++c) put_cell(m, c, row, uint8_t('A' + c % 26), 0x1E);
         }},
        {"a blinking cell and a line-drawing one",
         [](pc::Pc& m) {
             // Bit 7 of attribute 9Fh makes the cell blink, which the later steps that change only
             // the frame number rely on.
             put_cell(m, 3, 7, 'B', 0x9F);
             put_cell(m, 4, 9, 0xC4, 0x07);
         }},
        {"nothing", nothing, 1, true, false},
        {"the cursor moves", cursor_at(5 * 80 + 10), 2},
        {"the cursor's phase", nothing, 8},
        {"the cursor back", nothing, 16},
        {"the blink phase", nothing, 17},
        {"the blink phase while blink is off", nothing, 33, false},
        {"the blink phase again, blink still off", nothing, 49, false, false},
        {"the cursor off the screen", cursor_at(3000), 34},
        {"a glyph", [](pc::Pc& m) { m.vga.set_plane(2, 'A' * 32 + 3, 0x5A); }, 34},
        {"a palette register",
         [](pc::Pc& m) {
             // Reading 3DAh makes the next write to 3C0h an index rather than data. Register 1 is
             // then set to 3Fh, and the last write sets bit 5 again, without which a VGA shows no
             // picture. Attribute 1Eh has background 1, so the filled rows change colour.
             m.in(0x3DA);
             m.out(0x3C0, 0x01);
             m.out(0x3C0, 0x3F);
             m.out(0x3C0, 0x20);
         },
         34},
        {"8-dot cells", [](pc::Pc& m) { m.vga.seq[1] |= 0x01; }, 34},
        {"9-dot cells", [](pc::Pc& m) { m.vga.seq[1] &= 0xFE; }, 34},
        {"the display start", [](pc::Pc& m) { crtc(m, 0x0D, 80); }, 34},
        {"blanked", [](pc::Pc& m) { blank(m, true); }, 34},
        {"a cell while blanked", [](pc::Pc& m) { put_cell(m, 0, 0, 'Z', 0x70); }, 40, true, false},
        {"shown again", [](pc::Pc& m) { blank(m, false); }, 41},
        {"14-line characters", [](pc::Pc& m) { m.vga.crtc[9] = 13; }, 41},
    });
}

TEST(FrameRaster, Chain4ReadsArePlaneReadsFromAnyStart) {
    pc::Pc m;
    // The value depends on the plane, the offset and the 256-byte page, because o * 7 alone
    // repeats every 256 bytes and would hide a read from the wrong page.
    for (uint32_t o = 0; o < pc::Vga::kPlaneBytes; ++o)
        for (int p = 0; p < 4; ++p) m.vga.set_plane(p, o, uint8_t(o * 7 + p * 61 + (o >> 8)));
    // Starts 1 to 3 begin inside a group of four planes, and the last two run past 64 KiB. From
    // FFFDh, five bytes come from FFFDh, FFFEh, FFFFh, 0 and 1, so from planes 1, 2, 3, 0 and 1.
    for (uint32_t start : {0u, 1u, 2u, 3u, 320u, 0xFFFDu, 0xFC00u}) {
        for (size_t n : {0u, 1u, 5u, 64000u}) {
            std::vector<uint8_t> got(n);
            m.vga.read_chain4(start, got.data(), n);
            for (size_t i = 0; i < n; ++i) {
                // The low two bits choose the plane, yet the offset within it is the whole
                // address, not the address divided by four.
                const uint32_t a = (start + uint32_t(i)) & 0xFFFF;
                ASSERT_EQ(got[i], m.vga.plane(int(a & 3), a)) << start << " " << n << " " << i;
            }
        }
    }
}

}  // namespace
