// The intro's primitives on the emulated PC: the DAC, the retrace, the
// screen switch, the tick count and DelayCs, the tone divisor and the speaker
// gate, and the font plane through the two register tables.
#include <gtest/gtest.h>

#include <vector>

#include "intro/primitives.h"
#include "pc/raster.h"
#include "pc/vga_timing.h"

namespace {
using namespace intro;

TEST(IntroPrimitives, PaletteWrapsAndReadsBack) {
    pc::Pc m;
    std::vector<uint8_t> rgb(30);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(60 - i);
    SetPalette(m, 250, 10, rgb.data());
    EXPECT_EQ(m.vga.dac[255], (pc::Rgb6{45, 44, 43}));
    EXPECT_EQ(m.vga.dac[0], (pc::Rgb6{42, 41, 40}));
    EXPECT_EQ(m.vga.dac[3], (pc::Rgb6{33, 32, 31}));
    std::vector<uint8_t> back(30);
    ReadPalette(m, 250, 10, back.data());
    EXPECT_EQ(back, rgb);
    // A count of 0 writes nothing.
    SetPalette(m, 5, 0, rgb.data());
    EXPECT_EQ(m.vga.dac[5], (pc::Rgb6{42, 0, 42}));
}

TEST(IntroPrimitives, WaitRetraceTwiceInARowReturnsAtOnce) {
    pc::Pc m;
    WaitRetrace(m);
    const uint64_t first = m.clock.now_ns();
    EXPECT_TRUE(pc::vga_timing::in_retrace(first));
    WaitRetrace(m);
    EXPECT_EQ(pc::vga_timing::frame_at(m.clock.now_ns()), pc::vga_timing::frame_at(first));
    EXPECT_LT(m.clock.now_ns() - first, 5'000u);
}

TEST(IntroPrimitives, ScreenOffAndOnLeaveTheClockingRegisterAsItWas) {
    pc::Pc m;
    m.vga.seq[1] = 0x09;  // some other bits set
    ScreenOff(m);
    EXPECT_EQ(m.vga.seq[1], 0x29);
    ScreenOn(m);
    EXPECT_EQ(m.vga.seq[1], 0x09);
}

TEST(IntroPrimitives, DelayCsCountsTickChanges) {
    struct Case {
        uint16_t hundredths;
        uint16_t ticks;
    };
    const Case cases[] = {{0, 1},   {4, 1},    {5, 2},         {10, 2},
                          {50, 10}, {100, 19}, {65529, 11927}, {65535, 11927}};
    for (const Case& c : cases) {
        EXPECT_EQ(DelayTicks(c.hundredths), c.ticks) << c.hundredths;
    }
    // The wait lasts between ticks - 1 and ticks tick periods of emulated time.
    constexpr double kTickNs = 65536.0 / 1193182 * 1e9;
    for (uint16_t t : {0, 10, 100, 65535}) {
        pc::Pc m;
        m.run_until(12'345'678);  // somewhere inside a tick period
        const uint64_t start = m.clock.now_ns();
        DelayCs(m, t);
        const double periods = (m.clock.now_ns() - start) / kTickNs;
        EXPECT_GE(periods, DelayTicks(t) - 1.0) << t;
        EXPECT_LE(periods, DelayTicks(t) + 0.01) << t;
        EXPECT_TRUE(m.interrupts_enabled());
    }
}

TEST(IntroPrimitives, ReadTicksAcrossMidnight) {
    pc::Pc m;
    m.mem.write32(pc::FarPtr(0x40, 0x6C), 0x1800AF);
    EXPECT_EQ(ReadTicks(m), 0x1800AFu);
    DelayCs(m, 0);  // the reset to 0 is a change like any other
    EXPECT_EQ(ReadTicks(m), 0u);
}

TEST(IntroPrimitives, ToneDivisorsAndTheSpeakerGate) {
    struct Case {
        uint16_t freq_hz;
        uint16_t divisor;
    };
    const Case cases[] = {{1000, 1193}, {19, 62798}, {33, 36156},
                          {65535, 18},  {10, 62798}, {0, 62798}};
    for (const Case& c : cases) {
        pc::Pc m;
        SetTone(m, c.freq_hz);
        EXPECT_EQ(m.pit.channel(2).reload, c.divisor) << c.freq_hz;
        EXPECT_FALSE(m.speaker_sounding());  // the tone is set, the gate still shut
        SpeakerOn(m);
        EXPECT_TRUE(m.speaker_sounding());
        SpeakerOff(m);
        EXPECT_FALSE(m.speaker_sounding());
    }
}

TEST(IntroPrimitives, FontPlaneRoundTripShowsInTheRaster) {
    pc::Pc m;
    m.mem.write16(pc::FarPtr(0xB800, 0), 0x0F41);
    std::vector<uint8_t> font(kFontPlaneBytes);
    ReadFontPlane(m, font.data(), kFontPlaneRegs, kTextPlaneRegs);
    for (int row = 0; row < 16; ++row)
        font[0x41 * 32 + row] = 0xF0;  // 'A' becomes a left half block
    WriteFontPlane(m, font.data(), kFontPlaneRegs, kTextPlaneRegs);
    EXPECT_EQ(m.mem.read16(pc::FarPtr(0xB800, 0)), 0x0F41);  // text addressing is back
    pc::Frame f;
    pc::render_frame(m.vga, 0, f);
    for (int x = 0; x < 9; ++x) EXPECT_EQ(f.rgb[(5 * 720 + x) * 3] == 255, x < 4) << x;
    std::vector<uint8_t> again(kFontPlaneBytes);
    ReadFontPlane(m, again.data(), kFontPlaneRegs, kTextPlaneRegs);
    EXPECT_EQ(again, font);
}

}  // namespace
