#include "host/window/sdl_functions.h"

namespace host::sdl {

Functions lib;

bool load(std::string& why) {
    // The library file's own name, as the build found it.
    return load_functions(
        lib, {QUAGMZ_SDL2_SONAMES},
        [](LoadedLibraries& from, Functions& into) {
            return QUAGMZ_SDL_FUNCTIONS(QUAGMZ_LOADED_FIND) true;
        },
        why);
}

}  // namespace host::sdl
