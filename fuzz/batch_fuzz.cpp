// Batch file bytes in, then keys: the command interpreter ends every batch
// file within the emulated time it is given, whatever its lines (a loop of
// GOTOs or IFs included), and answers the keys typed meanwhile, Ctrl-Break
// among them. The input is the batch file, a NUL, then one key a byte, typed
// a tenth of a second apart.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/core/key_script.h"
#include "host/core/options.h"
#include "host/core/outputs.h"
#include "host/headless/headless.h"
#include "pc/pc.h"
#include "pc/program_exit.h"
#include "shell/command.h"

namespace {

// Each run's folder, C:\QUAGMZ: made once, its batch file written anew.
const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        char name[] = "/tmp/batch_fuzz-XXXXXX";
        if (::mkdtemp(name) == nullptr) std::abort();
        return std::filesystem::path(name);
    }();
    return dir;
}

// The keys a byte stands for: the answers and the keys a batch file's pause
// and Ctrl-Break meet.
constexpr const char* kKeys[] = {"y", "n", "ctrl-break", "space", "enter", "esc", "a", "Y"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    {
        std::ofstream bat(folder() / "QUAGMZ.BAT", std::ios::binary | std::ios::trunc);
        bat << input.substr(0, nul);
    }
    std::string keys;
    if (nul != std::string::npos)
        for (size_t i = nul + 1; i < input.size() && i < nul + 65; ++i)
            keys += std::string("wait:100 ") + kKeys[static_cast<uint8_t>(input[i]) % 8] + " ";
    std::string error;
    const auto tokens = host::parse_key_script(keys, error);
    if (!tokens) std::abort();

    // Ten seconds of emulated time, as --until gives them.
    host::KeyScript script(*tokens, 10000);
    host::Options options;
    host::Outputs outputs(options);
    pc::Pc m;
    if (!m.dos.map_folder("C:\\QUAGMZ", folder().string()) ||
        !m.dos.set_current_folder("C:\\QUAGMZ"))
        std::abort();
    host::HeadlessHost host(script, outputs);
    m.set_host(&host);
    m.dos.add_program({"COMMAND.COM", shell::kCommandFileBytes, shell::command_main});
    try {
        m.dos.exec("COMMAND.COM", " /C QUAGMZ.BAT");
    } catch (const pc::ProgramExit&) {
    } catch (const host::RunEnded&) {
    }
    // Ended at its time: --until, or the start of the frame that passes it.
    if (m.clock.now_ns() > 10020ull * 1000000) std::abort();
    return 0;
}
