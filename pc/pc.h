// The PC as a program sees it: the machine (pc/machine.h) with its BIOS and
// DOS, the services over it, and the one place INT n is dispatched from.
//
//   INT 08h  IRQ 0, the tick                 pc/bios/int08_timer.h
//   INT 09h  IRQ 1, a key arrives            pc/bios/int09_keyboard.h
//   INT 10h  the video BIOS                  pc/bios/int10_video.h
//   INT 16h  the keyboard BIOS               pc/bios/int16_keyboard.h
//            the key buffer both share       pc/bios/key_buffer.h
//   INT 21h  DOS                             pc/dos/dos.h
// Other interrupts return the registers unchanged.
//
// A test builds a fresh PC; a host builds one, links itself (set_host) and
// runs a program on it.
#pragma once
#include <cstdint>

#include "pc/bios/int10_video.h"
#include "pc/bios/key_buffer.h"
#include "pc/dos/dos.h"
#include "pc/host_link.h"
#include "pc/machine.h"
#include "pc/regs.h"
#include "pc/scan_codes.h"
#include "pc/timing.h"

namespace pc {

class Pc : public Machine {
  public:
    explicit Pc(const timing::Costs& costs = timing::kVlbPc);

    KeyBuffer keyboard{mem};
    VideoBios video{mem, vga};
    Dos dos{*this};

    void set_host(HostLink* host) { host_ = host; }
    HostLink* host() const { return host_; }

    // INT n with the registers the program loaded. Entering and leaving the
    // service costs costs().service_call_ns.
    void interrupt(uint8_t n, Regs& r);

    // A key arrives (IRQ 1, the BIOS's INT 09h): into the buffer, or, when
    // it is full, dropped with the BIOS's beep; false then.
    bool key_arrives(uint8_t ascii, uint8_t scan);
    // Ctrl-Break arrives: the BIOS empties the buffer, stores 0000h and sets
    // its break flag.
    void ctrl_break_arrives();

  protected:
    void irq(int line) override;
    uint64_t next_key_ns() override;
    void frame_starts(uint64_t frame) override;
    void waits_until(uint64_t t_ns) override;
    uint16_t running_program() const override { return dos.current_psp(); }

  private:
    HostLink* host_ = nullptr;
};

}  // namespace pc
