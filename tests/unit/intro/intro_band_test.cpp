// The band on the issue's image: cells entering and scrolling, glyph colours
// from the patterns, the fonts, the bounce, and the band laid over the
// picture on the mode 13h screen.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "intro/band.h"
#include "tests/fixtures/intro_fixture.h"

namespace {
using namespace intro;

constexpr pc::FarPtr kScreen{0xA000, 0};

class BandTest : public IntroFixture {
  protected:
    BandTest() { reset(); }

    void reset() {
        load_image(m, in->ImageSegment, kBuiltResources.image);
        set_mode(0x13);
        SetupFont(*in);
    }
    // Glyph g of the font bank's first font, every row the same byte.
    void set_glyph(uint8_t g, uint8_t row_bits) {
        std::memset(&in->im.FontBank[0][g * 16], row_bits, 16);
    }
    void set_step(uint16_t pixels) {
        d().StepPixels = pixels;
        SetupFont(*in);
    }
    std::vector<uint8_t> screen() {
        std::vector<uint8_t> s(kPicturePixels);
        m.mem.copy_out(s.data(), kScreen, s.size());
        return s;
    }
    uint8_t (&picture())[200][320] { return in->im.Picture.Pixels; }
};

TEST_F(BandTest, TheFirstStepDrawsACellAndTheNextFollowsAfterEightColumns) {
    struct Case {
        uint16_t step;
        std::vector<uint16_t> text_index;  // after each step: the last character read
    };
    const Case cases[] = {
        {2, {0, 0, 0, 0, 1, 1, 1, 1, 2}}, {4, {0, 0, 1, 1, 2}}, {8, {0, 1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        reset();
        set_step(c.step);
        set_glyph('a', 0xFF);
        set_glyph(' ', 0x00);
        set_text("a                ");
        for (size_t s = 0; s < c.text_index.size(); ++s) {
            ScrollStep(*in);
            EXPECT_EQ(d().TextIndex, c.text_index[s]) << "step " << s + 1;
            if (s + 1 == 8u / c.step) {  // the first cell has come all the way into view
                const uint8_t* row = d().BandBuffer[d().GlyphTop + 1];
                for (int x = 0; x < 320; ++x) ASSERT_EQ(row[x] != 0, x >= 312) << x;
            }
        }
    }
}

TEST_F(BandTest, ColourPatternsColourEachGlyphPixelByItsPlaceInTheCell) {
    struct Case {
        const char* text;
        int (*colour)(int y, int x);  // map row y, cell column x
    };
    const Case cases[] = {
        {"[Ti 1,100]a", [](int y, int) { return 100 + y; }},
        {"[Ti 0,100]a", [](int y, int) { return 131 - y; }},
        {"[Ti 1,250]a",
         [](int y, int) { return (250 + y) & 0xFF; }},  // wraps; 0 leaves the pixel clear
        {"[Tg 2,10,11,12,13,14,15,16,17]a", [](int, int x) { return 10 + x; }},
        {"[Tg 3,10,11,12,13,14,15,16,17]a", [](int, int x) { return 17 - x; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        reset();
        set_glyph('a', 0xFF);
        set_text(c.text);
        ScrollStep(*in);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(d().GlyphColourMap[8 * y + x], c.colour(y, x)) << y << "," << x;
        // The cell drawn right after the command is the solid "a", band row R
        // coloured by map row R - 1.
        const int top = d().GlyphTop;
        for (int r = 0; r < kBandRows; ++r)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(d().GlyphStrip[r][x], r > top && r <= top + 16 ? c.colour(r - 1, x) : 0)
                    << r << "," << x;
    }
}

TEST_F(BandTest, ColourZeroHidesTheFollowingGlyphsOnly) {
    set_step(8);
    set_glyph('a', 0xFF);
    set_text("a[Tc 0]aa");
    for (int i = 0; i < 3; ++i) ScrollStep(*in);
    const uint8_t* row = d().BandBuffer[d().GlyphTop + 1];
    for (int x = 0; x < 320; ++x) ASSERT_EQ(row[x], x >= 296 && x < 304 ? 245 : 0) << x;
}

TEST_F(BandTest, FontsHeightsAndDoubleHeight) {
    struct Case {
        uint8_t font, double_height;
        uint16_t height, top;
        pc::FarPtr glyphs;
    };
    const Case cases[] = {
        {0, 0, 8, 12, pc::kRomFont8x8Address},  {1, 0, 14, 9, pc::kRomFont8x14Address},
        {2, 0, 16, 8, pc::kRomFont8x16Address}, {3, 0, 16, 8, font_bank_address(in->ImageSegment)},
        {7, 0, 16, 8, pc::kRomFont8x16Address}, {0, 1, 16, 8, pc::kRomFont8x8Address},
        {1, 1, 28, 2, pc::kRomFont8x14Address}, {2, 1, 32, 0, pc::kRomFont8x16Address},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "font " << int(c.font) << (c.double_height ? " doubled" : ""));
        reset();
        d().FontNumber = c.font;
        d().DoubleHeight = c.double_height;
        SetupFont(*in);
        EXPECT_EQ(d().GlyphHeight, c.height);
        EXPECT_EQ(d().GlyphTop, c.top);
        EXPECT_EQ(d().FontPointer, c.glyphs.dword());
        // "A" from that font: band rows top + 1 on, each font row twice when doubled.
        set_text("A");
        ScrollStep(*in);
        const int rows_per_byte = c.double_height ? 2 : 1;
        const int font_height = c.height / rows_per_byte;
        for (int r = 0; r < kBandRows; ++r) {
            const int glyph_row = r - c.top - 1;
            const uint8_t bits =
                glyph_row >= 0 && glyph_row < c.height
                    ? m.mem.read8(c.glyphs + static_cast<uint16_t>('A' * font_height +
                                                                   glyph_row / rows_per_byte))
                    : 0;
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(d().GlyphStrip[r][x] != 0, (bits & (0x80 >> x)) != 0) << r << "," << x;
        }
    }
}

TEST_F(BandTest, Bounce) {
    struct Case {
        const char* what;
        uint16_t row, top, bottom;
        uint8_t mode;
        std::vector<uint16_t> rows;  // BandRow after each step
        uint8_t mode_after;
    };
    // The issue's limits 0 and 14 from row 0 moving down: rows 1 to 13 and
    // back, one extra frame on each end row, twice round.
    std::vector<uint16_t> issue;
    for (int lap = 0; lap < 2; ++lap) {
        for (uint16_t r = 1; r <= 13; ++r) issue.push_back(r);
        for (uint16_t r = 13; r >= 1; --r) issue.push_back(r);
    }
    const Case cases[] = {
        {"the issue's bounce", 0, 0, 14, 0, issue, 1},  // on row 1, turning at the next step
        {"mode 4 holds still", 5, 0, 14, 4, {5, 5, 5}, 4},
        {"moving up from row 0 with top 0 turns down at once", 0, 0, 14, 1, {0, 1, 2}, 0},
        {"any mode but 0 and 4 moves up", 5, 0, 14, 7, {4, 3}, 7},
        {"a row below the bottom comes back up", 50, 0, 14, 0, {50, 49, 48}, 1},
        {"a row above the top comes back down", 5, 20, 40, 1, {5, 6, 7}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d().BandRow = c.row;
        d().BandTop = c.top;
        d().BandBottom = c.bottom;
        d().BounceMode = c.mode;
        std::vector<uint16_t> rows;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            BounceStep(*in);
            rows.push_back(d().BandRow);
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(d().BounceMode, c.mode_after);
    }
}

// A band pixel is left out where the picture under it has a protected
// colour; what the band's own pixel holds does not matter.
TEST_F(BandTest, ProtectedPictureColoursStayInFront) {
    d().BandLeft = 0;
    d().BandRight = 320;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 320; ++x) picture()[y][x] = static_cast<uint8_t>(x);
    std::memset(d().BandBuffer, 200, sizeof d().BandBuffer);
    d().BandBuffer[5][100] = 7;  // a protected colour in the band, over picture colour 100
    d().BandBuffer[6][50] = 0;   // transparent
    // 7 is protected; 277, 265, 256 and the rest are above 255 and protect nothing.
    const uint16_t protect[8] = {7, 277, 265, 256, 0xFFFF, 300, 1000, 511};
    std::memcpy(d().ProtectedColours, protect, sizeof protect);
    ComposeBand(*in);
    const std::vector<uint8_t> s = screen();
    for (int r = 0; r < kBandRows; ++r) {
        for (int x = 0; x < 320; ++x) {
            uint8_t want = 200;
            if (static_cast<uint8_t>(x) == 7) want = 7;
            if (r == 5 && x == 100) want = 7;
            if (r == 6 && x == 50) want = 50;
            ASSERT_EQ(s[r * 320 + x], want) << r << "," << x;
        }
    }
}

TEST_F(BandTest, OnlyColumnsLeftToRightMinusOneAreDrawn) {
    struct Case {
        uint16_t left, right;
        int first, end;  // the columns drawn: first to end - 1
    };
    const Case cases[] = {{8, 309, 8, 309},
                          {100, 100, 0, 0},
                          {0, 320, 0, 320},
                          {300, 400, 300, 320},
                          {310, 305, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " to " << c.right);
        reset();
        std::memset(picture(), 1, sizeof picture());
        std::memset(d().BandBuffer, 200, sizeof d().BandBuffer);
        d().BandLeft = c.left;
        d().BandRight = c.right;
        ComposeBand(*in);
        const std::vector<uint8_t> s = screen();
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(s[10 * 320 + x], x >= c.first && x < c.end ? 200 : 1) << x;
    }
}

// The composed bytes (34 rows and 272 pixels of the next) land on the screen
// at 320 x BandRow; a row that would run past the picture composes at the
// nearest row inside it.
TEST_F(BandTest, ComposedRowsGoToTheScreenAtTheBandsRow) {
    struct Case {
        uint16_t band_row;
        int at;
    };
    for (const Case& c :
         {Case{0, 0}, Case{7, 7}, Case{165, 165}, Case{166, 165}, Case{0xFFFF, 0}}) {
        SCOPED_TRACE(c.band_row);
        reset();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                picture()[y][x] = static_cast<uint8_t>(1 + (y * 7 + x) % 250);
        std::memset(d().BandBuffer[1] + 10, 222, 11);
        d().BandRow = c.band_row;
        ComposeBand(*in);
        const std::vector<uint8_t> s = screen();
        const int start = c.at * 320;
        for (int o = 0; o < kPicturePixels; ++o) {
            uint8_t want = 0;  // the screen as the mode set left it
            if (o >= start && o < start + kComposeBytes) {
                const int r = (o - start) / 320, x = (o - start) % 320;
                want = r == 1 && x >= 10 && x <= 20 ? 222 : (&picture()[0][0])[o];
            }
            ASSERT_EQ(s[o], want) << o;
        }
    }
}

}  // namespace
