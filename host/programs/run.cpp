// The pick of a display, the one place that knows them all, and the
// recorder: the programs' main()s call it, and core's run makes its host and
// its --video with them.
#include "host/programs/run.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#ifndef __EMSCRIPTEN__
#include "host/ansi/ansi.h"
#include "host/headless/headless.h"
#include "host/terminal/terminal.h"
#endif
#ifdef QUAGMZ_HAVE_VIDEO
#include "host/record/recorder.h"
#endif
#ifdef QUAGMZ_HAVE_SDL2
#include "host/window/window.h"
#endif
#ifdef __EMSCRIPTEN__
#include "host/web/web_host.h"
#endif

namespace host {
namespace {

#ifndef __EMSCRIPTEN__
// Whether a window can be opened unasked: a desktop, and SDL2 to load.
bool window_can_open() {
#ifdef QUAGMZ_HAVE_SDL2
    return display_available() && window_library_loads();
#else
    return false;
#endif
}
#endif

// The host, as --display says or as the place suggests.
// program_name: the name the program was called by; built_in: its own
// (reader, intro, quagmz), which the window's title shows.
std::unique_ptr<Host> make_host(const Options& options, KeyScript& script, Outputs& outputs,
                                const std::string& program_name, const char* built_in,
                                bool prefer_window) {
#ifdef __EMSCRIPTEN__
    // The page is the web build's one display.
    (void)prefer_window;
    (void)program_name;
    (void)built_in;
    return make_web_host(options, script, outputs);
#else
    [[maybe_unused]] const std::string started_in = std::filesystem::current_path().string();
    // A terminal whose ncurses cannot be loaded is not swapped for a headless
    // run, which would show the user nothing there: its begin() says why in a line.
    // A caller of a board (telnet, a drop file) is the ANSI display's.
    const bool caller =
        options.ansi.telnet || !options.ansi.door32.empty() || !options.ansi.door_sys.empty();
    const Display display =
        options.display.value_or(caller                               ? Display::Ansi
                                 : prefer_window && window_can_open() ? Display::Window
                                 : ::isatty(STDOUT_FILENO)            ? Display::Terminal
                                                                      : Display::Headless);
    switch (display) {
        case Display::Terminal:
            return make_terminal_host(options, script, outputs);
        case Display::Ansi:
            return make_ansi_host(options, script, outputs);
        case Display::Window:
#ifdef QUAGMZ_HAVE_SDL2
            // F12's screenshots go where the program was started.
            // The issue itself is the title's "qUaGMiReZ" alone.
            return make_window_host(options, script, outputs, program_name,
                                    std::string(built_in) == "quagmz" ? "" : built_in, started_in);
#else
            break;
#endif
        case Display::Headless:
            break;
    }
    (void)program_name;
    (void)built_in;
    return std::make_unique<HeadlessHost>(script, outputs);
#endif
}

}  // namespace

int run(int argc, char** argv, const char* program_name, ProgramMain program, bool prefer_window) {
#ifdef QUAGMZ_HAVE_VIDEO
    const AddRecording add_recording = add_video_file;
#else
    const AddRecording add_recording = nullptr;  // the options refuse --video
#endif
    return run_on(
        argc, argv, program_name, program,
        [&](const Options& options, KeyScript& script, Outputs& outputs) {
            return make_host(options, script, outputs, called_name(argc, argv, program_name),
                             program_name, prefer_window);
        },
        add_recording);
}

}  // namespace host
