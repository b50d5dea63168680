#include "host/core/run.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/core/dumps.h"
#include "host/core/issue_folder.h"
#include "host/core/key_script.h"
#include "host/core/outputs.h"
#include "host/core/settings.h"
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
        // The error may quote an argument: its bytes are shown escaped.
        std::fprintf(stderr, "%s: %s\n", program_name, util::printable(error).c_str());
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

// Step 3: the program, from the host's set-up to its restore, whatever the way
// it ended. The exit status, or nothing when the host could not start.
std::optional<int> run_program(Host& host, pc::Pc& machine, ProgramMain program,
                               const char* program_name) {
    try {
        host.begin(machine);
    } catch (const std::exception& e) {
        host.finish(machine, 1);
        std::fprintf(stderr, "%s: %s\n", program_name, util::printable(e.what()).c_str());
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

std::string called_name(int argc, char** argv, const char* built_in) {
#ifdef __EMSCRIPTEN__
    // The page's runtime names every program "this.program".
    (void)argc, (void)argv;
    return built_in;
#else
    if (argc < 1 || argv[0] == nullptr) return built_in;
    const std::string path = argv[0];
    const std::string last = path.substr(path.find_last_of('/') + 1);
    return last.empty() ? std::string(built_in) : last;
#endif
}

int run_on(int argc, char** argv, const char* built_in, ProgramMain program,
           const MakeHost& make_host, AddRecording add_recording) {
    const std::string name = called_name(argc, argv, built_in);
    const char* program_name = name.c_str();
    Options options;
    if (const auto stop = read_options(argc, argv, program_name, options)) return *stop;
    KeyScript script(options.keys, options.until_ms);
    Outputs outputs(options);
    if (add_recording != nullptr) add_recording(options, outputs);
    pc::Pc machine(*options.machine->costs);
    // The issue's files are the PC's C:\QUAGMZ, current when the program starts.
    const std::string issue = !options.issue_dir.empty()
                                  ? options.issue_dir
                                  : find_issue_folder(".", own_executable()).string();
    if (!machine.dos.map_folder(kIssueFolder, issue) ||
        !machine.dos.set_current_folder(kIssueFolder)) {
        std::fprintf(stderr, "%s: cannot change to issue folder %s\n", program_name,
                     util::printable(issue).c_str());
        return 2;
    }
    machine.dos.allow_links_out(options.follow_links);
    if (const std::string line = link_out_of_issue(issue); !line.empty() && !options.follow_links) {
        std::fprintf(stderr, "%s: %s\n", program_name, util::printable(line).c_str());
        return 2;
    }
    if (const IssueCheck check = issue_check()) {
        // An index that does not hold the menus' articles would open empty windows.
        if (const std::string problem = check(issue); !problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", program_name, util::printable(problem).c_str());
            return kIssueMismatch;
        }
    }
    const std::unique_ptr<Host> host = make_host(options, script, outputs);
    machine.set_host(host.get());
    const std::optional<int> status = run_program(*host, machine, program, program_name);
    if (!status) return 1;
    return write_outputs(machine, outputs, options, program_name, *status);
}

}  // namespace host
