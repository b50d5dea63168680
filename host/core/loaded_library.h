// Shared libraries loaded when first needed, not at start: the window's SDL2
// and the video writer's FFmpeg bring in well over a hundred libraries of
// their own, and the terminal's ncursesw two, which every start of the
// programs and of magtool would otherwise pay for (up to tens of
// milliseconds) whether or not it uses them. Each user lists the functions it
// calls as an X-macro, and calls them through a table of pointers filled in
// from the libraries at first use.
#pragma once
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace host {

class LoadedLibraries {
  public:
    // Opens the libraries by their sonames (as the linker would have, so the
    // same files the build was made against). On failure, why() says which
    // could not be opened and the dynamic loader's reason, in one line.
    explicit LoadedLibraries(std::initializer_list<const char*> sonames);
    LoadedLibraries(const LoadedLibraries&) = delete;
    LoadedLibraries& operator=(const LoadedLibraries&) = delete;
    // They stay loaded to the end of the process: SDL and FFmpeg keep
    // threads and handlers of their own that may outlive any one user.
    ~LoadedLibraries() = default;

    bool ok() const { return why_.empty(); }
    const std::string& why() const { return why_; }

    // Fills pointer with the function name from the first of the libraries
    // that has it; false (and why() set) when none has.
    template <typename F>
    bool find(const char* name, F*& pointer) {
        void* p = lookup(name);
        pointer = reinterpret_cast<F*>(p);
        return p != nullptr;
    }

  private:
    void* lookup(const char* name);

    std::vector<void*> handles_;
    std::string why_;
};

// For a user's list of functions: a table member for each, typed as the
// function it points to,
#define QUAGMZ_LOADED_POINTER(name) decltype(&::name) name = nullptr;
// and each looked up from LoadedLibraries& from into the table into (a chain
// of &&, to end with true).
#define QUAGMZ_LOADED_FIND(name) from.find(#name, into.name)&&

// Fills table from the libraries named by sonames, once for the process:
// find(libraries, table) looks up each of the table's functions and says
// whether all were there. The table is filled only when all were (until then
// it stays empty); true then, else false with why (one line), on every call.
template <typename Table, typename Find>
bool load_functions(Table& table, std::initializer_list<const char*> sonames, Find find,
                    std::string& why) {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [&] {
        static LoadedLibraries libraries{sonames};
        Table found;
        if (libraries.ok() && find(libraries, found))
            table = found;
        else
            failure = libraries.why();
    });
    why = failure;
    return failure.empty();
}

}  // namespace host
