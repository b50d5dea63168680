// The ANSI display: the PC shown to a caller of a board, over telnet, as a
// door the board starts, or on standard input and output.
#pragma once
#include <memory>

#include "host/core/host.h"
#include "host/core/key_script.h"
#include "host/core/options.h"
#include "host/core/outputs.h"

namespace host {

std::unique_ptr<Host> make_ansi_host(const Options& options, KeyScript& script, Outputs& outputs);

}  // namespace host
