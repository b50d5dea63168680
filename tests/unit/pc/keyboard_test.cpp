// The BIOS keyboard buffer: fifteen keys in order, a ring that wraps.
#include <gtest/gtest.h>

#include "pc/pc.h"

namespace {

TEST(Keyboard, BufferHoldsFifteenKeysInOrder) {
    pc::Pc m;
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(m.keyboard.push(static_cast<uint8_t>('a' + i), 0x1E)) << i;
    EXPECT_FALSE(m.keyboard.push('z', 0x2C));
    for (int i = 0; i < 15; ++i) EXPECT_EQ(m.keyboard.pop() & 0xFF, 'a' + i);
    EXPECT_TRUE(m.keyboard.empty());
    // The ring wraps: keep going past the end of the 16 slots.
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(m.keyboard.push(static_cast<uint8_t>(round), 0));
        ASSERT_EQ(m.keyboard.pop(), round);
    }
}

}  // namespace
