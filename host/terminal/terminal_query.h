// What the terminal says about itself when asked: its graphics protocols and
// its cell size in pixels. The questions go out together, ending with the
// primary device attributes (DA1), which every terminal answers, so a reply
// to that one means every other reply that was coming has come.
#pragma once
#include <string>
#include <string_view>

#include "host/core/options.h"

namespace host::terminal {

struct TerminalReplies {
    bool answered = false;                // the DA1 reply came
    bool kitty = false;                   // kitty's graphics protocol said OK to a query image
    bool sixel = false;                   // DA1 lists sixel graphics (4)
    bool iterm = false;                   // XTVERSION names a terminal with iTerm2's inline images
    int cell_width = 0, cell_height = 0;  // pixels of a cell; 0: not said
};

// The questions: a kitty query image (i=31, a=q, one pixel), the cell size
// (CSI 16 t), the terminal's name and version (XTVERSION), then DA1.
std::string terminal_queries();

// Reads the terminal's bytes as they come: replies are taken into replies;
// every other byte (a key typed meanwhile) is appended to keys. An
// unfinished sequence at the end waits in pending for the next bytes.
// Returns replies.answered.
bool read_replies(std::string_view bytes, std::string& pending, TerminalReplies& replies,
                  std::string& keys);

// What auto and the others come to for these replies: auto takes kitty's
// protocol, then iTerm2's, then sixel, else symbols.
TerminalGraphics choose_graphics(TerminalGraphics wanted, const TerminalReplies& replies);

}  // namespace host::terminal
