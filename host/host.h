// What every host is: the machine's HostLink plus the set-up before a program
// runs and the restore after it ends, whatever the way it ended.
#pragma once
#include <cstdio>
#include <string>

#include "pc/host_link.h"
#include "pc/machine.h"

namespace host {

// Thrown by a host to end a run from outside the program (a key script used
// up, a window closed); carries the host's exit status.
struct RunEnded {
    int status = 0;
};

class Host : public pc::HostLink {
  public:
    // Before the program starts; may throw std::runtime_error with a one-line reason.
    virtual void begin(pc::Machine&) {}
    // After the program ended, with the exit status the process will return.
    // Must leave the user's terminal or window as it found it.
    virtual void finish(pc::Machine&, int /*status*/) {}
    // DOS's standard output goes to the process's as it is written; a host
    // that draws the PC in that same terminal holds it until finish.
    void standard_output(pc::Machine&, uint8_t byte) override { std::fputc(byte, stdout); }
};

}  // namespace host
