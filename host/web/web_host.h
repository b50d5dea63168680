// The web page's display (host/web/web_host.cpp), built with emscripten.
#pragma once
#include <memory>

#include "host/core/host.h"
#include "host/core/key_script.h"
#include "host/core/options.h"
#include "host/core/outputs.h"

namespace host {

// The machine of the run on show, or nullptr between runs.
const pc::Pc* web_machine();

// The command line the COMMAND.COM runs: the start-up batch file, or,
// for a link into the issue, the reader alone as if typed at the prompt (the
// page's choice, qmz_start_reader).
const char* web_start_command();

std::unique_ptr<Host> make_web_host(const Options& options, KeyScript& script, Outputs& outputs);

}  // namespace host
