#include "host/core/viewport.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using host::PageFocus;
using host::Viewport;

// A page of blanks on black, with a run of light grey cells.
struct Page {
    std::array<uint8_t, pc::kTextPageBytes> cells{};
    Page() {
        for (size_t i = 0; i < cells.size(); i += 2) cells[i] = ' ';
    }
    void bar(int row, int column0, int column1, uint8_t attr = 0x7F) {
        for (int x = column0; x < column1; ++x) cells[(row * 80 + x) * 2 + 1] = attr;
    }
};

pc::CursorState hidden() {
    pc::CursorState c;
    c.start_line = 0x20;
    return c;
}

TEST(PageFocus, TheCursorElseTheOpenMenusBar) {
    Page p;
    EXPECT_EQ(host::page_focus(p.cells.data(), hidden()).row, -1) << "nothing to follow";
    p.bar(4, 55, 79);         // the main menu's chosen item, kept on light grey
    p.bar(14, 68, 80);        // the open menu's bar, shorter, lower
    p.bar(20, 3, 7);          // too short for a bar (art on light grey)
    p.bar(21, 10, 30, 0x1F);  // bright white on blue: not a bar
    const PageFocus f = host::page_focus(p.cells.data(), hidden());
    EXPECT_EQ(f.row, 14);
    EXPECT_EQ(f.column0, 68);
    EXPECT_EQ(f.column1, 80);

    pc::CursorState shown;
    shown.column = 9;
    shown.row = 3;
    const PageFocus c = host::page_focus(p.cells.data(), shown);
    EXPECT_EQ(c.row, 3);
    EXPECT_EQ(c.column0, 9);
    EXPECT_EQ(c.column1, 10);
    shown.row = 30;  // off the page: the VGA draws none
    EXPECT_EQ(host::page_focus(p.cells.data(), shown).row, 14);
}

TEST(PlacePage, WholeAndCentredWhereItFits) {
    struct Case {
        int columns, rows, left, top;
    };
    for (const Case& c : {Case{80, 25, 0, 0}, Case{200, 60, 60, 17}, Case{81, 26, 0, 0}}) {
        const Viewport v = host::place_page(c.columns, c.rows, {}, {});
        EXPECT_TRUE(v.whole()) << c.columns << "x" << c.rows;
        EXPECT_EQ(v.screen_left, c.left);
        EXPECT_EQ(v.screen_top, c.top);
        EXPECT_EQ(v.hint_row, -1);
    }
}

// Below the page's size: the focus stays in view, the window moves only
// when it must, the hint takes the last row, and with no focus the page's
// last rows (the pager's status row) show.
TEST(PlacePage, APartThatFollowsTheFocus) {
    const PageFocus main_bar{4, 55, 79}, quit_bar{8, 64, 79}, low_bar{20, 10, 20};
    Viewport v = host::place_page(60, 20, main_bar, {});
    EXPECT_EQ(v.columns, 60);
    EXPECT_EQ(v.rows, 19);
    EXPECT_EQ(v.hint_row, 19);
    EXPECT_EQ(v.page_top, 0);
    EXPECT_EQ(v.page_left, 19) << "the bar's right end in view";
    EXPECT_EQ(v.screen_left, 0);
    v = host::place_page(60, 20, quit_bar, v);
    EXPECT_EQ(v.page_top, 0) << "still in view: no move";
    EXPECT_EQ(v.page_left, 19);
    v = host::place_page(60, 20, low_bar, v);
    EXPECT_EQ(v.page_top, 2) << "just enough to bring row 20 in";
    EXPECT_EQ(v.page_left, 10);
    v = host::place_page(60, 20, {}, v);
    EXPECT_EQ(v.page_top, 6) << "the last 19 rows";
    EXPECT_EQ(v.page_left, 0);
    // A focus wider than the terminal: its start.
    v = host::place_page(20, 20, {3, 30, 70}, v);
    EXPECT_EQ(v.page_left, 30);
    // Only the rows short: the whole width, centred.
    v = host::place_page(100, 24, main_bar, {});
    EXPECT_EQ(v.columns, 80);
    EXPECT_EQ(v.screen_left, 10);
    EXPECT_EQ(v.rows, 23);
    // One row: the page's row of the focus, no hint.
    v = host::place_page(80, 1, quit_bar, {});
    EXPECT_EQ(v.rows, 1);
    EXPECT_EQ(v.page_top, 8);
    EXPECT_EQ(v.hint_row, -1);
}

TEST(ViewportHint, FitsTheTerminalAndEighty) {
    for (int columns : {200, 80, 79, 60, 41, 40, 16, 5, 1}) {
        const std::string hint = host::viewport_hint(columns, 20);
        EXPECT_LE(hint.size(), static_cast<size_t>(std::min(columns, 80))) << columns;
        EXPECT_FALSE(hint.empty());
        if (columns >= 16) {
            EXPECT_NE(hint.find("nlarge"), std::string::npos) << hint;
        }
    }
}

}  // namespace
