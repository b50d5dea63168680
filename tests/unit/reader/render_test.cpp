// The ANSI renderer: control bytes, escape sequences, scrolling and capture.
#include <gtest/gtest.h>

#include "tests/fixtures/reader_fixture.h"

namespace {
using testing_support::ReaderFixture;

// Results are read at two stages: render() leaves the captured lines for lines(), while
// render_no_flush() leaves the page, the cursor and the attribute to be looked at. The loops over
// rendered cases call discard() after each one, so that no case sees the lines of the one before.
class Render : public ReaderFixture {};

// Puts ESC [ before s, so esc("5H") is the sequence for row 5. The hex escape ends at the bracket,
// which is no hex digit.
std::string esc(const std::string& s) {
    return "\x1b[" + s;
}

TEST_F(Render, LineEndsAndWrapping) {
    struct Case {
        const char* name;
        std::string bytes;
        // The length of the text decides how many cells are compared. Unwritten cells hold 0, and
        // a run of them is built with a count because a plain literal ends at its first NUL.
        std::vector<std::pair<int, std::string>> line_starts;  // line number, expected first chars
    };
    const std::string eighty(80, 'a');
    const std::vector<Case> cases = {
        {"CR LF ends a line once",
         "one\r\ntwo\r\n",
         {{1, "one\0"}, {2, "two\0"}, {3, std::string(3, '\0')}}},
        {"bare LF runs on", "one\ntwo", {{1, "onetwo"}, {2, std::string(3, '\0')}}},
        {"80 bytes then CR give one line", eighty + "\r\nb", {{1, eighty}, {2, "b"}}},
        {"81st byte wraps to the next row", eighty + "bc", {{1, eighty}, {2, "bc"}}},
        {"tab and byte 26 are dropped",
         "a\tb\x1a"
         "c",
         {{1, "abc"}}},
        {"ESC and a byte other than [ print neither", "a\x1bxb", {{1, "ab"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        render(c.bytes);
        const auto ls = lines();
        // No case scrolls, so the list is just the 25 rows of the page. The assertion also keeps
        // the index n - 1 below within bounds.
        ASSERT_EQ(ls.size(), 25u);
        for (const auto& [n, text] : c.line_starts)
            EXPECT_EQ(line_text(ls[n - 1], 1, static_cast<int>(text.size())), text) << "line " << n;
        discard();
    }
    // Checked once after the loop: a line that any of the cases failed to give back would still be
    // missing from the heap here.
    EXPECT_EQ(rt.heap_free_bytes(), pc::kHeapBytes);
}

// After "ab" the cursor is in column 3. Byte 8 writes a blank there with the current attribute 7,
// and the b in column 2 stays.
TEST_F(Render, BackspaceBlanksUnderTheCursorWithoutMoving) {
    render_no_flush("ab\x08");
    EXPECT_EQ(page(3, 1).ch, ' ');
    EXPECT_EQ(page(3, 1).attr, 7);
    EXPECT_EQ(r->CursorX, 3);
    EXPECT_EQ(page(2, 1).ch, 'b');
}

TEST_F(Render, CursorSequences) {
    struct Case {
        const char* name;
        std::string bytes;
        // Column first, while the sequences give the row first: "12;40f" ends at x 40, y 12.
        int x, y;
    };
    // Column 81 is a valid resting place, one past the last cell. C takes off one row's width at
    // most: 79 + 3 = 82 becomes column 2 of the next row, but 1 + 200 = 201 becomes 121, from
    // which D by 10 reaches 111. With 32767 the column is held at 255.
    const std::vector<Case> cases = {
        {"H homes", "abc\r\n\r\n" + esc("H"), 1, 1},
        {"f homes", "abc\r\n" + esc("f"), 1, 1},
        {"row only", esc("5H"), 1, 5},
        {"empty row, column 7", esc(";7H"), 7, 1},
        {"row and column", esc("12;40f"), 40, 12},
        {"D by 300 moves one column", esc("1;40H") + esc("300D"), 39, 1},
        {"D by 10", esc("1;40H") + esc("10D"), 30, 1},
        {"C wraps once past column 80", esc("1;79H") + esc("3C"), 2, 2},
        {"B past the bottom stays on row 25", esc("25;1H") + esc("5B"), 1, 25},
        {"A and B by one without a count", esc("10;5H") + esc("A") + esc("A") + esc("B"), 5, 9},
        {"s and u", esc("7;9H") + esc("s") + esc("H") + esc("u"), 9, 7},
        // Positions that would leave the page are brought back onto it.
        {"A stops at row 1", esc("3;5H") + esc("200A"), 5, 1},
        {"D stops at column 1", esc("1;5H") + esc("9D"), 1, 1},
        {"row and column above the page clamp", esc("99;99H"), 81, 25},
        {"zero and negative positions clamp", esc("0;-4H"), 1, 1},
        {"u before any s goes home", esc("9;9H") + esc("u"), 1, 1},
        {"C never wraps the column byte", esc("5;1H") + esc("32767C"), 255, 6},
        {"D moves back from a column past 81", esc("5;1H") + esc("200C") + esc("10D"), 111, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        render_no_flush(c.bytes);
        EXPECT_EQ(r->CursorX, c.x);
        EXPECT_EQ(r->CursorY, c.y);
        discard();
    }
}

TEST_F(Render, Attributes) {
    struct Case {
        std::string bytes;
        uint8_t attr;
    };
    // The low four bits are the foreground with 8 for bright, the next three the background, and
    // the top bit is blink. Colours are renumbered from ANSI to PC order: 31 is red, 4, and 44 is
    // blue, 1, so 0;1;5;31;44 gives 80 + 10 + 0C = 9C in hexadecimal. Codes such as 7 and 39
    // change nothing, and bright outlasts a change of colour.
    const std::vector<Case> cases = {
        {esc("0;1;5;31;44m"), 0x9C},
        {esc("1m"), 0x0F},
        {esc("1;31m") + esc("m"), 0x07},
        {esc("32m") + esc("39m"), 0x02},
        {esc("1;5;33;41m") + esc("7m"), 0xCE},
        {esc("34;47m") + esc("1m") + esc("36m"), 0x7B},
        {esc("30;40m"), 0x00},
        {esc("31m") + esc("$25;1m"), 0x0F},  // a hexadecimal parameter: $25 is 37, light grey
        {esc("5;0m"), 0x07},                 // 0 after 5 turns blink off again
        {esc("000000000000000031m"), 0x07},  // a parameter keeps 15 characters: "000...0" is 0
        // Past the 15th parameter the rest is dropped: the final 31 has no effect.
        {esc("1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31m"), 0x0F},
    };
    for (const Case& c : cases) {
        // Leaves out the ESC byte so that the trace can be printed.
        SCOPED_TRACE(c.bytes.substr(1));
        // The x puts a cell on the page, which shows that the attribute reaches what is written as
        // well as CurAttr.
        render_no_flush(c.bytes + "x");
        EXPECT_EQ(r->CurAttr, c.attr);
        EXPECT_EQ(page(1, 1).attr, c.attr);
        discard();
    }
}

// K blanks from the cursor to the end of the row and leaves the cursor in place. The blanks take
// the current attribute, here 17 hexadecimal: blue background, light grey foreground.
TEST_F(Render, ClearingSequences) {
    render_no_flush("abcdef" + esc("1;3H") + esc("44m") + esc("K"));
    EXPECT_EQ(page(2, 1).ch, 'b');
    for (int x = 3; x <= 80; ++x) {
        EXPECT_EQ(page(x, 1).ch, ' ');
        EXPECT_EQ(page(x, 1).attr, 0x17);
    }
    EXPECT_EQ(r->CursorX, 3);
}

TEST_F(Render, EraseDisplayDiscardsOnlyThePage) {
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\r\n";
    render(text + esc("2J") + "after");
    const auto ls = lines();
    // 30 lines end on row 31: six rows scrolled off and stay captured.
    ASSERT_EQ(ls.size(), 6u + 25u);
    EXPECT_EQ(line_text(ls[0], 1, 6), "line 1");
    EXPECT_EQ(line_text(ls[5], 1, 6), "line 6");
    EXPECT_EQ(line_text(ls[6], 1, 5), "after");
    EXPECT_EQ(line_text(ls[7], 1, 5), std::string(5, '\0'));
}

// A CR alone moves down a row, so on row 25 it scrolls. The new row has character 0 but a real
// attribute, 47 hexadecimal for the red background.
TEST_F(Render, ScrollingFillsTheNewRowWithTheCurrentBackground) {
    render_no_flush(esc("25;1H") + esc("41m") + "\r");
    EXPECT_EQ(r->CursorY, 25);
    EXPECT_EQ(page(1, 25).ch, 0);
    EXPECT_EQ(page(80, 25).attr, 0x47);
}

TEST_F(Render, ListSizes) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t lines;
    };
    std::string long_text;
    // Each line end advances a row, so the cursor finishes on an empty row 100.
    for (int i = 1; i <= 99; ++i) long_text += "L" + std::to_string(i) + "\r\n";
    const std::vector<Case> cases = {
        {"empty article", "", 25},
        {"one line", "just one", 25},
        {"99 lines end on the 100th", long_text, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        render(c.bytes);
        const auto ls = lines();
        EXPECT_EQ(ls.size(), c.lines);
        // The back links walk the same lines from the last to the first.
        size_t back = 0;
        for (pc::FarPtr p = r->LastLine; !p.is_null(); p = r->Line(p).Prev()) ++back;
        EXPECT_EQ(back, c.lines);
        EXPECT_TRUE(r->Line(r->FirstLine).Prev().is_null());
        discard();
    }
    // Cells holds characters and attributes alike, so an untouched row has attribute 0 too, not
    // the default 7.
    render("");
    for (const auto* l : lines())
        for (uint8_t b : l->Cells) ASSERT_EQ(b, 0);
    discard();
    render(long_text);
    const auto ls = lines();
    // The explicit length keeps the NUL, so the third cell must be unwritten; comparing two cells
    // would also accept L10.
    EXPECT_EQ(line_text(ls[0], 1, 3), std::string("L1\0", 3));
    EXPECT_EQ(line_text(ls[98], 1, 3), "L99");
    EXPECT_EQ(ls[99]->Cells[0], 0);
}

TEST(ParseNumber, Forms) {
    struct Case {
        const char* text;
        int16_t value;
    };
    // Malformed text gives 0, and so does a blank after the digits, though blanks before them are
    // skipped. A number that fits 32 bits keeps its low 16 as a signed value: 65537 is 10001
    // hexadecimal and gives 1, 65535 gives -1.
    const Case cases[] = {
        {"", 0},           {"   ", 0},         {"12", 12},
        {"  12", 12},      {"12 ", 0},         {"+5", 5},
        {"-5", -5},        {"1a", 0},          {"$1F", 31},
        {"$ff", 255},      {"$", 0},           {"-", 0},
        {"65537", 1},      {"65535", -1},      {"2147483647", -1},
        {"2147483648", 0}, {"-2147483648", 0}, {"$FFFFFFFF", -1},
        {"$100000000", 0}, {"?25", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reader::Reader::ParseNumber(reader::ShortString<15>(c.text)), c.value) << c.text;
    }
}

}  // namespace
