// The ncurses functions the terminal display calls, loaded with ncursesw (and
// terminfo's tinfo, where it is a library of its own) when the terminal display
// starts (see loaded_library.h): headless runs and magtool never need them.
// Calls go through curses::lib under the functions' own names:
// curses::lib.newterm(...). The library's stdscr is a variable, so it is looked
// up as one: *curses::lib.stdscr.
#pragma once
// Without its function-like macros (timeout(), clear(), getch(), ...), which
// would take over names of our own.
#define NCURSES_NOMACROS 1
#include <curses.h>

#include <string>

#include "host/core/loaded_library.h"

// clang-format off
#define QUAGMZ_CURSES_FUNCTIONS(X) \
    X(cbreak) \
    X(delscreen) \
    X(endwin) \
    X(keypad) \
    X(meta) \
    X(newterm) \
    X(noecho) \
    X(nonl) \
    X(set_escdelay) \
    X(tigetflag) \
    X(tigetnum) \
    X(tigetstr) \
    X(wgetch) \
    X(wtimeout)
// clang-format on

namespace host::curses {

struct Functions {
    QUAGMZ_CURSES_FUNCTIONS(QUAGMZ_LOADED_POINTER)
    WINDOW** stdscr = nullptr;
};

// Filled in by load(); empty before.
extern Functions lib;

// Loads ncursesw and fills lib, once for the process: true when every function
// was found, else false with why (one line) on every call.
bool load(std::string& why);

}  // namespace host::curses
