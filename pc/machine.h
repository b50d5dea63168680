// One emulated PC: memory, clock, VGA, timer, speaker port, keyboard, and the
// BIOS and DOS services programs call. Devices are members, so a test builds
// a fresh machine.
//
// Interrupts: IRQ 0 (timer channel 0) runs the BIOS tick handler, which
// counts 0040:006C and calls INT 1Ch. Interrupts are taken only at the
// machine's entry points (a port access, a BIOS or DOS call, STI, a wait),
// never while the program has them disabled; one that came due meanwhile is
// taken when they are enabled again. A program's interrupt handler is a
// routine registered with the machine, which gives it a code address to put
// in the vector table.
//
// IRQ 1 (the keyboard) stores a key that arrives in the BIOS buffer at its
// moment, whatever the program does; a full buffer drops it with the BIOS's
// beep. Keys arrive from the host: live ones as they are typed, a script's
// at their times (HostLink::next_key_ns).
//
// Not implemented: the 8259's registers (EOI is accepted and ignored), IRQs
// other than 0 and 1, port 60h and the 8042 (keys come as BIOS codes), NMI.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/host_link.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/pit.h"
#include "pc/regs.h"
#include "pc/speaker_sound.h"
#include "pc/timing.h"
#include "pc/vga.h"
#include "pc/video.h"

namespace pc {

class Machine {
  private:
    timing::Costs costs_;  // first: the devices below are built with it

  public:
    explicit Machine(const timing::Costs& costs = timing::kVlbPc);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Clock clock;
    Vga vga{clock};
    Memory mem{clock, vga, costs_};
    Keyboard keyboard{mem};
    Video video{mem, vga};
    Pit pit;
    Dos dos{*this};

    void set_host(HostLink* host) { host_ = host; }
    HostLink* host() const { return host_; }

    // Reading the tick count at 0040:006C again and again with no emulated time
    // passing between is a program waiting for it to change: the fifth such
    // read moves the clock to the next timer interrupt.
    //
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

    // INT n with the registers the program loaded. Implemented: 10h (00h, 01h,
    // 02h, 03h, 06h, 08h, 09h, 0Eh, 0Fh, 1130h), 16h (00h, 01h), 21h (DOS, see
    // pc/dos.h). Others return unchanged.
    void interrupt(uint8_t n, Regs& r);

    // Moves the clock to t (never back), taking the frame starts and the
    // timer interrupts that fall before it, each at its own time.
    void run_until(uint64_t t_ns);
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

    // A key arrives (IRQ 1, the BIOS's INT 09h): into the buffer, or, when
    // it is full, dropped with the BIOS's beep; false then.
    bool key_arrives(uint8_t ascii, uint8_t scan);
    // Ctrl-Break arrives: the BIOS empties the buffer, stores 0000h and sets
    // its break flag.
    void ctrl_break_arrives() { keyboard.ctrl_break(); }

    // The speaker's changes since the last call, in time order.
    std::vector<SpeakerChange> take_speaker_changes();
    bool speaker_sounding() const { return (port61_ & 3) == 3; }

  private:
    void int10(Regs& r);
    void int16(Regs& r);
    void service() { run_until(clock.now_ns()); }
    void timer_interrupt();
    void keyboard_interrupt();
    void scroll_up(const Regs& r);
    void call(FarPtr routine);
    void speaker_changed();

    HostLink* host_ = nullptr;
    bool interrupts_enabled_ = true;
    bool in_interrupt_ = false;
    uint64_t next_irq0_pit_ = 0;  // PIT tick of the next IRQ 0 not yet taken
    uint64_t next_frame_ = 0;     // number of the next frame start to report
    uint8_t port61_ = 0;
    std::vector<SpeakerChange> speaker_changes_;
    // Status port polling: the time of the last 3DAh read, its retrace bit, and
    // how many reads in a row saw the same bit with nothing else between.
    uint64_t last_status_read_ns_ = ~0ull;
    uint8_t last_status_bit_ = 0;
    int same_status_reads_ = 0;
    // The same for the BIOS tick count at 0040:006C.
    void tick_count_read();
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
