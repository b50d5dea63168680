// What every host is: the machine's HostLink plus the set-up before a program
// runs and the restore after it ends, whatever the way it ended.
#pragma once
#include <cstdio>
#include <string>

#include "host/key_script.h"
#include "pc/host_link.h"
#include "pc/pc.h"

namespace host {

// Thrown by a host to end a run from outside the program (a key script used
// up, a window closed); carries the host's exit status.
struct RunEnded {
    int status = 0;
};

class Host : public pc::HostLink {
  public:
    // script: the keys the host types at their times, and --until.
    explicit Host(KeyScript& script) : script_(script) {}
    uint64_t next_key_ns(const pc::Pc& m) override { return script_.next_key_ns(m); }
    void type_keys(pc::Pc& m) override { script_.type_keys(m); }

    // Before the program starts; may throw std::runtime_error with a one-line reason.
    virtual void begin(pc::Pc&) {}
    // After the program ended, with the exit status the process will return.
    // Must leave the user's terminal or window as it found it.
    virtual void finish(pc::Pc&, int /*status*/) {}
    // DOS's standard output goes to the process's as it is written; a host
    // that draws the PC in that same terminal leaves it on the PC's screen.
    void standard_output(pc::Pc&, uint8_t byte) override { std::fputc(byte, stdout); }

  protected:
    KeyScript& script_;
};

}  // namespace host
