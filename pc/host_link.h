// The one narrow interface through which the PC (pc/pc.h) reports to its host.
#pragma once
#include <cstdint>

namespace pc {

class Pc;

enum class KeyWait : uint8_t {
    Read,  // INT 16h AH=00h found the buffer empty: the program blocks until a key.
    Poll,  // INT 16h AH=01h found the buffer empty: the program asked and goes on.
};

class HostLink {
  public:
    virtual ~HostLink() = default;
    // The program found no key. The host may type keys (Pc::key_arrives), move
    // the clock (virtual pacing) or sleep until the host's time catches up (real
    // time), or end the run by throwing. For Read the machine calls again while
    // the buffer stays empty.
    virtual void key_wait(Pc& m, KeyWait why) = 0;
    // The program waits for an event at emulated time t_ns (a retrace, a timer
    // tick); the machine then moves its clock there. A real-time host sleeps
    // until its own time reaches t_ns; a virtual one returns at once.
    virtual void wait_until(Pc&, uint64_t /*t_ns*/) {}
    // The picture of frame number frame starts: what the adapter holds now is
    // what the monitor shows (see pc/vga_timing.h).
    virtual void frame(Pc&, uint64_t /*frame*/) {}
    // DOS wrote one byte to standard output (it is on the screen already).
    virtual void standard_output(Pc&, uint8_t /*byte*/) {}
    // Keys on their way (a key script): the emulated time at which the host
    // types its next key, or UINT64_MAX for none. When the clock gets there
    // the machine takes the keyboard's interrupt, whatever the program is
    // doing, and the host types the key then (type_keys, Pc::key_arrives).
    virtual uint64_t next_key_ns(const Pc&) { return UINT64_MAX; }
    virtual void type_keys(Pc&) {}
};

}  // namespace pc
