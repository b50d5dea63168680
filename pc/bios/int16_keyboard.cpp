#include "pc/bios/int16_keyboard.h"

#include <stdexcept>

#include "pc/pc.h"

namespace pc::bios {

void int16(Pc& pc, Regs& r) {
    KeyBuffer& keys = pc.keyboard;
    switch (r.ah()) {
        case 0x00:
        case 0x10:
            while (keys.empty()) {
                if (pc.host() == nullptr)
                    throw std::logic_error("a key was awaited with no host to type it");
                pc.host()->key_wait(pc, KeyWait::Read);
            }
            r.ax = keys.pop();
            break;
        case 0x01:
        case 0x11:
            if (keys.empty()) {
                // The poll's own time passes first: a key that arrives within
                // it is seen by it.
                pc.clock.advance(pc.costs().key_poll_ns);
                pc.service();
                if (keys.empty() && pc.host() != nullptr) pc.host()->key_wait(pc, KeyWait::Poll);
            }
            r.zf = keys.empty();
            if (!r.zf) r.ax = keys.peek();
            break;
        default:
            break;
    }
}

}  // namespace pc::bios
