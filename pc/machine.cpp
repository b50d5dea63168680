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
constexpr FarPtr kTickCount{0x40, 0x6C};
constexpr FarPtr kMidnightFlag{0x40, 0x70};
constexpr uint32_t kTicksPerDay = 0x1800B0;
constexpr uint64_t kNever = ~0ull;
// The BIOS's beep for a full keyboard buffer: about 900 Hz for a tenth of a
// second, which INT 09h spends in its own loop (the program waits meanwhile).
constexpr uint16_t kBeepDivisor = 1331;
constexpr uint64_t kBeepNs = 100'000'000;
}  // namespace

Machine::Machine(const timing::Costs& costs) : costs_(costs) {
    routines_.reserve(kRoutineSlots);
    keyboard.reset();
    for (int n = 0; n < 256; ++n) set_vector(static_cast<uint8_t>(n), kBiosIret);
    // The BIOS starts channel 0 at divisor 65536 (18.2065 Hz) and channel 2 idle.
    pit.out(0x43, 0x36, 0);
    pit.out(0x40, 0x00, 0);
    pit.out(0x40, 0x00, 0);
    next_irq0_pit_ = pit.next_irq0_at_or_after(1);
    video.set_mode(3);
    mem.on_tick_count_read = [this] { tick_count_read(); };
}

void Machine::tick_count_read() {
    uint32_t value = 0;
    std::memcpy(&value, mem.peek(kTickCount.linear(), 4), 4);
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
    r.owner_psp = dos.current_psp();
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

// A vector pointing at no registered routine runs nothing, as if it held an IRET.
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
        const uint64_t key_t = irqs && host_ != nullptr ? host_->next_key_ns(*this) : kNever;
        const uint64_t event = std::min({frame_t, irq_t, key_t});
        if (event > limit) break;
        clock.advance_to(event);
        if (event == frame_t) {
            if (host_ != nullptr) host_->frame(*this, next_frame_);
            ++next_frame_;
        } else if (event == irq_t) {
            timer_interrupt();
        } else {
            keyboard_interrupt();
        }
    }
    clock.advance_to(t_ns);
}

void Machine::wait_until(uint64_t t_ns) {
    if (t_ns <= clock.now_ns()) return;
    if (host_ != nullptr) host_->wait_until(*this, t_ns);
    run_until(t_ns);
}

// IRQ 0: the BIOS counts the tick (resetting at midnight) and calls INT 1Ch.
// A tick that came due while interrupts were off is taken once; the ones it
// covered are lost, as the interrupt controller holds only one.
void Machine::timer_interrupt() {
    const uint64_t now_pit = ns_to_pit_ticks(clock.now_ns());
    next_irq0_pit_ = pit.next_irq0_at_or_after(std::max(now_pit, next_irq0_pit_) + 1);
    in_interrupt_ = true;
    const bool was_enabled = interrupts_enabled_;
    interrupts_enabled_ = false;
    uint32_t ticks = mem.read32(kTickCount) + 1;
    if (ticks >= kTicksPerDay) {
        ticks = 0;
        mem.write8(kMidnightFlag, 1);
    }
    mem.write32(kTickCount, ticks);
    clock.advance(costs_.service_call_ns);
    call(vector(0x1C));
    interrupts_enabled_ = was_enabled;
    in_interrupt_ = false;
}

// IRQ 1: the host types the keys whose time has come.
void Machine::keyboard_interrupt() {
    in_interrupt_ = true;
    const bool was_enabled = interrupts_enabled_;
    interrupts_enabled_ = false;
    host_->type_keys(*this);
    interrupts_enabled_ = was_enabled;
    in_interrupt_ = false;
}

bool Machine::key_arrives(uint8_t ascii, uint8_t scan) {
    if (keyboard.push(ascii, scan)) return true;
    // The beep goes to the speaker's sound only: the ports stay as the
    // program set them, as the BIOS puts them back.
    speaker_changes_.push_back(SpeakerChange{clock.now_ns(), true, kBeepDivisor});
    clock.advance(kBeepNs);
    speaker_changed();
    return false;
}

void Machine::sti() {
    interrupts_enabled_ = true;
    service();
}

uint8_t Machine::in(uint16_t port) {
    clock.advance(costs_.port_access_ns);
    service();
    if (port == 0x3DA) {
        uint8_t v = vga.in(port);
        const uint8_t bit = v & 0x08;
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
        last_status_bit_ = v & 0x08;
        return v;
    }
    if (port >= 0x3C0 && port <= 0x3DF) return vga.in(port);
    if (port >= 0x40 && port <= 0x42) return pit.in(port, ns_to_pit_ticks(clock.now_ns()));
    if (port == 0x61) {
        // Bit 5 follows timer 2's output (high for the first half of its period),
        // bit 4 the refresh request that toggles every 15 us.
        const auto& c2 = pit.channel(2);
        const uint64_t now = ns_to_pit_ticks(clock.now_ns());
        const bool out2 = (now - c2.loaded_at) % c2.period() < c2.period() / 2;
        const bool refresh = (clock.now_ns() / 15'000) & 1;
        return static_cast<uint8_t>((port61_ & 0x0F) | (refresh ? 0x10 : 0) | (out2 ? 0x20 : 0));
    }
    return 0xFF;
}

void Machine::out(uint16_t port, uint8_t value) {
    clock.advance(costs_.port_access_ns);
    service();
    if (port >= 0x3C0 && port <= 0x3DF) {
        vga.out(port, value);
    } else if (port >= 0x40 && port <= 0x43) {
        const bool loaded = pit.out(port, value, ns_to_pit_ticks(clock.now_ns()));
        if (loaded && port == 0x40)
            next_irq0_pit_ = pit.next_irq0_at_or_after(pit.channel(0).loaded_at + 1);
        if (loaded && port == 0x42) speaker_changed();
    } else if (port == 0x61) {
        const bool was = speaker_sounding();
        port61_ = value;
        if (speaker_sounding() != was) speaker_changed();
    }
    // 20h/21h (the interrupt controller) and everything else: accepted, no effect.
}

void Machine::speaker_changed() {
    speaker_changes_.push_back(
        SpeakerChange{clock.now_ns(), speaker_sounding(), pit.channel(2).reload});
}

std::vector<SpeakerChange> Machine::take_speaker_changes() {
    std::vector<SpeakerChange> out;
    out.swap(speaker_changes_);
    return out;
}

void Machine::interrupt(uint8_t n, Regs& r) {
    clock.advance(costs_.service_call_ns);
    service();
    switch (n) {
        case 0x10:
            int10(r);
            break;
        case 0x16:
            int16(r);
            break;
        case 0x21:
            dos.int21(r);
            break;
        default:
            break;
    }
}

// INT 10h, the video BIOS, page 0.
void Machine::int10(Regs& r) {
    switch (r.ah()) {
        case 0x00:
            video.set_mode(r.al() & 0x7F);
            break;  // bit 7 (keep memory) not modelled
        case 0x01:
            video.set_cursor_shape(r.ch(), r.cl());
            break;
        case 0x02:
            video.set_cursor_position(r.dl(), r.dh());
            break;
        case 0x03: {
            const CursorState c = video.cursor();
            r.set_dh(c.row);
            r.set_dl(c.column);
            r.set_ch(c.start_line);
            r.set_cl(c.end_line);
            break;
        }
        case 0x08: {
            const CursorState c = video.cursor();
            if (c.row >= kTextRows || c.column >= kTextColumns) break;
            r.ax = mem.read16(Video::text_cell(c.column, c.row));
            break;
        }
        case 0x09: {
            const CursorState c = video.cursor();
            for (uint16_t i = 0; i < r.cx; ++i) {
                const int index = c.row * kTextColumns + c.column + i;
                if (index >= kTextColumns * kTextRows) break;
                mem.write16(Video::text_cell(index % kTextColumns, index / kTextColumns),
                            static_cast<uint16_t>((r.bl() << 8) | r.al()));
            }
            break;
        }
        case 0x0E:
            video.console_put(r.al(), Video::kKeepAttr);
            break;
        case 0x06:
            scroll_up(r);
            break;
        case 0x0F:
            r.set_al(video.mode());
            r.set_ah(video.mode() == 0x13 ? 40 : kTextColumns);
            r.set_bh(0);
            break;
        case 0x11:
            // AX=1130h: where a ROM font is (ES:BP), its height (CX), rows - 1 (DL).
            if (r.al() == 0x30) {
                FarPtr font;
                uint16_t height = 0;
                switch (r.bh()) {
                    case 2:
                        font = kRomFont8x14Address, height = 14;
                        break;
                    case 3:
                        font = kRomFont8x8Address, height = 8;
                        break;
                    case 4:
                        font = kRomFont8x8Address + 128 * 8, height = 8;
                        break;
                    case 6:
                        font = kRomFont8x16Address, height = 16;
                        break;
                    default:
                        break;
                }
                if (height != 0) {
                    r.es = font.seg;
                    r.bp = font.off;
                    r.cx = height;
                }
                r.set_dl(kTextRows - 1);
            }
            break;
        default:
            break;
    }
}

// INT 10h AH=06h in text mode: the window CH,CL to DH,DL (rows, columns)
// scrolls up AL lines (0: all, a clear), new lines blank in attribute BH.
void Machine::scroll_up(const Regs& r) {
    if (video.mode() == 0x13) return;  // graphics: not modelled
    const int top = r.ch(), left = r.cl();
    const int bottom = std::min<int>(r.dh(), kTextRows - 1);
    const int right = std::min<int>(r.dl(), kTextColumns - 1);
    if (top > bottom || left > right) return;
    const int lines = r.al() == 0 || r.al() > bottom - top ? bottom - top + 1 : r.al();
    const uint16_t blank = static_cast<uint16_t>(r.bh() << 8 | ' ');
    for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col) {
            const int from = row + lines;
            const uint16_t cell = from <= bottom ? mem.read16(Video::text_cell(col, from)) : blank;
            mem.write16(Video::text_cell(col, row), cell);
        }
    }
}

// INT 16h, the keyboard BIOS.
void Machine::int16(Regs& r) {
    switch (r.ah()) {
        case 0x00:
        case 0x10:
            while (keyboard.empty()) {
                if (host_ == nullptr)
                    throw std::logic_error("a key was awaited with no host to type it");
                host_->key_wait(*this, KeyWait::Read);
            }
            r.ax = keyboard.pop();
            break;
        case 0x01:
        case 0x11:
            if (keyboard.empty()) {
                // The poll's own time passes first: a key that arrives within
                // it is seen by it.
                clock.advance(costs_.key_poll_ns);
                service();
                if (keyboard.empty() && host_ != nullptr) host_->key_wait(*this, KeyWait::Poll);
            }
            r.zf = keyboard.empty();
            if (!r.zf) r.ax = keyboard.peek();
            break;
        default:
            break;
    }
}

}  // namespace pc
