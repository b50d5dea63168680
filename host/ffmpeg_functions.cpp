#include "host/ffmpeg_functions.h"

#include "host/loaded_library.h"

namespace host::ff {

Functions lib;

bool load(std::string& why) {
    // The library files' own names, as the build found them.
    return load_functions(
        lib, {QUAGMZ_AVFORMAT_SONAME, QUAGMZ_AVCODEC_SONAME, QUAGMZ_AVUTIL_SONAME},
        [](LoadedLibraries& from, Functions& into) {
#define QUAGMZ_FFMPEG_FIND(name) from.find(#name, into.name)&&
            return QUAGMZ_FFMPEG_FUNCTIONS(QUAGMZ_FFMPEG_FIND) true;
#undef QUAGMZ_FFMPEG_FIND
        },
        why);
}

}  // namespace host::ff
