// The window display (host/window/window.cpp), built when SDL2 was found.
#pragma once
#include <memory>
#include <string>

#include "host/core/host.h"
#include "host/core/key_script.h"
#include "host/core/options.h"
#include "host/core/outputs.h"

namespace host {

// Whether SDL2 can be loaded here (it is loaded when first needed, not at start).
bool window_library_loads();

// program_name: what the program's messages call it (the name it was called
// by); title_name: its own name, for the title (the issue's own program,
// quagmz, has none there); screenshot_dir: where F12 writes its PNGs (the
// folder the program was started from).
std::unique_ptr<Host> make_window_host(const Options& options, KeyScript& script, Outputs& outputs,
                                       const std::string& program_name,
                                       const std::string& title_name,
                                       const std::string& screenshot_dir);

}  // namespace host
