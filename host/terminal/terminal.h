// The terminal display: the PC's text screen in the user's terminal through
// ncursesw, loaded when the display starts.
#pragma once
#include <memory>

#include "host/core/host.h"
#include "host/core/key_script.h"
#include "host/core/options.h"
#include "host/core/outputs.h"

namespace host {

std::unique_ptr<Host> make_terminal_host(const Options& options, KeyScript& script,
                                         Outputs& outputs);

}  // namespace host
