#include "host/terminal/curses_functions.h"

namespace host::curses {

Functions lib;

bool load(std::string& why) {
    // The library files' own names, as the build found them: ncursesw first,
    // then tinfo when terminfo is a library of its own.
    return load_functions(
        lib, {QUAGMZ_NCURSESW_SONAMES},
        [](LoadedLibraries& from, Functions& into) {
            return QUAGMZ_CURSES_FUNCTIONS(QUAGMZ_LOADED_FIND) from.find("stdscr", into.stdscr);
        },
        why);
}

}  // namespace host::curses
