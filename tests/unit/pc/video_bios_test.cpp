// The video BIOS (INT 10h): the mode, the cursor and the cells, and the text
// colours as the DAC holds them.
#include <gtest/gtest.h>

#include "pc/pc.h"

namespace {

TEST(VideoBios, ModeCursorAndCells) {
    pc::Pc m;
    pc::Regs r = pc::regs_ah(0x0F);
    m.interrupt(0x10, r);
    EXPECT_EQ(r.al(), 3);
    EXPECT_EQ(r.ah(), 80);

    r = pc::regs_ah(0x02);
    r.set_dh(4);
    r.set_dl(9);
    m.interrupt(0x10, r);
    m.mem.write16(pc::FarPtr(pc::kTextSegment, (4 * 80 + 9) * 2), 0x4F58);
    r = pc::regs_ah(0x08);
    m.interrupt(0x10, r);
    EXPECT_EQ(r.ax, 0x4F58);

    r = pc::regs_ah(0x01);
    r.cx = 0x2020;
    m.interrupt(0x10, r);
    EXPECT_FALSE(m.video.cursor().visible());
    r = pc::regs_ah(0x03);
    m.interrupt(0x10, r);
    EXPECT_EQ(r.cx, 0x2020);
    EXPECT_EQ(r.dx, 0x0409);
}

TEST(VideoBios, TextColoursComeFromTheDac) {
    pc::Pc m;
    const pc::Rgb6 brown = m.video.text_colour(6);
    EXPECT_EQ(brown.r, 42);
    EXPECT_EQ(brown.g, 21);
    EXPECT_EQ(brown.b, 0);
    EXPECT_EQ(m.video.text_colour(15).r, 63);
    m.video.dac()[0x3F] = pc::Rgb6{1, 2, 3};
    EXPECT_EQ(m.video.text_colour(15).g, 2);
}

}  // namespace
