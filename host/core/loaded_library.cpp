/*
 * Opens the listed libraries in order, stopping at the first that fails, and finds functions by
 * name in those opened, with why_ holding the failure.
 */
#include "host/core/loaded_library.h"

#include <dlfcn.h>

namespace host {

LoadedLibraries::LoadedLibraries(std::initializer_list<const char*> sonames) {
    for (const char* soname : sonames) {
        // Local: their symbols serve only the table that asked for them.
        void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = ::dlerror();
            why_ = std::string("cannot load ") + soname + ": " + (reason ? reason : "not found");
            return;
        }
        handles_.push_back(handle);
    }
}

void* LoadedLibraries::lookup(const char* name) {
    if (!ok()) return nullptr;
    for (void* handle : handles_)
        if (void* p = ::dlsym(handle, name)) return p;
    // Setting why_ makes ok() false, so every later lookup returns null without searching.
    why_ = std::string("the library has no ") + name + " (another version than the build's?)";
    return nullptr;
}

}  // namespace host
