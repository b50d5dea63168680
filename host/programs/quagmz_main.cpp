// The issue as it was started on DOS: its batch file, run by the command
// interpreter, on one PC from the first prompt to the reader's end.
#include "host/programs/run.h"
#ifdef __EMSCRIPTEN__
#include "host/web/web_host.h"
#endif
#include "intro/driver.h"
#include "intro/image.h"
#include "pc/program_exit.h"
#include "reader/reader.h"
#include "shell/command.h"

namespace {

// The programs' sizes on the issue's disk, which loading them reads: the
// intro's resource image and its code; the reader's code and screens.
constexpr uint32_t kIntroFileBytes = intro::kImageBytes + 12 * 1024;
constexpr uint32_t kReaderFileBytes = 28 * 1024;

void the_issue(pc::Pc& m) {
    m.dos.add_program({"COMMAND.COM", shell::kCommandFileBytes, shell::command_main});
    m.dos.add_program({"INTRO.EXE", kIntroFileBytes,
                       [](pc::Pc& pc) { intro::run_intro(pc, intro::kBuiltResources); }});
    m.dos.add_program({"READER.EXE", kReaderFileBytes, reader::reader_main});
#ifdef __EMSCRIPTEN__
    m.dos.exec("COMMAND.COM", host::web_start_command());  // a link starts the reader alone
#else
    m.dos.exec("COMMAND.COM", " /C QUAGMZ.BAT");
#endif
    pc::Regs code = pc::regs_ah(0x4D);
    m.interrupt(0x21, code);
    throw pc::ProgramExit{code.al()};
}

}  // namespace

int main(int argc, char** argv) {
    // The issue opens with the intro, a graphics show: a window is its natural display.
    return host::run(argc, argv, "quagmz", the_issue, true);
}
