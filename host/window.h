// The window display (host/window.cpp), built when SDL2 was found.
#pragma once
#include <memory>
#include <string>

#include "host/host.h"
#include "host/options.h"

namespace host {

// screenshot_dir: where F12 writes its PNGs (the folder the program was started from).
std::unique_ptr<Host> make_window_host(const Options& options, const std::string& program_name,
                                       const std::string& screenshot_dir);

}  // namespace host
