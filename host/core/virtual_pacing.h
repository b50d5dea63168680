// A run on emulated time alone: keys from a script at their times, nothing
// slept. The headless display runs so, and the web page's scripted runs, so
// that both repeat to the byte. A run that waits for a key after the script
// is used up ends with status 124.
#pragma once
#include <cstdint>

#include "host/core/key_script.h"
#include "host/core/outputs.h"
#include "pc/host_link.h"
#include "pc/pc.h"

namespace host {

class VirtualPacing {
  public:
    VirtualPacing(KeyScript& script, Outputs& outputs) : script_(script), outputs_(outputs) {}
    // The host's HostLink::key_wait and frame.
    void key_wait(pc::Pc& m, pc::KeyWait why);
    void frame(pc::Pc& m, uint64_t frame);

  private:
    KeyScript& script_;
    Outputs& outputs_;
};

}  // namespace host
