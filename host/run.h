// The one main() of every program: read the host options, build the machine,
// pick a host, run the program, and turn its end into the exit status.
#pragma once
#include <memory>

#include "host/host.h"
#include "host/options.h"
#include "pc/machine.h"

namespace host {

using ProgramMain = void (*)(pc::Machine&);

// Without --display: a window when prefer_window is set, the build has the
// window display and there is a desktop; else the terminal when standard
// output is one; else headless.
int run(int argc, char** argv, const char* program_name, ProgramMain program,
        bool prefer_window = false);

// The terminal host (host/terminal.cpp).
std::unique_ptr<Host> make_terminal_host(const Options& options);

}  // namespace host
