// Palette cycling on the emulated DAC: rotation directions, periods, the off
// mode, and ranges at the ends of the DAC.
#include "intro/palette_cycle.h"

#include <gtest/gtest.h>

#include "pc/vga_timing.h"

namespace {
using namespace intro;

// Gives DAC entries distinct colours: entry i is (i & 63, i >> 2, 63 - (i & 63)).
pc::Rgb6 colour_of(int i) {
    return pc::Rgb6{static_cast<uint8_t>(i & 63), static_cast<uint8_t>(i >> 2),
                    static_cast<uint8_t>(63 - (i & 63))};
}
void paint(pc::Pc& m) {
    for (int i = 0; i < 256; ++i) m.vga.dac[i] = colour_of(i);
}

CycleSlots one_slot(uint8_t first, uint8_t last, uint8_t period, uint8_t mode) {
    CycleSlots s{};
    for (int k = 0; k < kCycleSlotCount; ++k) {
        s.First[k] = s.Last[k] = s.Period[k] = 21;
        s.Mode[k] = CycleModeOff;
    }
    s.First[0] = first;
    s.Last[0] = last;
    s.Period[0] = period;
    s.Mode[0] = mode;
    return s;
}

TEST(PaletteCycle, DirectionsOnEntries92To95) {
    struct Case {
        uint8_t mode;
        int expected_from[4];  // entry 92..95 takes the former colour of these
    };
    const Case cases[] = {
        {CycleModeDown, {93, 94, 95, 92}}, {CycleModeUp, {95, 92, 93, 94}}, {7, {95, 92, 93, 94}}};
    for (const Case& c : cases) {
        pc::Pc m;
        paint(m);
        CycleSlots s = one_slot(92, 95, 0, c.mode);
        ScratchColour scratch{};
        CycleTick(m, s, scratch);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m.vga.dac[92 + i], colour_of(c.expected_from[i])) << int(c.mode) << " " << i;
        EXPECT_EQ(m.vga.dac[91], colour_of(91));
        EXPECT_EQ(m.vga.dac[96], colour_of(96));
        EXPECT_TRUE(m.interrupts_enabled());
    }
}

TEST(PaletteCycle, PeriodsAndTheOffMode) {
    struct Case {
        uint8_t period;
        int calls;
        int rotations;
    };
    const Case cases[] = {{0, 6, 6}, {1, 6, 6}, {3, 6, 2}, {3, 8, 2}, {3, 9, 3}};
    for (const Case& c : cases) {
        pc::Pc m;
        paint(m);
        CycleSlots s = one_slot(10, 14, c.period, CycleModeUp);
        ScratchColour scratch{};
        for (int i = 0; i < c.calls; ++i) CycleTick(m, s, scratch);
        // After r rotations up by one, entry 10 + j holds the colour of 10 + (j - r) mod 5.
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(m.vga.dac[10 + j], colour_of(10 + ((j - c.rotations) % 5 + 5) % 5))
                << "period " << int(c.period) << " calls " << c.calls;
    }
    // Off: neither rotates nor counts; switched back on it goes on from its count.
    pc::Pc m;
    paint(m);
    CycleSlots s = one_slot(10, 14, 3, CycleModeUp);
    ScratchColour scratch{};
    CycleTick(m, s, scratch);
    CycleTick(m, s, scratch);
    s.Mode[0] = CycleModeOff;
    for (int i = 0; i < 5; ++i) CycleTick(m, s, scratch);
    EXPECT_EQ(s.Counter[0], 2);
    EXPECT_EQ(m.vga.dac[10], colour_of(10));
    s.Mode[0] = CycleModeUp;
    CycleTick(m, s, scratch);
    EXPECT_EQ(m.vga.dac[10], colour_of(14));
    // A period lowered to or below the count rotates on the next call.
    s.Counter[0] = 5;
    s.Period[0] = 3;
    CycleTick(m, s, scratch);
    EXPECT_EQ(s.Counter[0], 0);
}

TEST(PaletteCycle, RangeEdges) {
    struct Case {
        uint8_t first, last;
    };
    for (const Case& c : {Case{0, 3}, Case{252, 255}, Case{40, 41}}) {
        pc::Pc m;
        paint(m);
        CycleSlots s = one_slot(c.first, c.last, 0, CycleModeDown);
        ScratchColour scratch{};
        CycleTick(m, s, scratch);
        EXPECT_EQ(m.vga.dac[c.last], colour_of(c.first));
        EXPECT_EQ(m.vga.dac[c.first], colour_of(c.first + 1));
        if (c.last - c.first == 1) {  // two entries swap at every rotation
            CycleTick(m, s, scratch);
            EXPECT_EQ(m.vga.dac[c.first], colour_of(c.first));
        }
    }
    // A range whose First is not below its Last changes nothing.
    pc::Pc m;
    paint(m);
    CycleSlots s = one_slot(50, 50, 0, CycleModeUp);
    ScratchColour scratch{};
    CycleTick(m, s, scratch);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(m.vga.dac[i], colour_of(i));
}

TEST(PaletteCycle, TheIssuesThreeSlotsRunOnePerFrameOnTheIsaPc) {
    // Their rotations outlast the ISA PC's retrace, so each call waits for the
    // next one; on a faster PC two calls in a row can share a retrace.
    pc::Pc m(pc::timing::kIsaPc);
    paint(m);
    CycleSlots s = one_slot(92, 95, 0, CycleModeUp);
    s.First[1] = 96, s.Last[1] = 100, s.Period[1] = 0, s.Mode[1] = 0;
    s.First[2] = 208, s.Last[2] = 212, s.Period[2] = 0, s.Mode[2] = 0;
    ScratchColour scratch{};
    CycleTick(m, s, scratch);
    const uint64_t frame = pc::vga_timing::frame_at(m.clock.now_ns());
    for (int i = 0; i < 10; ++i) CycleTick(m, s, scratch);
    EXPECT_EQ(pc::vga_timing::frame_at(m.clock.now_ns()), frame + 10);
    EXPECT_EQ(m.vga.dac[96], colour_of(96 + (5 - 11 % 5) % 5));
}

}  // namespace
