// The pager: window moves, the two layouts, and leaving.
#include <gtest/gtest.h>

#include "tests/fixtures/reader_fixture.h"

namespace {
using testing_support::key;
using testing_support::keys_of;
using testing_support::ReaderFixture;

class Pager : public ReaderFixture {
  protected:
    // An article whose list has exactly n lines, line k starting with "Lk".
    void make_list(int n) {
        std::string text;
        for (int i = 1; i < n; ++i) text += "L" + std::to_string(i) + "\r\n";
        if (n < 25) text = "L1";
        render(text);
    }
    int line_number(pc::FarPtr p) {
        int n = 1;
        for (pc::FarPtr q = r->FirstLine; !(q == p); q = r->Line(q).Next()) ++n;
        return n;
    }
    // Runs the pager over the list with the keys; the script ends it.
    int top_after(const std::vector<host::KeyStroke>& keys, uint8_t kind = reader::KindAnsi) {
        host = testing_support::ScriptHost{};
        host.keys = keys;
        try {
            r->RunPager(kind, reader::Text("Title"), reader::Text("Author"));
        } catch (const host::RunEnded&) {
        }
        return line_number(r->TopLine);
    }
};

TEST_F(Pager, Moves) {
    struct Case {
        int lines;
        std::initializer_list<const char*> keys;
        int top;
    };
    const Case cases[] = {
        {25, {}, 1},
        {25, {"down", "down", "down", "down", "down"}, 6},
        {25, {"down", "down", "down", "down", "down", "down"}, 6},
        {25, {"end"}, 6},
        {25, {"pgdn"}, 6},
        {25, {"up"}, 1},
        {100, {"pgdn"}, 20},
        {100, {"pgdn", "pgup"}, 1},
        {100, {"pgdn", "pgdn", "down", "pgup"}, 20},  // PgUp from line 40
        {100, {"end"}, 81},
        {100, {"end", "up", "up", "up", "up", "up", "up", "pgdn"}, 81},  // PgDn from 75 stops at 81
        {100, {"end", "down", "pgdn"}, 81},
        {100, {"end", "home"}, 1},
        {100, {"pgdn", "up"}, 19},
        // Keys the pager does not know change nothing.
        {100,
         {"pgdn", "enter", "a", "tab", "f1", "f10", "left", "right", "ins", "del", "space"},
         20},
    };
    for (const Case& c : cases) {
        std::string trace = std::to_string(c.lines) + " lines:";
        for (const char* k : c.keys) trace += std::string(" ") + k;
        SCOPED_TRACE(trace);
        make_list(c.lines);
        ASSERT_EQ(lines().size(), static_cast<size_t>(c.lines));
        EXPECT_EQ(top_after(keys_of(c.keys)), c.top);
        // The window shows TopLine and the 19 after it, line numbers in column 1.
        const std::string expected = "L" + std::to_string(c.top);
        EXPECT_EQ(screen_text(1, reader::WindowTop, static_cast<int>(expected.size())), expected);
        discard();
    }
}

TEST_F(Pager, RedrawsOnlyWhenAMoveIsDue) {
    struct Case {
        const char* key;
        bool redraws;
    };
    // From the first line of a 25-line list: Up cannot move and so draws
    // nothing; Home, PgUp and End always redraw; Down moves.
    const Case cases[] = {
        {"up", false}, {"home", true}, {"pgup", true}, {"end", true}, {"down", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        make_list(25);
        host.keys = {key(c.key)};
        host.before_key = [&](size_t) { m.mem.write8(pc::FarPtr(pc::kTextSegment, 4 * 160), '#'); };
        try {
            r->RunPager(reader::KindAnsi, reader::Text("T"), reader::Text("A"));
        } catch (const host::RunEnded&) {
        }
        EXPECT_EQ(screen(1, 5).ch == '#', !c.redraws);
        host = {};
        discard();
    }
    // Down at the lowest position does not redraw either.
    make_list(25);
    host.keys = keys_of({"end", "down"});
    host.before_key = [&](size_t i) {
        if (i == 1) m.mem.write8(pc::FarPtr(pc::kTextSegment, 4 * 160), '#');
    };
    try {
        r->RunPager(reader::KindAnsi, reader::Text("T"), reader::Text("A"));
    } catch (const host::RunEnded&) {
    }
    EXPECT_EQ(screen(1, 5).ch, '#');
}

TEST_F(Pager, TextLayoutShowsColumnsOneTo73FromColumn7) {
    render(std::string(80, 'x').replace(0, 1, "A").replace(72, 1, "Z").replace(73, 1, "!"));
    top_after({}, reader::KindText);
    const uint8_t clear_attr = rt.text_attr();
    EXPECT_EQ(screen(7, 5).ch, 'A');
    EXPECT_EQ(screen(79, 5).ch, 'Z');
    for (int x : {1, 6, 80}) {
        EXPECT_EQ(screen(x, 5).ch, ' ') << x;
        EXPECT_EQ(screen(x, 5).attr, clear_attr) << x;
    }
    EXPECT_EQ(screen(23, 2).ch, 'T');
    EXPECT_EQ(screen_text(23, 3, 6), "Author");
    EXPECT_EQ(screen(23, 3).attr, 15);
}

TEST_F(Pager, AnsiLayoutShowsAllEightyColumns) {
    render(std::string(80, 'y').replace(0, 1, "A").replace(79, 1, "Z"));
    top_after({}, reader::KindAnsi);
    EXPECT_EQ(screen(1, 5).ch, 'A');
    EXPECT_EQ(screen(80, 5).ch, 'Z');
    EXPECT_EQ(screen(1, 6).ch, 0);  // blank captured rows show as zero cells
}

TEST_F(Pager, LeavingFreesEveryLineAndPutsTheScreenBack) {
    for (int i = 0; i < 4000; i += 2)
        m.mem.write16(pc::FarPtr(pc::kTextSegment, static_cast<uint16_t>(i)), 0x1E41);
    const std::vector<uint8_t> before(m.video.text_page(), m.video.text_page() + 4000);
    make_list(100);
    top_after(keys_of({"pgdn"}));
    r->LeavePager();
    EXPECT_EQ(std::vector<uint8_t>(m.video.text_page(), m.video.text_page() + 4000), before);
    EXPECT_EQ(rt.heap_free_bytes(), pc::kHeapBytes);
    EXPECT_EQ(r->ScreenBase, pc::FarPtr(pc::kTextSegment, 0));
}

}  // namespace
