#include "host/terminal/terminfo.h"

#include <cstring>

#include "host/terminal/curses_functions.h"

namespace host::terminal {

std::string cap(const char* name) {
    const char* s = curses::lib.tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    // Without tputs the padding marks ("$<5>") would be sent as text; the
    // terminals that need padding delays are gone.
    std::string out;
    for (const char* p = s; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        out.push_back(*p);
    }
    return out;
}

bool has_flag(const char* name) {
    return curses::lib.tigetflag(const_cast<char*>(name)) > 0;
}

}  // namespace host::terminal
