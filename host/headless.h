// The headless host: no terminal, emulated time only. Keys come from a script;
// a run that waits for a key after the script is used up ends with status 124.
#pragma once
#include <cstdint>

#include "host/host.h"
#include "host/key_script.h"
#include "host/outputs.h"

namespace host {

class HeadlessHost : public Host {
  public:
    HeadlessHost(KeyScript& script, Outputs& outputs) : Host(script), outputs_(outputs) {}
    void key_wait(pc::Pc& m, pc::KeyWait why) override;
    void frame(pc::Pc& m, uint64_t frame) override;

  private:
    Outputs& outputs_;
};

}  // namespace host
