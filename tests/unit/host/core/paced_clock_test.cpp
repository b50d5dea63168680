// The paced host clock: real time against the emulated clock, paused and fast.
#include <gtest/gtest.h>

#include "host/core/pacing.h"

namespace {
using host::PacedClock;

TEST(PacedClock, FollowsRealTimeStandsStillWhilePausedAndRunsFourTimesFast) {
    PacedClock c;
    EXPECT_EQ(c.emulated(1000), 1000u);
    c.set_rate(1000, 0);  // paused
    EXPECT_EQ(c.emulated(5000), 1000u);
    EXPECT_EQ(c.real_when(1000), 1000u);
    EXPECT_EQ(c.real_when(1001), host::kNeverNs);
    c.set_rate(5000, 4);  // going again, fast
    EXPECT_EQ(c.emulated(6000), 1000u + 4000u);
    EXPECT_EQ(c.real_when(9000), 7000u);
    EXPECT_EQ(c.real_when(9001), 7001u);  // never before the time
    c.set_rate(7000, 1);
    EXPECT_EQ(c.emulated(8000), 9000u + 1000u);
    EXPECT_EQ(c.real_when(12000), 10000u);
}

}  // namespace
