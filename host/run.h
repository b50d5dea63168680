// The one main() of every program, in four steps: read the host options, pick
// a host, run the program on a fresh machine, and write what the run leaves
// (outputs, dumps); the program's end becomes the exit status.
#pragma once
#include <memory>

#include "host/host.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/outputs.h"
#include "pc/pc.h"

namespace host {

using ProgramMain = void (*)(pc::Pc&);

// The exit status of a run when an output (a screenshot, the recording, the
// WAV, a dump) could not be written, whatever the program's own code:
// EX_IOERR of sysexits.h.
inline constexpr int kOutputFailed = 74;

// Without --display: a window when prefer_window is set, the build has the
// window display and there is a desktop; else the terminal when standard
// output is one; else headless.
int run(int argc, char** argv, const char* program_name, ProgramMain program,
        bool prefer_window = false);

// The terminal host (host/terminal.cpp).
std::unique_ptr<Host> make_terminal_host(KeyScript& script, Outputs& outputs);

}  // namespace host
