/*
 * Checks where a 4:3 picture lands in a terminal and how a 320x200 frame is stretched to fill it.
 * The layout cases go from a terminal's size and cell shape to a grid of cells, its offsets and a
 * pixel size. The scaling test then writes each pixel's own coordinates into its colours, so that
 * an output pixel tells which source pixel it came from.
 */
#include "host/terminal/chafa_picture.h"

#include <gtest/gtest.h>

namespace {

using host::TerminalGraphics;
using host::terminal::CellSize;
using host::terminal::picture_layout;
using host::terminal::PictureLayout;

// Pixels: the largest whole scale of 320x240 in the terminal's pixels, in
// whole cells, centred; sixel keeps off the last row. Symbols: 4:3 for the
// cells' shape, as many rows as fit.
TEST(PictureLayout, FourByThreeAtAWholeScaleOrForTheCellsShape) {
    struct Case {
        TerminalGraphics how;
        CellSize cell;
        int columns, rows;
        // In order: columns, rows, left, top, scale, width, height. Kitty at 100x40 has 1000x800
        // pixels, so scale 3 gives 960x720, or 96x36 cells with 2 spare on each side. Sixel at
        // 100x36 has 35 usable rows, 700 pixels, so it drops to scale 2.
        PictureLayout want;
    } cases[] = {
        {TerminalGraphics::Kitty, {10, 20}, 100, 40, {96, 36, 2, 2, 3, 960, 720}},
        {TerminalGraphics::Kitty, {10, 20}, 100, 36, {96, 36, 2, 0, 3, 960, 720}},
        {TerminalGraphics::Sixel, {10, 20}, 100, 36, {64, 24, 18, 5, 2, 640, 480}},
        {TerminalGraphics::Iterm, {9, 17}, 80, 24, {36, 15, 22, 4, 1, 324, 255}},
        {TerminalGraphics::Kitty, {10, 20}, 20, 5, {32, 12, 0, 0, 1, 320, 240}},  // too small
        {TerminalGraphics::Symbols, {}, 80, 24, {64, 24, 8, 0, 0, 0, 0}},
        {TerminalGraphics::Symbols, {}, 120, 40, {107, 40, 6, 0, 0, 0, 0}},
        {TerminalGraphics::Symbols, {10, 20}, 200, 40, {107, 40, 46, 0, 0, 0, 0}},
        {TerminalGraphics::Symbols, {10, 10}, 80, 60, {80, 60, 0, 0, 0, 0, 0}},
        {TerminalGraphics::Symbols, {}, 60, 20, {53, 20, 3, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.how)) + " " + std::to_string(c.columns) +
                     "x" + std::to_string(c.rows));
        const PictureLayout l = picture_layout(c.how, c.cell, c.columns, c.rows);
        EXPECT_EQ(l.columns, c.want.columns);
        EXPECT_EQ(l.rows, c.want.rows);
        EXPECT_EQ(l.left, c.want.left);
        EXPECT_EQ(l.top, c.want.top);
        EXPECT_EQ(l.scale, c.want.scale);
        EXPECT_EQ(l.width, c.want.width);
        EXPECT_EQ(l.height, c.want.height);
    }
}

// Each pixel scale wide; each of the 200 rows 6 rows at scale 5 (240 * 5 /
// 200), and at scale 1 one or two (rounding down); black past the picture.
TEST(TerminalScalePicture, WholePixelsAndRowsOfTheFourByThreeShape) {
    pc::Frame f;
    f.width = 320;
    f.height = 200;
    f.rgb.resize(320 * 200 * 3);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Red holds the row, which fits a byte; green holds the column, which wraps after 255.
            f.rgb[(y * 320 + x) * 3] = static_cast<uint8_t>(y);
            f.rgb[(y * 320 + x) * 3 + 1] = static_cast<uint8_t>(x);
        }
    std::vector<uint8_t> rgba;
    // Scale 5 fills 1600x1200, which leaves ten pixels of margin to the right and below.
    host::terminal::scale_picture(f, 5, 1610, 1210, rgba);
    ASSERT_EQ(rgba.size(), 1610u * 1210 * 4);
    auto at = [&](int x, int y, int k) {
        return rgba[(static_cast<size_t>(y) * 1610 + x) * 4 + k];
    };
    for (int y : {0, 5, 6, 1199}) EXPECT_EQ(at(0, y, 0), y / 6) << y;
    for (int x : {0, 4, 5, 1599}) EXPECT_EQ(at(x, 0, 1), x / 5 % 256) << x;
    EXPECT_EQ(at(1605, 10, 1), 0) << "black right of the picture";
    EXPECT_EQ(at(10, 1205, 0), 0) << "black below it";
    EXPECT_EQ(at(1605, 1205, 3), 255) << "opaque";
    host::terminal::scale_picture(f, 1, 320, 240, rgba);
    int tall = 0;
    // Equal red in neighbouring output rows means both show the same source row.
    for (int y = 1; y < 240; ++y) tall += rgba[y * 320 * 4] == rgba[(y - 1) * 320 * 4];
    EXPECT_EQ(tall, 40) << "40 of the 200 rows are two rows tall";
}

}  // namespace
