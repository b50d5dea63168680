#include "host/run.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/dumps.h"
#include "host/headless.h"
#include "host/issue_folder.h"
#include "host/key_script.h"
#include "host/outputs.h"
#ifdef QUAGMZ_HAVE_SDL2
#include "host/window.h"
#endif
#ifdef __EMSCRIPTEN__
#include "host/web/web_host.h"
#endif
#include "host/settings.h"
#include "pc/program_exit.h"
#include "util/printable.h"
#include "util/version.h"

namespace host {
namespace {

constexpr const char* kIssueFolder = "C:\\QUAGMZ";

// The settings file's options, with the command line's over them. A bad line
// of the file gets its line on stderr and the rest is taken; a file that
// cannot be read at all gets one line and the run goes on without it.
std::optional<Options> with_settings_file(int argc, char** argv, const char* program_name,
                                          std::string& error) {
    bool help = false;
    Options base;
    base.settings_file = settings_path().string();
    if (base.settings_file.empty()) return parse_options(argc, argv, error, help);
    std::string text, read_error;
    if (!read_settings_file(base.settings_file, text, read_error))
        std::fprintf(stderr, "%s: %s\n", program_name, util::printable(read_error).c_str());
    std::vector<std::string> warnings;
    apply_settings(text, base.settings_file, base, warnings);
    for (const std::string& w : warnings)
        std::fprintf(stderr, "%s: %s\n", program_name, util::printable(w).c_str());
    return parse_options(argc, argv, error, help, std::move(base));
}

// Step 1: the options. Nothing when the run goes on, else the exit status
// (after --help or --version, or a bad option with its one line).
std::optional<int> read_options(int argc, char** argv, const char* program_name, Options& out) {
    std::string error;
    bool help = false;
    // The command line alone first: --help, --version and a bad option need no
    // settings file, and --no-config says whether to read it.
    auto options = parse_options(argc, argv, error, help);
    if (options && options->version) {
        std::printf("%s (qUaGMiReZ) %s\n", program_name, QUAGMZ_VERSION);
        return 0;
    }
    if (help) {
        std::printf("usage: %s [options]\n%s", program_name, usage_text().c_str());
        return 0;
    }
    if (options && !options->no_config)
        options = with_settings_file(argc, argv, program_name, error);
    if (!options) {
        std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
        return 2;
    }
#ifndef QUAGMZ_HAVE_SDL2
    if (options->display == Display::Window) {
        std::fprintf(stderr,
                     "%s: this build has no window display: SDL2 was not found when it was built "
                     "(install libsdl2-dev and build again)\n",
                     program_name);
        return 2;
    }
#endif

    out = std::move(*options);
    return std::nullopt;
}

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

// Step 2: the host, as --display says or as the place suggests.
std::unique_ptr<Host> make_host(const Options& options, KeyScript& script, Outputs& outputs,
                                const char* program_name, bool prefer_window) {
#ifdef __EMSCRIPTEN__
    // The page is the web build's one display.
    (void)prefer_window;
    (void)program_name;
    return make_web_host(options, script, outputs);
#else
    [[maybe_unused]] const std::string started_in = std::filesystem::current_path().string();
    // A terminal whose ncurses cannot be loaded is not swapped for a headless
    // run, which would show the user nothing there: its begin() says why in a line.
    const Display display =
        options.display.value_or(prefer_window && window_can_open() ? Display::Window
                                 : ::isatty(STDOUT_FILENO)          ? Display::Terminal
                                                                    : Display::Headless);
    switch (display) {
        case Display::Terminal:
            return make_terminal_host(script, outputs);
        case Display::Window:
#ifdef QUAGMZ_HAVE_SDL2
            // F12's screenshots go where the program was started.
            return make_window_host(options, script, outputs, program_name, started_in);
#else
            break;
#endif
        case Display::Headless:
            break;
    }
    (void)program_name;
    return std::make_unique<HeadlessHost>(script, outputs);
#endif
}

// Step 3: the program, from the host's set-up to its restore, whatever the way
// it ended. The exit status, or nothing when the host could not start.
std::optional<int> run_program(Host& host, pc::Pc& machine, ProgramMain program,
                               const char* program_name) {
    try {
        host.begin(machine);
    } catch (const std::exception& e) {
        host.finish(machine, 1);
        std::fprintf(stderr, "%s: %s\n", program_name, e.what());
        return std::nullopt;
    }
    int status = 0;
    try {
        program(machine);
    } catch (const pc::ProgramExit& e) {
        status = e.code;
    } catch (const RunEnded& e) {
        status = e.status;
    } catch (const std::exception& e) {
        host.finish(machine, 1);
        std::fprintf(stderr, "%s: emulated PC stopped: %s\n", program_name, e.what());
        return 1;
    }
    host.finish(machine, status);
    return status;
}

// Step 4: what the run leaves: the pictures and sound, the dumps. Each that
// fails gets its line, and the run's status is then kOutputFailed whatever the
// program's own code, so a script can tell the two apart.
int write_outputs(pc::Pc& machine, Outputs& outputs, const Options& options,
                  const char* program_name, int status) {
    std::fflush(stdout);  // DOS's standard output, written as it came
    std::vector<std::string> errors;
    outputs.finish(machine, errors);
    std::string error;
    const struct {
        const std::string& path;
        std::string (*dump)(const pc::Pc&);
    } dumps[] = {{options.dump_text, text_dump},
                 {options.dump_attrs, attr_dump},
                 {options.dump_cursor, cursor_dump},
                 {options.dump_bin, bin_dump},
                 {options.dump_keys, keys_dump}};
    for (const auto& d : dumps) {
        if (!d.path.empty() && !write_dump(d.path, d.dump(machine), error)) errors.push_back(error);
    }
    for (const std::string& e : errors)
        std::fprintf(stderr, "%s: %s\n", program_name, util::printable(e).c_str());
    return errors.empty() ? status : kOutputFailed;
}

}  // namespace

int run(int argc, char** argv, const char* program_name, ProgramMain program, bool prefer_window) {
    Options options;
    if (const auto stop = read_options(argc, argv, program_name, options)) return *stop;
    KeyScript script(options.keys, options.until_ms);
    Outputs outputs(options);
    pc::Pc machine(*options.machine->costs);
    // The issue's files are the PC's C:\QUAGMZ, current when the program starts.
    const std::string issue = !options.issue_dir.empty()
                                  ? options.issue_dir
                                  : find_issue_folder(".", own_executable()).string();
    if (!machine.dos.map_folder(kIssueFolder, issue) ||
        !machine.dos.set_current_folder(kIssueFolder)) {
        std::fprintf(stderr, "%s: cannot change to issue folder %s\n", program_name, issue.c_str());
        return 2;
    }
    const std::unique_ptr<Host> host =
        make_host(options, script, outputs, program_name, prefer_window);
    machine.set_host(host.get());
    const std::optional<int> status = run_program(*host, machine, program, program_name);
    if (!status) return 1;
    return write_outputs(machine, outputs, options, program_name, *status);
}

}  // namespace host
