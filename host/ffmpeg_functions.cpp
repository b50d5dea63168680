#include "host/ffmpeg_functions.h"

#include <mutex>

#include "host/loaded_library.h"

namespace host::ff {

Functions lib;

bool load(std::string& why) {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        // The library files' own names, as the build found them.
        static LoadedLibraries libraries{QUAGMZ_AVFORMAT_SONAME, QUAGMZ_AVCODEC_SONAME,
                                          QUAGMZ_AVUTIL_SONAME};
        Functions found;
        bool all = libraries.ok();
#define QUAGMZ_FFMPEG_FIND(name) all = all && libraries.find(#name, found.name);
        QUAGMZ_FFMPEG_FUNCTIONS(QUAGMZ_FFMPEG_FIND)
#undef QUAGMZ_FFMPEG_FIND
        if (all)
            lib = found;
        else
            failure = libraries.why();
    });
    why = failure;
    return failure.empty();
}

}  // namespace host::ff
