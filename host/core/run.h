// The one run of every program, in four steps: read the host options, make
// a host, run the program on a fresh machine, and write what the run leaves
// (outputs, dumps); the program's end becomes the exit status. Which display
// the host is, core does not know: the caller makes it (host/programs), and
// gives the recorder too, which sits above core.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "host/core/host.h"
#include "host/core/key_script.h"
#include "host/core/options.h"
#include "host/core/outputs.h"
#include "pc/pc.h"

namespace host {

using ProgramMain = void (*)(pc::Pc&);

// The exit status of a run when an output (a screenshot, the recording, the
// WAV, a dump) could not be written, whatever the program's own code:
// EX_IOERR of sysexits.h.
inline constexpr int kOutputFailed = 74;

// Step 2 of a run: the host for these options, on the run's key script and outputs.
using MakeHost = std::function<std::unique_ptr<Host>(const Options&, KeyScript&, Outputs&)>;
// The recording --video asks for, added to the outputs as they are made
// (host/record's add_video_file; none in a build without the recorder).
using AddRecording = void (*)(const Options&, Outputs&);

// The name a program goes by in its messages, --help and --version: the last
// part of the path it was started by (argv[0]), as installed programs are
// renamed (quagmz-reader), else built_in.
std::string called_name(int argc, char** argv, const char* built_in);

// A run of program, whose host make_host gives once the options are read.
// program_name is its built-in name; its messages use called_name.
int run_on(int argc, char** argv, const char* program_name, ProgramMain program,
           const MakeHost& make_host, AddRecording add_recording);

}  // namespace host
