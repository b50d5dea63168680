// The ANSI display's bytes: the SGR of an attribute, and only what changed.
#include "host/ansi/ansi_output.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace host::ansi {
namespace {

TEST(AnsiOutput, AttributeSgr) {
    struct Case {
        uint8_t attr;
        bool vga_blinks, ice;
        const char* sgr;
    };
    const Case cases[] = {
        {0x07, true, false, "\x1b[0;37;40m"},
        {0x1E, true, false, "\x1b[0;1;33;44m"},    // yellow on blue: bold brown, PC blue is ANSI 4
        {0xCF, true, false, "\x1b[0;1;5;37;41m"},  // blinking bright white on red
        {0xCF, true, true, "\x1b[0;1;37;41m"},     // iCE terminal: blink cannot be shown
        {0xCF, false, true, "\x1b[0;1;5;37;41m"},  // bright background on an iCE terminal
        {0xCF, false, false, "\x1b[0;1;37;41m"},   // and on one without: the dark one
    };
    for (const Case& c : cases) EXPECT_EQ(attribute_sgr(c.attr, c.vga_blinks, c.ice), c.sgr);
}

TEST(AnsiOutput, OnlyChangedCellsAreSent) {
    std::array<uint8_t, pc::kTextPageBytes> page{};
    for (size_t i = 0; i < page.size(); i += 2) page[i] = ' ', page[i + 1] = 0x07;
    TextEncoder e;
    pc::CursorState hidden;
    hidden.start_line = 0x20;
    std::string out;
    e.encode(page.data(), true, hidden, View{}, out);
    EXPECT_GT(out.size(), 2000u);
    out.clear();
    e.encode(page.data(), true, hidden, View{}, out);
    EXPECT_EQ(out, "");
    page[(3 * 80 + 10) * 2] = 0xC9;  // a frame's corner at column 11, row 4
    e.encode(page.data(), true, hidden, View{}, out);
    EXPECT_EQ(out, "\x1b[?25l\x1b[4;11H\x1b[0;37;40m\xC9");
    out.clear();
    TextEncoder u({.utf8 = true});
    u.encode(page.data(), true, hidden, View{0, 3, 20, 1}, out);
    EXPECT_NE(out.find("\xE2\x95\x94"), std::string::npos);  // ╔
    EXPECT_EQ(out.find("\x1b[2;"), std::string::npos);       // one row of the caller's, no more
}

TEST(AnsiOutput, MosaicCells) {
    const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255}, blue[3] = {0, 0, 170};
    EXPECT_EQ(mosaic_cell(black, black, false).code, ' ');
    EXPECT_EQ(mosaic_cell(white, white, false).code, 0xDB);  // bright: a full block's foreground
    const MosaicCell wb = mosaic_cell(white, blue, false);
    EXPECT_EQ(wb.code, 0xDF);  // upper half white over blue
    EXPECT_EQ(wb.attr, 0x1F);
    const MosaicCell bw = mosaic_cell(blue, white, false);
    EXPECT_EQ(bw.code, 0xDC);  // the bright one below: a lower half
    EXPECT_EQ(bw.attr, 0x1F);
}

}  // namespace
}  // namespace host::ansi
