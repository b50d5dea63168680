#include "host/record/ffmpeg_functions.h"

namespace host::ff {

Functions lib;

bool load(std::string& why) {
    // The library files' own names, as the build found them.
    return load_functions(
        lib, {QUAGMZ_FFMPEG_SONAMES},
        [](LoadedLibraries& from, Functions& into) {
            return QUAGMZ_FFMPEG_FUNCTIONS(QUAGMZ_LOADED_FIND) true;
        },
        why);
}

}  // namespace host::ff
