/*
 * Feeds recorded terminal replies through read_replies and checks what choose_graphics makes of
 * them. Replies fill a TerminalReplies, other bytes go out as keys, and an unfinished sequence
 * waits in pending for the next call, so the caller keeps all three across calls. The read is done
 * once the reply ending in "c" has arrived whole, and only then does a test ask for the choice.
 */
#include "host/terminal/terminal_query.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::TerminalGraphics;
using host::terminal::choose_graphics;
using host::terminal::read_replies;
using host::terminal::TerminalReplies;

// Each terminal's replies, whole or a byte at a time (a pty may split them
// anywhere), with keys typed between them.
TEST(TerminalReplies, EachTerminalsRepliesAndTheChoiceOfAuto) {
    struct Case {
        const char* terminal;
        std::string bytes;
        TerminalGraphics chosen;
        // The reply gives height before width: "6;20;10t" is a cell 10 wide and 20 high. Both stay
        // 0 when no usable size came.
        int cell_width, cell_height;
    } cases[] = {
        {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;22c",
         TerminalGraphics::Kitty, 10, 20},
        {"WezTerm", "\x1b[6;16;8t\x1bP>|WezTerm 20230712\x1b\\\x1b[?65;4;6;18;22c",
         TerminalGraphics::Iterm, 8, 16},
        {"iTerm2", "\x1bP>|iTerm2 3.5.0\x1b\\\x1b[?62;4c", TerminalGraphics::Iterm, 0, 0},
        {"xterm -ti vt340", "\x1b[6;13;7t\x1bP>|XTerm(379)\x1b\\\x1b[?63;1;2;4;6;9;15;22c",
         TerminalGraphics::Sixel, 7, 13},
        {"kitty's error", "\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62;22c", TerminalGraphics::Symbols, 0,
         0},
        {"tmux", "\x1b[?1;2c", TerminalGraphics::Symbols, 0, 0},
        {"a window size, not a cell's", "\x1b[4;600;800t\x1b[?1;2c", TerminalGraphics::Symbols, 0,
         0},
        {"a cell of no terminal", "\x1b[6;100000;9999t\x1b[?1;2c", TerminalGraphics::Symbols, 0, 0},
    };
    for (const Case& c : cases) {
        for (const bool bytewise : {false, true}) {
            SCOPED_TRACE(std::string(c.terminal) + (bytewise ? ", a byte at a time" : ""));
            const std::string typed = "a" + c.bytes + "\x1b[A";
            TerminalReplies r;
            std::string pending, keys;
            bool done = false;
            if (bytewise) {
                // Only the last result is kept, and that call gets just the "A" of the arrow key,
                // so the answer must stay true after the final reply has passed.
                for (const char b : typed) done = read_replies(std::string(1, b), pending, r, keys);
            } else {
                done = read_replies(typed, pending, r, keys);
            }
            EXPECT_TRUE(done);
            // The trailing arrow key may end up in either string, so the two are joined before
            // comparing.
            EXPECT_EQ(keys + pending, "a\x1b[A") << "the keys typed, and only they";
            EXPECT_EQ(choose_graphics(TerminalGraphics::Auto, r), c.chosen);
            EXPECT_EQ(r.cell_width, c.cell_width);
            EXPECT_EQ(r.cell_height, c.cell_height);
            // What is asked for is taken whatever the terminal said.
            EXPECT_EQ(choose_graphics(TerminalGraphics::Off, r), TerminalGraphics::Off);
            EXPECT_EQ(choose_graphics(TerminalGraphics::Sixel, r), TerminalGraphics::Sixel);
        }
    }
}

TEST(TerminalReplies, NoAnswerYet) {
    TerminalReplies r;
    std::string pending, keys;
    EXPECT_FALSE(read_replies("\x1b_Gi=31;OK\x1b\\\x1b[?62;2", pending, r, keys));
    EXPECT_TRUE(r.kitty);
    EXPECT_EQ(keys, "");
    EXPECT_EQ(pending, "\x1b[?62;2") << "the unfinished reply waits";
    // These two bytes mean nothing alone; they complete the reply only because pending is put
    // before them.
    EXPECT_TRUE(read_replies("2c", pending, r, keys));
    EXPECT_EQ(pending, "");
}

}  // namespace
