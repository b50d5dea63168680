#include "host/sdl_functions.h"

#include <mutex>

#include "host/loaded_library.h"

namespace host::sdl {

Functions lib;

bool load(std::string& why) {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        // The library file's own name, as the build found it.
        static LoadedLibraries libraries{QUAGMZ_SDL2_SONAME};
        Functions found;
        bool all = libraries.ok();
#define QUAGMZ_SDL_FIND(name) all = all && libraries.find(#name, found.name);
        QUAGMZ_SDL_FUNCTIONS(QUAGMZ_SDL_FIND)
#undef QUAGMZ_SDL_FIND
        if (all)
            lib = found;
        else
            failure = libraries.why();
    });
    why = failure;
    return failure.empty();
}

}  // namespace host::sdl
