#include "host/run.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "host/dumps.h"
#include "host/headless.h"
#ifdef QUAGMZ_HAVE_SDL2
#include "host/window.h"
#endif
#include "pc/program_exit.h"

namespace host {

int run(int argc, char** argv, const char* program_name, ProgramMain program, bool prefer_window) {
    std::string error;
    bool help = false;
    auto options = parse_options(argc, argv, error, help);
    if (help) {
        std::printf("usage: %s [options]\n%s", program_name, usage_text().c_str());
        return 0;
    }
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
    [[maybe_unused]] const std::string started_in = std::filesystem::current_path().string();
    // Output files are named from where the program was started, not from the issue folder.
    for (std::string* path :
         {&options->dump_text, &options->dump_attrs, &options->dump_cursor, &options->dump_bin,
          &options->dump_keys, &options->screenshot, &options->record_dir, &options->wav}) {
        if (!path->empty() && *path != "-") *path = std::filesystem::absolute(*path).string();
    }
    for (TimedScreenshot& shot : options->screenshots_at)
        shot.path = std::filesystem::absolute(shot.path).string();
    if (!options->issue_dir.empty() && ::chdir(options->issue_dir.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot change to issue folder %s\n", program_name,
                     options->issue_dir.c_str());
        return 2;
    }
    const Display display = options->display.value_or(
        prefer_window && window_built_in() && display_available() ? Display::Window
        : ::isatty(STDOUT_FILENO)                                 ? Display::Terminal
                                                                  : Display::Headless);

    pc::Machine machine;
    std::unique_ptr<Host> host;
    if (display == Display::Terminal) {
        host = make_terminal_host(*options);
#ifdef QUAGMZ_HAVE_SDL2
    } else if (display == Display::Window) {
        host = make_window_host(*options, program_name, started_in);
#endif
    } else {
        host = std::make_unique<HeadlessHost>(*options);
    }
    machine.set_host(host.get());

    int status = 0;
    try {
        host->begin(machine);
    } catch (const std::exception& e) {
        host->finish(machine, 1);
        std::fprintf(stderr, "%s: %s\n", program_name, e.what());
        return 1;
    }
    try {
        program(machine);
    } catch (const pc::ProgramExit& e) {
        status = e.code;
    } catch (const RunEnded& e) {
        status = e.status;
    } catch (const std::exception& e) {
        host->finish(machine, 1);
        std::fprintf(stderr, "%s: emulated PC stopped: %s\n", program_name, e.what());
        return 1;
    }
    host->finish(machine, status);
    // What the program wrote to standard output through DOS, once the display is back.
    if (!machine.stdout_bytes().empty()) {
        std::fwrite(machine.stdout_bytes().data(), 1, machine.stdout_bytes().size(), stdout);
        std::fflush(stdout);
    }
    if (!host->write_outputs(machine, error)) {
        std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
        if (status == 0) status = 1;
    }

    const struct {
        const std::string& path;
        std::string (*dump)(const pc::Machine&);
    } dumps[] = {{options->dump_text, text_dump},
                 {options->dump_attrs, attr_dump},
                 {options->dump_cursor, cursor_dump},
                 {options->dump_bin, bin_dump},
                 {options->dump_keys, keys_dump}};
    for (const auto& d : dumps) {
        if (d.path.empty()) continue;
        if (!write_dump(d.path, d.dump(machine), error)) {
            std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
            if (status == 0) status = 1;
        }
    }
    return status;
}

}  // namespace host
