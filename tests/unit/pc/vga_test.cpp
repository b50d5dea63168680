// The VGA at port level: the DAC, the sequencer, the status port's retrace
// timing, and the planes as the two register tables of the font trick map them.
#include <gtest/gtest.h>

#include "pc/pc.h"
#include "pc/raster.h"
#include "pc/vga_timing.h"

namespace {

void set_palette(pc::Pc& m, uint8_t start, int count, const std::vector<uint8_t>& rgb) {
    m.out(0x3C8, start);
    for (int i = 0; i < count * 3; ++i) m.out(0x3C9, rgb[i]);
}

std::vector<uint8_t> read_palette(pc::Pc& m, uint8_t start, int count) {
    m.out(0x3C7, start);
    std::vector<uint8_t> out;
    for (int i = 0; i < count * 3; ++i) out.push_back(m.in(0x3C9));
    return out;
}

TEST(Dac, WritesWrapFrom255To0AndReadBack) {
    pc::Pc m;
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 30; ++i) rgb.push_back(static_cast<uint8_t>(i + 1));
    set_palette(m, 250, 10, rgb);
    EXPECT_EQ(m.vga.dac[250], (pc::Rgb6{1, 2, 3}));
    EXPECT_EQ(m.vga.dac[255], (pc::Rgb6{16, 17, 18}));
    EXPECT_EQ(m.vga.dac[0], (pc::Rgb6{19, 20, 21}));
    EXPECT_EQ(m.vga.dac[3], (pc::Rgb6{28, 29, 30}));
    EXPECT_EQ(read_palette(m, 250, 10), rgb);
}

TEST(Dac, ThreeByteCycle) {
    struct Case {
        const char* what;
        std::vector<uint8_t> writes;  // after setting the write index to 7
        pc::Rgb6 entry7;
        pc::Rgb6 entry8;
    };
    const pc::Rgb6 before7{0x2A, 0x2A, 0x2A};  // light grey, mode 3's colour 7
    const Case cases[] = {
        {"an entry changes only with its blue", {1, 2}, before7, pc::Rgb6{}},
        {"three bytes set one entry", {1, 2, 3}, pc::Rgb6{1, 2, 3}, pc::Rgb6{}},
        {"the fourth starts the next", {1, 2, 3, 4, 5, 6}, pc::Rgb6{1, 2, 3}, pc::Rgb6{4, 5, 6}},
        {"only six bits are kept", {0xFF, 0x40, 0x7F}, pc::Rgb6{0x3F, 0x00, 0x3F}, pc::Rgb6{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::Pc m;
        m.vga.dac[8] = pc::Rgb6{};
        m.out(0x3C8, 7);
        for (uint8_t b : c.writes) m.out(0x3C9, b);
        EXPECT_EQ(m.vga.dac[7], c.entry7);
        EXPECT_EQ(m.vga.dac[8], c.entry8);
    }
    // Setting the index again restarts the cycle at red.
    pc::Pc m;
    m.out(0x3C8, 9);
    m.out(0x3C9, 1);
    m.out(0x3C8, 9);
    for (uint8_t b : {4, 5, 6}) m.out(0x3C9, b);
    EXPECT_EQ(m.vga.dac[9], (pc::Rgb6{4, 5, 6}));
}

TEST(Sequencer, ScreenOffAndOnKeepTheOtherClockingBits) {
    for (uint8_t mode : {0x03, 0x13}) {
        pc::Pc m;
        pc::Regs r = pc::regs_ah(0x00, mode);
        m.interrupt(0x10, r);
        m.out(0x3C4, 1);
        const uint8_t before = m.in(0x3C5);
        m.out(0x3C5, before | 0x20);
        EXPECT_TRUE(m.vga.screen_off());
        pc::Frame f;
        pc::render_frame(m.vga, 0, f);
        EXPECT_EQ(std::count(f.rgb.begin(), f.rgb.end(), 0), static_cast<long>(f.rgb.size()));
        m.out(0x3C4, 1);
        m.out(0x3C5, m.in(0x3C5) & 0xDF);
        m.out(0x3C4, 1);
        EXPECT_EQ(m.in(0x3C5), before) << int(mode);
    }
}

// WaitRetrace: read 3DAh until bit 3 is set.
void wait_retrace(pc::Pc& m) {
    while (!(m.in(0x3DA) & 0x08)) {
    }
}

TEST(StatusPort, RetraceWaits) {
    namespace t = pc::vga_timing;
    pc::Pc m;
    wait_retrace(m);
    const uint64_t first = m.clock.now_ns();
    EXPECT_TRUE(t::in_retrace(first));
    EXPECT_LT(first - t::retrace_start_ns(0), 10'000u);  // the wait ends at the retrace's start
    // A second wait right away returns at once: the bit is still set.
    wait_retrace(m);
    EXPECT_LT(m.clock.now_ns() - first, 5'000u);
    // Two reads in a row both see the retrace.
    EXPECT_TRUE(m.in(0x3DA) & 0x08);
    EXPECT_TRUE(m.in(0x3DA) & 0x08);
    // Waiting for the end, then the start again, moves one frame on exactly.
    while (m.in(0x3DA) & 0x08) {
    }
    EXPECT_GE(m.clock.now_ns(), t::retrace_start_ns(0) + t::kRetraceNs);
    wait_retrace(m);
    EXPECT_EQ(t::frame_at(m.clock.now_ns()), 1u);
    EXPECT_LT(m.clock.now_ns() - t::retrace_start_ns(1), 10'000u);
}

TEST(StatusPort, FrameRateAndSteadyLoops) {
    namespace t = pc::vga_timing;
    // 70.086 frames a second, and a loop with the same work on every pass
    // takes the same time on every pass.
    EXPECT_NEAR(1e9 / (double(t::frame_start_ns(70086)) / 70086), 70.0863, 0.0005);
    pc::Pc m;
    std::vector<uint64_t> passes;
    for (int pass = 0; pass < 50; ++pass) {
        while (m.in(0x3DA) & 0x08) {
        }
        wait_retrace(m);
        passes.push_back(m.clock.now_ns());
        for (int i = 0; i < 200; ++i) m.out(0x3C9, 0);  // some work in the retrace
    }
    for (size_t i = 2; i < passes.size(); ++i)
        EXPECT_EQ(t::frame_at(passes[i]) - t::frame_at(passes[i - 1]), 1u) << i;
}

// The font trick: the two register tables map plane 2 alone at A000:0000 and
// then put text addressing back.
void load_vga_regs(pc::Pc& m, const uint8_t (&table)[10]) {
    for (int i = 0; i < 2; ++i) {
        m.out(0x3C4, table[i * 2]);
        m.out(0x3C5, table[i * 2 + 1]);
    }
    for (int i = 2; i < 5; ++i) {
        m.out(0x3CE, table[i * 2]);
        m.out(0x3CF, table[i * 2 + 1]);
    }
}
constexpr uint8_t kFontPlaneRegs[10] = {0x02, 0x04, 0x04, 0x07, 0x05, 0x00, 0x06, 0x04, 0x04, 0x02};
constexpr uint8_t kTextPlaneRegs[10] = {0x02, 0x03, 0x04, 0x03, 0x05, 0x10, 0x06, 0x0E, 0x04, 0x00};

TEST(Planes, FontPlaneThroughTheRegisterTables) {
    pc::Pc m;
    m.mem.write16(pc::FarPtr(0xB800, 0), 0x0741);  // an 'A' in light grey at the top left
    load_vga_regs(m, kFontPlaneRegs);
    std::vector<uint8_t> font(8192);
    m.mem.copy_out(font.data(), pc::FarPtr(0xA000, 0), font.size());
    // The ROM's 8x16 glyphs sit in 32-byte slots.
    EXPECT_EQ(font[0x41 * 32 + 16], 0);
    EXPECT_EQ(std::vector<uint8_t>(font.begin() + 0xDB * 32, font.begin() + 0xDB * 32 + 16),
              std::vector<uint8_t>(16, 0xFF));
    // Draw a new 'A': a solid box with a hole.
    for (int row = 0; row < 16; ++row) font[0x41 * 32 + row] = row == 8 ? 0x81 : 0xFF;
    m.mem.copy_in(pc::FarPtr(0xA000, 0), font.data(), font.size());
    load_vga_regs(m, kTextPlaneRegs);
    // Text addressing is back: the page reads as before.
    EXPECT_EQ(m.mem.read16(pc::FarPtr(0xB800, 0)), 0x0741);
    // And the raster draws the new glyph: row 8 of the cell has its ends lit,
    // the ninth column (not a line-drawing code) in the background.
    pc::Frame f;
    pc::render_frame(m.vga, 0, f);
    ASSERT_EQ(f.width, 720);
    ASSERT_EQ(f.height, 400);
    auto lit = [&](int x, int y) { return f.rgb[(y * 720 + x) * 3] != 0; };
    EXPECT_TRUE(lit(0, 8));
    EXPECT_FALSE(lit(1, 8));
    EXPECT_TRUE(lit(7, 8));
    EXPECT_FALSE(lit(8, 8));
    EXPECT_TRUE(lit(3, 0));
}

TEST(Planes, Mode13hIsChainFourThroughTheDac) {
    pc::Pc m;
    pc::Regs r = pc::regs_ah(0x00, 0x13);
    m.interrupt(0x10, r);
    m.mem.write8(pc::FarPtr(0xA000, 5 * 320 + 7), 200);
    m.mem.write8(pc::FarPtr(0xA000, 5 * 320 + 8), 4);
    EXPECT_EQ(m.mem.read8(pc::FarPtr(0xA000, 5 * 320 + 7)), 200);
    set_palette(m, 200, 1, {63, 0, 0});
    pc::Frame f;
    pc::render_frame(m.vga, 0, f);
    ASSERT_EQ(f.width, 320);
    const uint8_t* p = &f.rgb[(5 * 320 + 7) * 3];
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(f.rgb[(5 * 320 + 8) * 3], 170);        // colour 4, red, from the standard palette
    EXPECT_EQ(m.vga.dac[32], (pc::Rgb6{0, 0, 63}));  // the hue runs start with blue
    EXPECT_EQ(m.vga.dac[36], (pc::Rgb6{63, 0, 63}));
}

TEST(Planes, BlockWritesInMode13hAreTheByteWrites) {
    // One copy of a run of bytes lands in the planes exactly as the bytes
    // one by one do, whatever the map mask: the fast path and the general one.
    for (const uint8_t map_mask : {0x0F, 0x05}) {
        SCOPED_TRACE(int(map_mask));
        pc::Pc block, bytes;
        std::vector<uint8_t> run(11152);
        for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<uint8_t>(i * 37 + 11);
        for (pc::Pc* m : {&block, &bytes}) {
            pc::Regs r = pc::regs_ah(0x00, 0x13);
            m->interrupt(0x10, r);
            m->out(0x3C4, 2);
            m->out(0x3C5, map_mask);
        }
        block.mem.copy_in(pc::FarPtr(0xA000, 13 * 320 + 3), run.data(), run.size());
        for (size_t i = 0; i < run.size(); ++i)
            bytes.mem.write8(pc::FarPtr(0xA000, static_cast<uint16_t>(13 * 320 + 3 + i)), run[i]);
        for (int p = 0; p < 4; ++p)
            for (uint32_t o = 0; o < 0x10000; ++o)
                ASSERT_EQ(block.vga.plane(p, o), bytes.vga.plane(p, o)) << p << " " << o;
    }
}

TEST(TextColours, TheTextScreenFadesWithTheDac) {
    pc::Pc m;
    m.mem.write16(pc::FarPtr(0xB800, 0), 0x0FDB);  // a full block in bright white
    pc::Frame f;
    pc::render_frame(m.vga, 0, f);
    EXPECT_EQ(f.rgb[0], 255);
    set_palette(m, 0x3F, 1, {10, 10, 10});  // colour 15 lives in DAC entry 3Fh
    pc::render_frame(m.vga, 0, f);
    EXPECT_EQ(f.rgb[0], pc::dac_to_8bit(10));
}

}  // namespace
