#include "pc/machine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "pc/timing.h"
#include "pc/vga_timing.h"

namespace pc {
namespace {
// Programs' routines have their code addresses in a segment of upper memory
// that nothing else uses, 16 bytes apart, so no program's data lies there.
constexpr uint16_t kRoutineSegment = 0xE000;
constexpr uint16_t kRoutineStep = 16;
constexpr FarPtr kBiosIret{0xF000, 0xFF53};  // the BIOS's default handler: a lone IRET
constexpr uint64_t kNever = ~0ull;
}  // namespace

Machine::Machine(const timing::Costs& costs) : costs_(costs) {
    routines_.reserve(kRoutineSlots);
    // As the BIOS's start-up leaves them: every vector at its default handler,
    // channel 0 at divisor 65536 (18.2065 Hz) and channel 2 idle.
    for (int n = 0; n < 256; ++n) set_vector(static_cast<uint8_t>(n), kBiosIret);
    pit.out(kPitControlPort, PitControl::word(0, PitAccess::LowThenHigh, 3), 0);
    pit.out(kPitChannel0Port, 0x00, 0);
    pit.out(kPitChannel0Port, 0x00, 0);
    next_irq0_pit_ = pit.next_irq0_at_or_after(1);
    mem.on_tick_count_read = [this] { tick_count_read(); };
}

void Machine::tick_count_read() {
    uint32_t value = 0;
    std::memcpy(&value, mem.peek(kTickCountAddress.linear(), 4), 4);
    const bool polling = last_tick_read_ns_ != kNever &&
                         clock.now_ns() - last_tick_read_ns_ < costs_.key_poll_ns &&
                         value == last_tick_value_;
    same_tick_reads_ = polling ? same_tick_reads_ + 1 : 0;
    last_tick_value_ = value;
    if (same_tick_reads_ >= 4 && !in_interrupt_) {
        same_tick_reads_ = 0;
        // With interrupts off the tick comes due now and is taken at the STI.
        wait_until(pit_ticks_to_ns(next_irq0_pit_));
    }
    last_tick_read_ns_ = clock.now_ns();
}

FarPtr Machine::register_routine(std::function<void()> routine) {
    // The lowest free slot, so a run gives its routines the same addresses every time.
    const auto it =
        std::find_if(routines_.begin(), routines_.end(), [](const Routine& r) { return !r.code; });
    size_t slot = static_cast<size_t>(it - routines_.begin());
    if (it == routines_.end()) {
        if (routines_.size() == kRoutineSlots)
            throw std::length_error("no code address left for another routine: all " +
                                    std::to_string(kRoutineSlots) + " are taken");
        routines_.emplace_back();  // within the room reserved: nothing moves
    }
    Routine& r = routines_[slot];
    r.code = std::move(routine);
    if (!r.code) r.code = [] {};  // an empty routine still takes its slot
    r.owner_psp = running_program();
    return FarPtr(kRoutineSegment, static_cast<uint16_t>(slot * kRoutineStep));
}

void Machine::free_routines_of(uint16_t owner_psp) {
    if (owner_psp == 0) return;
    for (size_t i = 0; i < routines_.size(); ++i) {
        if (!routines_[i].code || routines_[i].owner_psp != owner_psp) continue;
        routines_[i] = Routine{};
        // The next routine given this address must not be called through a
        // vector the ended program left behind.
        const FarPtr freed(kRoutineSegment, static_cast<uint16_t>(i * kRoutineStep));
        for (int n = 0; n < 256; ++n)
            if (vector(static_cast<uint8_t>(n)) == freed)
                set_vector(static_cast<uint8_t>(n), kBiosIret);
    }
}

FarPtr Machine::vector(uint8_t n) {
    return FarPtr::from_dword(mem.read32(FarPtr(0, static_cast<uint16_t>(n * 4))));
}
void Machine::set_vector(uint8_t n, FarPtr handler) {
    mem.write32(FarPtr(0, static_cast<uint16_t>(n * 4)), handler.dword());
}

void Machine::call(FarPtr routine) {
    if (routine.seg != kRoutineSegment || routine.off % kRoutineStep != 0) return;
    const size_t slot = routine.off / kRoutineStep;
    if (slot < routines_.size() && routines_[slot].code) routines_[slot].code();
}

void Machine::run_until(uint64_t t_ns) {
    // Events are taken up to the target as it stands now: an interrupt whose
    // handler costs more than its period (a timer programmed absurdly fast)
    // then slows the program down instead of never letting it run again.
    const uint64_t limit = std::max(t_ns, clock.now_ns());
    for (;;) {
        const uint64_t frame_t = vga_timing::frame_start_ns(next_frame_);
        const bool irqs = interrupts_enabled_ && !in_interrupt_;
        const uint64_t irq_t = irqs ? pit_ticks_to_ns(next_irq0_pit_) : kNever;
        const uint64_t key_t = irqs ? next_key_ns() : kNever;
        const uint64_t event = std::min({frame_t, irq_t, key_t});
        if (event > limit) break;
        clock.advance_to(event);
        if (event == frame_t) {
            frame_starts(next_frame_);
            ++next_frame_;
        } else if (event == irq_t) {
            // A tick that came due while interrupts were off is taken once; the
            // ones it covered are lost, as the interrupt controller holds only one.
            const uint64_t now_pit = ns_to_pit_ticks(clock.now_ns());
            next_irq0_pit_ = pit.next_irq0_at_or_after(std::max(now_pit, next_irq0_pit_) + 1);
            take_irq(0);
        } else {
            take_irq(1);
        }
    }
    clock.advance_to(t_ns);
}

void Machine::wait_until(uint64_t t_ns) {
    if (t_ns <= clock.now_ns()) return;
    waits_until(t_ns);
    run_until(t_ns);
}

void Machine::take_irq(int line) {
    in_interrupt_ = true;
    const bool was_enabled = interrupts_enabled_;
    interrupts_enabled_ = false;
    irq(line);
    interrupts_enabled_ = was_enabled;
    in_interrupt_ = false;
}

void Machine::sti() {
    interrupts_enabled_ = true;
    service();
}

uint8_t Machine::in(uint16_t port) {
    clock.advance(costs_.port_access_ns);
    service();
    if (port == Vga::kInputStatus1) {
        uint8_t v = vga.in(port);
        const uint8_t bit = v & Vga::kStatusVerticalRetrace;
        const bool polling = last_status_read_ns_ != kNever &&
                             clock.now_ns() - last_status_read_ns_ <= costs_.port_access_ns &&
                             bit == last_status_bit_;
        same_status_reads_ = polling ? same_status_reads_ + 1 : 0;
        // Only a wait for the retrace to begin is shortened: inside the retrace
        // a loop spins for at most its two lines, and WaitRetrace called twice
        // must still find the bit set.
        if (same_status_reads_ >= 2 && bit == 0) {
            wait_until(vga_timing::next_retrace_edge_ns(clock.now_ns()));
            v = vga.in(port);
            same_status_reads_ = 0;
        }
        last_status_read_ns_ = clock.now_ns();
        last_status_bit_ = v & Vga::kStatusVerticalRetrace;
        return v;
    }
    if (port >= Vga::kFirstPort && port <= Vga::kLastPort) return vga.in(port);
    if (port >= kPitChannel0Port && port <= kPitChannel2Port)
        return pit.in(port, ns_to_pit_ticks(clock.now_ns()));
    if (port == kPort61) return port61.in();
    return 0xFF;
}

void Machine::out(uint16_t port, uint8_t value) {
    clock.advance(costs_.port_access_ns);
    service();
    if (port >= Vga::kFirstPort && port <= Vga::kLastPort) {
        vga.out(port, value);
    } else if (port >= kPitChannel0Port && port <= kPitControlPort) {
        const bool loaded = pit.out(port, value, ns_to_pit_ticks(clock.now_ns()));
        if (loaded && port == kPitChannel0Port)
            next_irq0_pit_ = pit.next_irq0_at_or_after(pit.channel(0).loaded_at + 1);
        if (loaded && port == kPitChannel2Port) port61.channel2_loaded();
    } else if (port == kPort61) {
        port61.out(value);
    }
    // 20h/21h (the interrupt controller) and everything else: accepted, no effect.
}

}  // namespace pc
