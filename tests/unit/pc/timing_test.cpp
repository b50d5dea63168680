// A machine charges emulated time by the table of figures it was built with.
#include <gtest/gtest.h>

#include "pc/pc.h"

namespace {

TEST(MachineCosts, EveryChargeComesFromTheMachinesTable) {
    // Figures of distinct bit patterns, so that each charge shows in the sum.
    constexpr pc::timing::Costs kOdd{
        .port_access_ns = 3, .video_byte_ns = 70, .service_call_ns = 1100, .key_poll_ns = 50000};
    pc::Pc m(kOdd);
    const uint64_t start = m.clock.now_ns();
    m.out(0x3C8, 0);
    m.mem.write8(pc::FarPtr(0xA000, 0), 1);
    m.mem.write8(pc::FarPtr(0x1000, 0), 1);  // ordinary memory costs nothing
    pc::Regs poll = pc::regs_ah(0x01);
    m.interrupt(0x16, poll);  // a service call that finds no key
    EXPECT_EQ(m.clock.now_ns() - start, 3u + 70u + 1100u + 50000u);
}

}  // namespace
