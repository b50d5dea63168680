#include "host/curses_functions.h"

#include "host/loaded_library.h"

namespace host::curses {

Functions lib;

bool load(std::string& why) {
    // The library files' own names, as the build found them: ncursesw first,
    // then tinfo when terminfo is a library of its own.
    return load_functions(
        lib, {QUAGMZ_CURSES_SONAMES},
        [](LoadedLibraries& from, Functions& into) {
#define QUAGMZ_CURSES_FIND(name) from.find(#name, into.name)&&
            return QUAGMZ_CURSES_FUNCTIONS(QUAGMZ_CURSES_FIND) from.find("stdscr", into.stdscr);
#undef QUAGMZ_CURSES_FIND
        },
        why);
}

}  // namespace host::curses
