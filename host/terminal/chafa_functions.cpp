#include "host/terminal/chafa_functions.h"

namespace host::chafa {

Functions lib;

bool load(std::string& why) {
    // chafa's own file first, then glib's, as the build found them.
    return load_functions(
        lib, {QUAGMZ_CHAFA_SONAMES},
        [](LoadedLibraries& from, Functions& into) {
            return QUAGMZ_CHAFA_FUNCTIONS(QUAGMZ_LOADED_FIND) true;
        },
        why);
}

}  // namespace host::chafa
