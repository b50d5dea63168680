// The PC's hardware: the bus, the clock, the IRQs and the devices on them.
// Devices are members, each in its own file with its register table:
//
//   ports 40h-43h  the timer (pc/pit.h)
//   port  61h      the speaker's gates (pc/port61.h)
//   ports 3C0h-3DFh  the VGA (pc/vga.h)
//   memory         1 MiB, the VGA's window in it (pc/memory.h)
//   other ports    read FFh; writes (20h/21h, the interrupt controller, among
//                  them) are accepted and do nothing
//
// The BIOS and DOS are not here: they are services over the machine, and
// the PC (pc/pc.h) puts them together with it and dispatches INT n to them.
// What the machine's lines lead to above it is a handful of virtual calls
// (the protected section below), which the PC answers.
//
// Waits a program spins in are shortened: reading the BIOS tick count at
// 0040:006C again and again with no emulated time passing between is a
// program waiting for it to change, and the fifth such read moves the clock
// to the next timer interrupt; the status port 3DAh likewise (see in()).
//
// Interrupts: IRQ 0 comes from timer channel 0, IRQ 1 when the keyboard's
// next key is due. Interrupts are taken only at the machine's entry points
// (a port access, a service call, STI, a wait), never while the program has
// them disabled; one that came due meanwhile is taken when they are enabled
// again. A program's interrupt handler is a routine registered with the
// machine, which gives it a code address to put in the vector table.
//
// Not implemented: the 8259's registers (EOI is accepted and ignored), IRQs
// other than 0 and 1, port 60h and the 8042 (keys come as BIOS codes), NMI.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/memory.h"
#include "pc/pit.h"
#include "pc/port61.h"
#include "pc/speaker_sound.h"
#include "pc/timing.h"
#include "pc/vga.h"

namespace pc {

class Machine {
  private:
    timing::Costs costs_;  // first: the devices below are built with it

  protected:
    // Only as the base of a PC (pc/pc.h): a machine without its BIOS has no
    // screen, no key buffer and no tick.
    explicit Machine(const timing::Costs& costs = timing::kVlbPc);
    virtual ~Machine() = default;

  public:
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Clock clock;
    Vga vga{clock};
    Memory mem{clock, vga, costs_};
    Pit pit;
    Port61 port61{clock, pit};

    const timing::Costs& costs() const { return costs_; }

    // IN and OUT. Each costs costs().port_access_ns. Reading the status port
    // 3DAh outside the retrace again and again with nothing else in between is
    // a program waiting for the retrace: the third such read moves the clock
    // straight to the retrace's start.
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);
    void cli() { interrupts_enabled_ = false; }
    void sti();
    bool interrupts_enabled() const { return interrupts_enabled_; }

    // Moves the clock to t (never back), taking the frame starts and the
    // interrupts that fall before it, each at its own time.
    void run_until(uint64_t t_ns);
    // Takes what has come due by now: what every entry point does first.
    void service() { run_until(clock.now_ns()); }
    // A wait for an event at t_ns: the host paces it, then the clock moves there.
    void wait_until(uint64_t t_ns);

    // A code address for a routine of the running program (an interrupt
    // handler), owned by it. Addresses of freed routines are given out again;
    // when all kRoutineSlots are taken, this throws.
    static constexpr int kRoutineSlots = 4096;
    FarPtr register_routine(std::function<void()> routine);
    // Frees the routines a program registered (DOS, when it ends). A vector
    // still pointing at one goes back to the BIOS's default handler.
    void free_routines_of(uint16_t owner_psp);
    FarPtr vector(uint8_t n);
    void set_vector(uint8_t n, FarPtr handler);
    // Runs the routine at a code address, as a far call to it does. An
    // address of no registered routine runs nothing, as if it held an IRET.
    void call(FarPtr routine);

    // The speaker's changes since the last call, in time order.
    std::vector<SpeakerChange> take_speaker_changes() { return port61.take_changes(); }
    bool speaker_sounding() const { return port61.speaker_sounding(); }

  protected:
    // --- What the lines lead to above the machine ---------------------------
    // IRQ 0 or 1 is taken, with interrupts disabled: its handler runs.
    virtual void irq(int /*line*/) {}
    // When IRQ 1 next comes (the keyboard's next key), or ~0 for never.
    virtual uint64_t next_key_ns() { return ~0ull; }
    // The picture of frame number frame starts (see pc/vga_timing.h).
    virtual void frame_starts(uint64_t /*frame*/) {}
    // The program waits for an event at t_ns; the clock moves there next.
    virtual void waits_until(uint64_t /*t_ns*/) {}
    // The program running now, whose routines register_routine gives out
    // (its PSP; 0 for none: such routines are never freed).
    virtual uint16_t running_program() const { return 0; }

  private:
    void take_irq(int line);
    void tick_count_read();

    bool interrupts_enabled_ = true;
    bool in_interrupt_ = false;
    uint64_t next_irq0_pit_ = 0;  // PIT tick of the next IRQ 0 not yet taken
    uint64_t next_frame_ = 0;     // number of the next frame start to report
    // Status port polling: the time of the last 3DAh read, its retrace bit, and
    // how many reads in a row saw the same bit with nothing else between.
    uint64_t last_status_read_ns_ = ~0ull;
    uint8_t last_status_bit_ = 0;
    int same_status_reads_ = 0;
    // The same for the BIOS tick count at 0040:006C.
    uint64_t last_tick_read_ns_ = ~0ull;
    uint32_t last_tick_value_ = 0;
    int same_tick_reads_ = 0;
    struct Routine {
        std::function<void()> code;  // empty: the slot is free
        uint16_t owner_psp = 0;      // 0: registered with no program running, never freed
    };
    // Slots are added as routines come, into room for all of them taken at
    // the start: a routine that registers another while it runs is never
    // moved, and a machine that registers few touches little memory.
    std::vector<Routine> routines_;
};

}  // namespace pc
