// The headless display: no terminal, emulated time only (core's virtual
// pacing). Keys come from a script; a run that waits for a key after the
// script is used up ends with status 124.
#pragma once
#include <cstdint>

#include "host/core/host.h"
#include "host/core/key_script.h"
#include "host/core/outputs.h"
#include "host/core/virtual_pacing.h"

namespace host {

class HeadlessHost : public Host {
  public:
    HeadlessHost(KeyScript& script, Outputs& outputs) : Host(script), pacing_(script, outputs) {}
    void key_wait(pc::Pc& m, pc::KeyWait why) override { pacing_.key_wait(m, why); }
    void frame(pc::Pc& m, uint64_t frame) override { pacing_.frame(m, frame); }

  private:
    VirtualPacing pacing_;
};

}  // namespace host
