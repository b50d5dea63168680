// The whole program: start-up, the main menu, the sections and the ends.
#include <gtest/gtest.h>

#include "host/core/dumps.h"
#include "tests/fixtures/reader_fixture.h"

namespace {
using testing_support::InTempDir;
using testing_support::keys_of;
using testing_support::ReaderFixture;

// Each test queues keys, runs the whole program and then reads the screen it left. Exit code 124
// means the keys ran out while the program was still waiting, so the screen is as it stood at that
// moment; 0 means it ended itself.
class Menus : public ReaderFixture {
  protected:
    InTempDir dir;  // no index, no archive: every article shows an empty window

    // The rows (1-25) whose first cell at column is in the highlight attribute.
    std::vector<int> highlighted(int column) const {
        // Rows come out top to bottom. A bar that does not cover the given column is missed, so
        // callers pick one that every label reaches.
        std::vector<int> rows;
        for (int y = 1; y <= 25; ++y)
            if (screen(column, y).attr == reader::HighlightAttr) rows.push_back(y);
        return rows;
    }
    int run(std::initializer_list<const char*> keys) {
        host.keys = keys_of(keys);
        return run_main();
    }
};

TEST_F(Menus, MainMenuHighlight) {
    struct Case {
        std::initializer_list<const char*> keys;
        int row;
    };
    // The bar wraps both ways: up from row 5 goes to 9, and five downs come back to 5. The other
    // keys leave it where it is, as does left after two downs, on row 7.
    const Case cases[] = {
        {{}, 5},
        {{"up"}, 9},
        {{"up", "down"}, 5},
        {{"down", "down", "down", "down", "down"}, 5},
        {{"left", "right", "pgup", "pgdn", "home", "end", "a", "space", "tab", "f1"}, 5},
        {{"down", "down", "left"}, 7},
    };
    for (const Case& c : cases) {
        // A fresh start for each case, so that the last one's bar and screen do not carry over.
        restart();
        EXPECT_EQ(run(c.keys), 124);
        const auto rows = highlighted(79);
        // Asserted first because rows[0] must exist.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], c.row);
    }
}

TEST_F(Menus, MainMenuLabelsAndBar) {
    run({});
    EXPECT_EQ(screen_text(57, 5, 23), " Main                  ");
    for (int x = 57; x <= 79; ++x) EXPECT_EQ(screen(x, 5).attr, reader::HighlightAttr);
    EXPECT_EQ(screen_text(65, 9, 5), " Quit");
    EXPECT_EQ(screen(65, 9).attr, reader::NormalAttr);
    // The bar ends at column 79; column 80 has not been written.
    EXPECT_EQ(screen(80, 5).ch, 0);
    EXPECT_EQ(host::cursor_dump(m), "1 1 hidden\n");
}

TEST_F(Menus, EndsOfTheProgram) {
    struct Case {
        std::initializer_list<const char*> keys;
        int highlighted_row;
    };
    // Esc ends the program from the main menu, and so does Enter on the last row. Inside a section
    // the first Esc goes back to the main menu and the second one ends.
    const Case cases[] = {
        {{"esc"}, 5},
        {{"down", "esc"}, 6},
        {{"up", "enter"}, 9},
        {{"down", "enter", "esc", "esc"}, 6},
    };
    for (const Case& c : cases) {
        restart();
        EXPECT_EQ(run(c.keys), 0);
        EXPECT_EQ(host::cursor_dump(m), "1 24 visible\n");
        EXPECT_EQ(m.video.cursor().start_line, 6);
        EXPECT_EQ(m.video.cursor().end_line, 7);
        EXPECT_EQ(highlighted(79), std::vector<int>{c.highlighted_row});
    }
}

TEST_F(Menus, SectionsStartOnTheirFirstRowAndKeepTheMainEntryLit) {
    struct Case {
        int main_row;
        std::initializer_list<const char*> keys;
        // The columns are those of the bar on first_row.
        int first_row, last_row, first_column, end_column;
    };
    const Case cases[] = {
        {5, {"enter"}, 16, 21, 68, 79},
        {6, {"down", "enter"}, 15, 21, 69, 80},
        {7, {"down", "down", "enter"}, 16, 21, 67, 80},
        {8, {"up", "up", "enter"}, 19, 21, 62, 79},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main_row);
        restart();
        EXPECT_EQ(run(c.keys), 124);
        // The bar covers the first row's whole padded label.
        for (int x = c.first_column; x <= c.end_column; ++x)
            EXPECT_EQ(screen(x, c.first_row).attr, reader::HighlightAttr) << x;
        // The next row starts two columns to the left, so this column lies inside its label and
        // must be in the normal attribute.
        EXPECT_EQ(screen(c.first_column, c.first_row + 1).attr, reader::NormalAttr);
        EXPECT_EQ(screen(79, c.main_row).attr, reader::HighlightAttr);
        // Staircase: each row starts two columns further left and ends in the same column.
        const int rows = c.last_row - c.first_row;
        // For the second case, 69 - 2 * 6 = 57 is where row 21 begins, with the label's leading
        // space.
        EXPECT_EQ(screen(c.first_column - 2 * rows, c.last_row).ch, ' ');
        EXPECT_EQ(screen(c.end_column, c.last_row).attr, reader::NormalAttr);
    }
}

TEST_F(Menus, EscFromASectionErasesItsRows) {
    host.keys = keys_of({"down", "enter", "esc"});
    EXPECT_EQ(run_main(), 124);
    for (int y = 15; y <= 21; ++y) {
        // The left edge of the staircase: 69 on row 15, 57 on row 21.
        const int first = 69 - 2 * (y - 15);
        for (int x = first; x <= 80; ++x) {
            ASSERT_EQ(screen(x, y).ch, ' ') << x << "," << y;
            ASSERT_EQ(screen(x, y).attr, reader::EraseAttr) << x << "," << y;
        }
    }
    EXPECT_EQ(highlighted(79), std::vector<int>{6});
    EXPECT_EQ(screen_text(57, 5, 5), " Main");
}

TEST_F(Menus, AnArticleReturnsToTheSameRowAndScreen) {
    std::vector<uint8_t> before;
    host.keys = keys_of({"enter", "down", "down", "enter", "esc"});
    // The hook gets the zero-based index of the key about to be read: 3 is the second Enter, with
    // the section on screen, and 4 is the Esc, with the article open.
    host.before_key = [&](size_t i) {
        if (i == 3) before.assign(m.video.text_page(), m.video.text_page() + 4000);
        if (i == 4) {
            // In the pager: the frame with the title, the empty author, a black window.
            EXPECT_EQ(screen_text(23, 2, 22), "Scene News and Rumours");
            EXPECT_EQ(screen_text(23, 3, 8), "Zed Zero");
            EXPECT_EQ(screen(7, 5).ch, 0);  // a text article's window starts in column 7
            EXPECT_EQ(screen(40, 24).attr, 0);
        }
    };
    EXPECT_EQ(run_main(), 124);
    // Byte for byte the same page, so the bar is back on the row the article was opened from.
    EXPECT_EQ(std::vector<uint8_t>(m.video.text_page(), m.video.text_page() + 4000), before);
    EXPECT_EQ(r->MenuChoice, 3);
    // The article must give back all the heap it took.
    EXPECT_EQ(rt.heap_free_bytes(), pc::kHeapBytes);
}

TEST_F(Menus, CtrlBreakEndsWith255AndCaretC) {
    // Zero-based column and row, so "^C" shows on row 4 in the screen's 1-based count and the
    // cursor ends on row 5.
    m.video.set_cursor_position(0, 3);
    host.keys = keys_of({"down", "ctrl-break"});
    EXPECT_EQ(run_main(), 255);
    EXPECT_EQ(screen_text(1, 4, 2), "^C");
    EXPECT_EQ(screen(1, 4).attr, 0x07);
    EXPECT_EQ(host::cursor_dump(m), "1 5 visible\n");
    EXPECT_TRUE(m.keyboard.empty());
}

TEST_F(Menus, StartUpSwitchesAGraphicsModeBackToText) {
    // The BIOS keeps the current video mode in this byte; 0x13 is the 320 by 200 graphics mode.
    m.mem.write8(pc::FarPtr(0x40, 0x49), 0x13);
    m.mem.write16(pc::FarPtr(pc::kTextSegment, 0), 0x9E41);  // blink bit set under the cursor
    run({});
    EXPECT_EQ(m.video.mode(), 3);
    // 0x07, not the 0x1E the next test gets from the same cell: after the mode switch the old cell
    // no longer counts.
    EXPECT_EQ(rt.text_attr(), 0x07);
}

TEST_F(Menus, RuntimeTakesTheAttributeUnderTheCursorWithoutBlink) {
    // The attribute is the high byte, 0x9E; without the blink bit 0x80 it is 0x1E.
    m.mem.write16(pc::FarPtr(pc::kTextSegment, 0), 0x9E41);
    run({});
    EXPECT_EQ(rt.text_attr(), 0x1E);
}

}  // namespace
