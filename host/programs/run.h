// The one main() of every program: core's run on the display that --display
// names or the place suggests. It sits above the display folders because
// picking one means knowing them all.
#pragma once
#include "host/core/run.h"

namespace host {

// Without --display: a window when prefer_window is set, the build has the
// window display and there is a desktop; else the terminal when standard
// output is one; else headless.
int run(int argc, char** argv, const char* program_name, ProgramMain program,
        bool prefer_window = false);

}  // namespace host
