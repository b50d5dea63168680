// The reader's screens as the monitor shows them: headless screenshots of the
// menu screen and of an article, checked cell by cell against the page dump,
// the ROM font and the PC's colours.
#include <gtest/gtest.h>

#include "media/png.h"
#include "pc/rom_fonts.h"
#include "tests/e2e/run_program.h"

namespace {
using e2e::run_program;
using e2e::TempDir;

struct Rgb {
    uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The sixteen text colours of mode 3 as 8-bit RGB.
Rgb pc_colour(int c) {
    static const Rgb kColours[16] = {
        {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
        {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
        {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
        {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    return kColours[c];
}

class Screenshot : public ::testing::Test {
  protected:
    TempDir dir;
    media::RgbImage image;
    std::string cells;  // the page's 4000 bytes

    void shoot(const std::string& keys) {
        const auto issue = dir.path() / "issue";
        std::filesystem::create_directories(issue);
        dir.write("articles/EDITOR.TXT", "Hello, swamp.\r\n\xC4\xC4\xC4 \xB3 \xDB\r\n");
        ASSERT_EQ(run_program(QUAGMZ_PACK_BIN, {(dir.path() / "articles").string(), issue.string()})
                      .status,
                  0);
        const auto png = dir.path() / "shot.png";
        const auto res =
            run_program(QUAGMZ_READER_BIN, {"--display", "headless", "--issue", issue.string(),
                                            "--keys", keys, "--screenshot", png.string(),
                                            "--dump-bin", (dir.path() / "page.bin").string()});
        ASSERT_EQ(res.status, 124) << res.err;
        std::string error;
        ASSERT_TRUE(media::read_png(png.string(), image, error)) << error;
        cells = dir.read("page.bin");
        ASSERT_EQ(cells.size(), 4000u);
    }
    Rgb pixel(int x, int y) const {
        const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    // Checks that cell (column, row), 1-based, is drawn as its character's
    // glyph in its attribute's colours, with the ninth column's rule.
    void expect_cell(int column, int row) {
        const uint8_t ch = static_cast<uint8_t>(cells[((row - 1) * 80 + column - 1) * 2]);
        const uint8_t attr = static_cast<uint8_t>(cells[((row - 1) * 80 + column - 1) * 2 + 1]);
        const Rgb fg = pc_colour(attr & 15);
        const Rgb bg = pc_colour((attr >> 4) & 7);
        for (int line = 0; line < 16; ++line) {
            const uint8_t bits = pc::kRomFont8x16[ch * 16 + line];
            const int y = (row - 1) * 16 + line;
            for (int dot = 0; dot < 8; ++dot)
                ASSERT_EQ(pixel((column - 1) * 9 + dot, y), (bits & (0x80 >> dot)) ? fg : bg)
                    << "cell " << column << "," << row << " line " << line << " dot " << dot;
            // Line-drawing codes C0h-DFh repeat their eighth column; others show background.
            const bool repeat = ch >= 0xC0 && ch <= 0xDF && (bits & 1);
            ASSERT_EQ(pixel((column - 1) * 9 + 8, y), repeat ? fg : bg)
                << "ninth column of cell " << column << "," << row << " (" << int(ch) << ")";
        }
    }
};

TEST_F(Screenshot, MenuScreen) {
    shoot("");
    ASSERT_EQ(image.width, 720);
    ASSERT_EQ(image.height, 400);
    // The highlight bar: bright white on light grey.
    expect_cell(57, 5);
    expect_cell(58, 5);
    EXPECT_EQ(pixel(56 * 9 + 4, 4 * 16 + 1), pc_colour(7));
    // Every cell of the picture, the bars and the menu.
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) expect_cell(column, row);
}

TEST_F(Screenshot, Article) {
    shoot("enter enter");
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) expect_cell(column, row);
    // The text article from column 7 of row 5, light grey on black; the
    // horizontal line's ninth columns join up.
    EXPECT_EQ(static_cast<uint8_t>(cells[(4 * 80 + 6) * 2]), 'H');
    int line = 0;
    while (line < 16 && !(pc::kRomFont8x16[0xC4 * 16 + line] & 1)) ++line;
    ASSERT_LT(line, 16);
    EXPECT_EQ(pixel(6 * 9 + 8, 5 * 16 + line), pc_colour(7));  // cell (7,6): a line piece
    EXPECT_EQ(pixel(10 * 9 + 8, 5 * 16 + line),
              pc_colour(0));  // cell (11,6): the bar B3h does not join
}

}  // namespace
