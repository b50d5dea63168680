#include "pc/pit.h"

namespace pc {

uint16_t Pit::count_at(const Channel& c, uint64_t now) const {
    const uint32_t period = c.period();
    const uint64_t elapsed = now - c.loaded_at;
    return static_cast<uint16_t>(period - elapsed % period);
}

uint64_t Pit::next_irq0_at_or_after(uint64_t t) const {
    const Channel& c = channels_[0];
    const uint64_t period = c.period();
    if (t <= c.loaded_at) return c.loaded_at + period;
    const uint64_t n = (t - c.loaded_at + period - 1) / period;
    return c.loaded_at + n * period;
}

bool Pit::out(uint16_t port, uint8_t value, uint64_t now) {
    if (port == 0x43) {
        const int n = value >> 6;
        if (n == 3) return false;  // read-back command
        Channel& c = channels_[n];
        const uint8_t access = (value >> 4) & 3;
        if (access == 0) {
            c.latched = true;
            c.latch = count_at(c, now);
            c.read_high_next = false;
            return false;
        }
        c.access = access;
        c.mode = (value >> 1) & 7;
        c.write_high_next = false;
        c.read_high_next = false;
        return false;
    }
    if (port < 0x40 || port > 0x42) return false;
    Channel& c = channels_[port - 0x40];
    bool loaded = false;
    switch (c.access) {
        case 1:
            c.reload = value;
            loaded = true;
            break;
        case 2:
            c.reload = static_cast<uint16_t>(value << 8);
            loaded = true;
            break;
        default:
            if (!c.write_high_next) {
                c.partial = value;
                c.write_high_next = true;
            } else {
                c.reload = static_cast<uint16_t>(c.partial | (value << 8));
                c.write_high_next = false;
                loaded = true;
            }
            break;
    }
    if (loaded) c.loaded_at = now;
    return loaded;
}

uint8_t Pit::in(uint16_t port, uint64_t now) {
    if (port < 0x40 || port > 0x42) return 0xFF;
    Channel& c = channels_[port - 0x40];
    const uint16_t v = c.latched ? c.latch : count_at(c, now);
    uint8_t out;
    if (c.access == 1) {
        out = static_cast<uint8_t>(v);
        c.latched = false;
    } else if (c.access == 2) {
        out = static_cast<uint8_t>(v >> 8);
        c.latched = false;
    } else if (!c.read_high_next) {
        out = static_cast<uint8_t>(v);
        c.read_high_next = true;
    } else {
        out = static_cast<uint8_t>(v >> 8);
        c.read_high_next = false;
        c.latched = false;
    }
    return out;
}

}  // namespace pc
