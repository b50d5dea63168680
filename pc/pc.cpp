#include "pc/pc.h"

#include "pc/bios/int08_timer.h"
#include "pc/bios/int09_keyboard.h"
#include "pc/bios/int16_keyboard.h"

namespace pc {

Pc::Pc(const timing::Costs& costs) : Machine(costs) {
    keyboard.reset();
    video.set_mode(3);
}

void Pc::interrupt(uint8_t n, Regs& r) {
    clock.advance(costs().service_call_ns);
    service();
    switch (n) {
        case 0x10:
            video.interrupt(r);
            break;
        case 0x16:
            bios::int16(*this, r);
            break;
        case 0x21:
            dos.int21(r);
            break;
        default:
            break;
    }
}

bool Pc::key_arrives(uint8_t ascii, uint8_t scan) {
    return bios::key_arrives(*this, keyboard, ascii, scan);
}

void Pc::ctrl_break_arrives() {
    bios::ctrl_break_arrives(keyboard);
}

// IRQ 0 runs the BIOS's tick; IRQ 1 has the host type the keys whose time has
// come, each of which INT 09h then stores.
void Pc::irq(int line) {
    if (line == 0) {
        bios::timer_tick(*this);
    } else if (host_ != nullptr) {
        host_->type_keys(*this);
    }
}

uint64_t Pc::next_key_ns() {
    return host_ != nullptr ? host_->next_key_ns(*this) : ~0ull;
}

void Pc::frame_starts(uint64_t frame) {
    if (host_ != nullptr) host_->frame(*this, frame);
}

void Pc::waits_until(uint64_t t_ns) {
    if (host_ != nullptr) host_->wait_until(*this, t_ns);
}

}  // namespace pc
