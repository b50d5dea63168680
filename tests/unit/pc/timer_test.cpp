// The timer at port level: the BIOS tick and INT 1Ch at 18.2 Hz of emulated
// time, interrupts held while disabled, the speaker's channel 2 and port 61h.
#include <gtest/gtest.h>

#include "pc/pc.h"

namespace {

constexpr uint64_t kSecond = 1'000'000'000;

uint32_t ticks(pc::Pc& m) {
    return m.mem.read32(pc::FarPtr(0x40, 0x6C));
}

// Installs a handler on INT 1Ch through DOS 25h, as a program does.
int* hook_tick(pc::Pc& m) {
    static int calls;
    calls = 0;
    const pc::FarPtr handler = m.register_routine([] { ++calls; });
    pc::Regs r = pc::regs_ah(0x25, 0x1C);
    r.ds = handler.seg;
    r.dx = handler.off;
    m.interrupt(0x21, r);
    pc::Regs get = pc::regs_ah(0x35, 0x1C);
    m.interrupt(0x21, get);
    EXPECT_EQ(pc::FarPtr(get.es, get.bx), handler);
    return &calls;
}

TEST(Timer, TickAndInt1ChAt18Point2Hz) {
    pc::Pc m;
    int* calls = hook_tick(m);
    m.run_until(10 * kSecond);
    // 10 s at 1193182 / 65536 Hz.
    EXPECT_EQ(ticks(m), 182u);
    EXPECT_EQ(*calls, 182);
    m.run_until(60 * kSecond);
    EXPECT_EQ(ticks(m), 1092u);
}

TEST(Timer, InterruptsDisabledAreHeldUntilEnabled) {
    pc::Pc m;
    int* calls = hook_tick(m);
    m.cli();
    m.run_until(kSecond);
    EXPECT_EQ(*calls, 0);
    EXPECT_EQ(ticks(m), 0u);
    m.sti();  // the pending one is taken now; the ones it covered are lost
    EXPECT_EQ(*calls, 1);
    m.run_until(2 * kSecond);
    EXPECT_EQ(*calls, 1 + 18);
}

TEST(Timer, PollingTheTickCountWaitsForTheNextTick) {
    pc::Pc m;
    // ReadTicks as the intro does it: interrupts off around the two halves.
    auto read_ticks = [&] {
        m.cli();
        const uint32_t lo = m.mem.read16(pc::FarPtr(0x40, 0x6C));
        const uint32_t hi = m.mem.read16(pc::FarPtr(0x40, 0x6E));
        m.sti();
        return lo | (hi << 16);
    };
    uint32_t last = read_ticks();
    for (int i = 0; i < 19; ++i) {
        uint32_t now;
        while ((now = read_ticks()) == last) {
        }
        last = now;
    }
    // 19 changes take 19 tick periods of 54.9 ms.
    EXPECT_EQ(last, 19u);
    EXPECT_NEAR(static_cast<double>(m.clock.now_ns()) / kSecond, 19 * 65536.0 / 1193182, 0.001);
}

TEST(Timer, MidnightResetsTheCount) {
    pc::Pc m;
    m.mem.write32(pc::FarPtr(0x40, 0x6C), 0x1800AF);
    m.run_until(kSecond / 10);
    EXPECT_LT(ticks(m), 3u);
    EXPECT_EQ(m.mem.read8(pc::FarPtr(0x40, 0x70)), 1);
}

// The frequency of timer 2's output over a second, from the rising edges of
// port 61h bit 5 sampled every 10 us.
double channel2_hz(pc::Pc& m) {
    const uint64_t start = m.clock.now_ns();
    uint64_t first = 0, last = 0;
    int edges = 0;
    bool was = (m.in(0x61) & 0x20) != 0;
    while (m.clock.now_ns() < start + kSecond) {
        m.run_until(m.clock.now_ns() + 10'000);
        const bool high = (m.in(0x61) & 0x20) != 0;
        if (high && !was) {
            if (edges++ == 0) first = m.clock.now_ns();
            last = m.clock.now_ns();
        }
        was = high;
    }
    return edges < 2 ? 0.0 : (edges - 1) * static_cast<double>(kSecond) / (last - first);
}

TEST(Speaker, ChannelTwoDivisorsAndTheGate) {
    struct Case {
        uint16_t freq_hz;
        uint16_t divisor;
    };
    // The divisor a program computes as 1193180 / frequency.
    const Case cases[] = {{1000, 1193}, {19, 62798}, {33, 36156}, {440, 2711}};
    for (const Case& c : cases) {
        pc::Pc m;
        m.out(0x43, 0xB6);
        m.out(0x42, static_cast<uint8_t>(c.divisor));
        m.out(0x42, static_cast<uint8_t>(c.divisor >> 8));
        EXPECT_EQ(m.pit.channel(2).reload, c.divisor);
        // Channel 2's output, as port 61h bit 5 shows it, runs at the
        // frequency the divisor was computed for.
        EXPECT_NEAR(channel2_hz(m), c.freq_hz, c.freq_hz * 0.001) << c.divisor;
        EXPECT_FALSE(m.speaker_sounding());
        m.out(0x61, m.in(0x61) | 0x03);
        EXPECT_TRUE(m.speaker_sounding());
        m.run_until(m.clock.now_ns() + kSecond);
        m.out(0x61, m.in(0x61) & 0xFC);
        const auto changes = m.take_speaker_changes();
        ASSERT_EQ(changes.size(), 3u);
        EXPECT_FALSE(changes[0].sounding);
        EXPECT_EQ(changes[0].divisor, c.divisor);
        EXPECT_TRUE(changes[1].sounding);
        EXPECT_FALSE(changes[2].sounding);
        EXPECT_GE(changes[2].time_ns, kSecond);
    }
}

TEST(Pit, LatchedCountsCountDown) {
    pc::Pc m;
    m.out(0x43, 0x00);  // latch channel 0
    const int lo = m.in(0x40);
    const int hi = m.in(0x40);
    const int first = lo | (hi << 8);
    m.run_until(m.clock.now_ns() + 1'000'000);  // 1 ms: 1193 input ticks
    m.out(0x43, 0x00);
    const int second = m.in(0x40) | (m.in(0x40) << 8);
    EXPECT_NEAR((first - second + 65536) % 65536, 1193, 8);
}

}  // namespace

namespace {

TEST(Timer, AnInterruptFasterThanItsHandlerStillLetsTheProgramRun) {
    pc::Pc m;
    // Channel 0 at divisor 1: an interrupt every 0.84 us, each costing 5 us.
    m.out(0x43, 0x34);
    m.out(0x40, 1);
    m.out(0x40, 0);
    m.run_until(m.clock.now_ns() + 1'000'000);
    const uint64_t after = m.clock.now_ns();
    EXPECT_GE(after, 1'000'000u);
    EXPECT_LT(after, 1'100'000u);
    m.out(0x61, 0);  // the program gets to run again
    EXPECT_GT(m.mem.read32(pc::FarPtr(0x40, 0x6C)), 100u);
}

}  // namespace
