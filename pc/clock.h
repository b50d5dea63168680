// The machine's one clock. Every device reads it; nothing below host/ reads the
// host's time. Hosts pace it (virtual or real time) through HostLink.
#pragma once
#include <cstdint>

namespace pc {

class Clock {
  public:
    uint64_t now_ns() const { return now_ns_; }
    void advance(uint64_t ns) { now_ns_ += ns; }
    // Waits jump the clock straight to the event; the clock never goes back.
    void advance_to(uint64_t t_ns) {
        if (t_ns > now_ns_) now_ns_ = t_ns;
    }

  private:
    uint64_t now_ns_ = 0;
};

}  // namespace pc
