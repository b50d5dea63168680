#include "host/sdl_functions.h"

#include "host/loaded_library.h"

namespace host::sdl {

Functions lib;

bool load(std::string& why) {
    // The library file's own name, as the build found it.
    return load_functions(
        lib, {QUAGMZ_SDL2_SONAME},
        [](LoadedLibraries& from, Functions& into) {
#define QUAGMZ_SDL_FIND(name) from.find(#name, into.name)&&
            return QUAGMZ_SDL_FUNCTIONS(QUAGMZ_SDL_FIND) true;
#undef QUAGMZ_SDL_FIND
        },
        why);
}

}  // namespace host::sdl
