#include "pc/rom_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Font {
    const char* name;
    const uint8_t* data;
    int height;
};

const std::array<Font, 3> kFonts = {{
    {"8x8", pc::kRomFont8x8, 8},
    {"8x14", pc::kRomFont8x14, 14},
    {"8x16", pc::kRomFont8x16, 16},
}};

std::vector<uint8_t> glyph(const Font& f, int code) {
    const uint8_t* g = f.data + code * f.height;
    return {g, g + f.height};
}

bool pixel(const Font& f, int code, int row, int col) {
    return (f.data[code * f.height + row] >> (7 - col)) & 1;
}

// How many separate runs of set pixels a row has.
int runs(uint8_t row) {
    int starts = 0;
    for (int col = 0; col < 8; ++col) {
        bool set = (row >> (7 - col)) & 1;
        bool before = col > 0 && ((row >> (8 - col)) & 1);
        starts += set && !before;
    }
    return starts;
}

bool is_blank_code(int code) {
    return code == 0x00 || code == 0x20 || code == 0xFF;
}

// The rows from the first set one to the last set one.
std::vector<uint8_t> body(const Font& f, int code) {
    std::vector<uint8_t> g = glyph(f, code);
    auto first = std::find_if(g.begin(), g.end(), [](uint8_t r) { return r != 0; });
    auto last = std::find_if(g.rbegin(), g.rend(), [](uint8_t r) { return r != 0; }).base();
    return first < last ? std::vector<uint8_t>(first, last) : std::vector<uint8_t>{};
}

// Letters and digits drawn alike in all three sizes: their top and bottom
// rows and some rows inside. A glyph table out of code order, or with its
// bits the wrong way round, fails these.
TEST(RomFonts, GlyphsAreInCodeOrder) {
    struct Case {
        char ch;
        uint8_t top, bottom;
        std::vector<uint8_t> has;
    };
    const Case cases[] = {
        {'A', 0, 0xC6, {0xFE, 0x6C}},  // narrow apex, legs, crossbar
        {'B', 0xFC, 0xFC, {0x66, 0x7C}}, {'H', 0xC6, 0xC6, {0xFE}},
        {'L', 0xF0, 0xFE, {0x60}},       {'O', 0x7C, 0x7C, {0xC6}},
        {'T', 0x7E, 0x3C, {0x5A, 0x18}}, {'0', 0x38, 0x38, {0xD6}},  // the zero with a dot
        {'_', 0xFF, 0xFF, {}},
    };
    for (const Font& f : kFonts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.name) + " '" + c.ch + "'");
            std::vector<uint8_t> b = body(f, static_cast<uint8_t>(c.ch));
            ASSERT_FALSE(b.empty());
            if (c.top) {
                EXPECT_EQ(b.front(), c.top);
            }
            EXPECT_EQ(b.back(), c.bottom);
            for (uint8_t row : c.has)
                EXPECT_NE(std::find(b.begin(), b.end(), row), b.end()) << int(row);
        }
        EXPECT_NE(glyph(f, 'A'), glyph(f, 'B')) << f.name;
    }
}

TEST(RomFonts, OnlyTheBlankCodesAreBlankAndNoTwoCodesShareAGlyph) {
    for (const Font& f : kFonts) {
        std::map<std::vector<uint8_t>, int> seen;
        for (int code = 0; code < 256; ++code) {
            SCOPED_TRACE(std::string(f.name) + " code " + std::to_string(code));
            std::vector<uint8_t> g = glyph(f, code);
            bool blank = std::all_of(g.begin(), g.end(), [](uint8_t r) { return r == 0; });
            EXPECT_EQ(blank, is_blank_code(code));
            // A font that lets one glyph stand in for another (single-line box
            // pieces for double ones, arrows for triangles) repeats glyphs.
            if (!blank) {
                auto [it, fresh] = seen.emplace(g, code);
                EXPECT_TRUE(fresh) << "same glyph as code " << it->second;
            }
        }
    }
}

TEST(RomFonts, BlocksAndLines) {
    for (const Font& f : kFonts) {
        SCOPED_TRACE(f.name);
        const int h = f.height;
        for (uint8_t r : glyph(f, 0xDB)) EXPECT_EQ(r, 0xFF);  // full block
        std::vector<uint8_t> horiz = glyph(f, 0xC4);
        EXPECT_EQ(std::count(horiz.begin(), horiz.end(), 0xFF), 1);
        int full_columns = 0;
        for (int col = 0; col < 8; ++col) {
            bool full = true;
            for (int row = 0; row < h; ++row) full = full && pixel(f, 0xB3, row, col);
            full_columns += full;
        }
        EXPECT_GE(full_columns, 1);
        // Half blocks split the cell exactly, so a half drawn in one colour
        // looks the same as the other half with the colours exchanged.
        for (int row = 0; row < h; ++row) {
            EXPECT_EQ(glyph(f, 0xDF)[row] ^ glyph(f, 0xDC)[row], 0xFF) << "row " << row;
            EXPECT_EQ(glyph(f, 0xDD)[row] ^ glyph(f, 0xDE)[row], 0xFF) << "row " << row;
        }
        EXPECT_EQ(glyph(f, 0xDF).front(), 0xFF);
        EXPECT_EQ(glyph(f, 0xDD).front(), 0xF0);
    }
}

// Each box piece's strokes leave the cell exactly where those of the
// plain single and double lines (B3h, BAh, C4h, CDh) do, so neighbours join.
TEST(RomFonts, BoxPiecesMeetTheirNeighbours) {
    enum { N = 0, S = 1, D = 2 };  // no stroke, single, double
    struct Piece {
        int code, up, down, left, right;
    };
    const Piece pieces[] = {
        {0xB3, S, S, N, N}, {0xB4, S, S, S, N}, {0xB5, S, S, D, N}, {0xB6, D, D, S, N},
        {0xB7, N, D, S, N}, {0xB8, N, S, D, N}, {0xB9, D, D, D, N}, {0xBA, D, D, N, N},
        {0xBB, N, D, D, N}, {0xBC, D, N, D, N}, {0xBD, D, N, S, N}, {0xBE, S, N, D, N},
        {0xBF, N, S, S, N}, {0xC0, S, N, N, S}, {0xC1, S, N, S, S}, {0xC2, N, S, S, S},
        {0xC3, S, S, N, S}, {0xC4, N, N, S, S}, {0xC5, S, S, S, S}, {0xC6, S, S, N, D},
        {0xC7, D, D, N, S}, {0xC8, D, N, N, D}, {0xC9, N, D, N, D}, {0xCA, D, N, D, D},
        {0xCB, N, D, D, D}, {0xCC, D, D, N, D}, {0xCD, N, N, D, D}, {0xCE, D, D, D, D},
        {0xCF, S, N, D, D}, {0xD0, D, N, S, S}, {0xD1, N, S, D, D}, {0xD2, N, D, S, S},
        {0xD3, D, N, N, S}, {0xD4, S, N, N, D}, {0xD5, N, S, N, D}, {0xD6, N, D, N, S},
        {0xD7, D, D, S, S}, {0xD8, S, S, D, D}, {0xD9, S, N, S, N}, {0xDA, N, S, N, S},
    };
    for (const Font& f : kFonts) {
        const int h = f.height;
        auto column = [&](int code, int col) {
            std::vector<bool> c;
            for (int row = 0; row < h; ++row) c.push_back(pixel(f, code, row, col));
            return c;
        };
        const std::vector<bool> none(h, false);
        // The double lines really are two lines: two full rows, two runs of
        // full columns.
        std::vector<uint8_t> dh = glyph(f, 0xCD);
        EXPECT_EQ(std::count(dh.begin(), dh.end(), 0xFF), 2) << f.name;
        uint8_t dv = glyph(f, 0xBA)[0];
        for (uint8_t r : glyph(f, 0xBA)) EXPECT_EQ(r, dv) << f.name;
        EXPECT_EQ(runs(dv), 2) << f.name;

        const uint8_t vertical[3] = {0, glyph(f, 0xB3)[0], dv};
        const std::vector<bool> horizontal_left[3] = {none, column(0xC4, 0), column(0xCD, 0)};
        const std::vector<bool> horizontal_right[3] = {none, column(0xC4, 7), column(0xCD, 7)};
        for (const Piece& p : pieces) {
            SCOPED_TRACE(std::string(f.name) + " code " + std::to_string(p.code));
            EXPECT_EQ(glyph(f, p.code).front(), vertical[p.up]);
            EXPECT_EQ(glyph(f, p.code).back(), vertical[p.down]);
            EXPECT_EQ(column(p.code, 0), horizontal_left[p.left]);
            EXPECT_EQ(column(p.code, 7), horizontal_right[p.right]);
        }
    }
}

// 10h and 11h are solid triangles: every row one run of pixels, flush
// against a common edge, widest in the middle, and each the other mirrored.
TEST(RomFonts, PointersAreSolidMirroredTriangles) {
    for (const Font& f : kFonts) {
        SCOPED_TRACE(f.name);
        std::set<std::pair<int, int>> right, left;
        for (int row = 0; row < f.height; ++row) {
            for (int col = 0; col < 8; ++col) {
                if (pixel(f, 0x10, row, col)) right.insert({row, col});
                if (pixel(f, 0x11, row, col)) left.insert({row, 7 - col});
            }
        }
        ASSERT_FALSE(right.empty());
        // Mirrored: the same shape once shifted sideways.
        const int shift = right.begin()->second - left.begin()->second;
        std::set<std::pair<int, int>> moved;
        for (auto [row, col] : left) moved.insert({row, col + shift});
        EXPECT_EQ(moved, right);

        std::vector<int> widths;
        for (uint8_t r : body(f, 0x10)) {
            EXPECT_TRUE(r & 0x80) << "flat left edge";
            EXPECT_EQ(runs(r), 1);
            widths.push_back(std::popcount(r));
        }
        ASSERT_GE(widths.size(), 5u);
        auto peak = std::max_element(widths.begin(), widths.end());
        EXPECT_TRUE(std::is_sorted(widths.begin(), peak + 1));
        EXPECT_TRUE(std::is_sorted(peak, widths.end(), std::greater<int>()));
        EXPECT_EQ(widths.front(), 1);
        EXPECT_EQ(widths.back(), 1);
    }
}

}  // namespace
