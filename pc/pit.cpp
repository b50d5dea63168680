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

bool Pit::channel2_output(uint64_t now) const {
    const Channel& c = channels_[2];
    return (now - c.loaded_at) % c.period() < c.period() / 2;
}

bool Pit::out(uint16_t port, uint8_t value, uint64_t now) {
    if (port == kPitControlPort) {
        const PitControl control{value};
        if (control.channel() == PitControl::kReadBack) return false;
        Channel& c = channels_[control.channel()];
        const PitAccess access = control.access();
        if (access == PitAccess::Latch) {
            c.latched = true;
            c.latch = count_at(c, now);
            c.read_high_next = false;
            return false;
        }
        c.access = access;
        c.mode = control.mode();
        c.write_high_next = false;
        c.read_high_next = false;
        return false;
    }
    if (port < kPitChannel0Port || port > kPitChannel2Port) return false;
    Channel& c = channels_[port - kPitChannel0Port];
    bool loaded = false;
    switch (c.access) {
        case PitAccess::LowByte:
            c.reload = value;
            loaded = true;
            break;
        case PitAccess::HighByte:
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
    if (port < kPitChannel0Port || port > kPitChannel2Port) return 0xFF;
    Channel& c = channels_[port - kPitChannel0Port];
    const uint16_t v = c.latched ? c.latch : count_at(c, now);
    uint8_t out;
    if (c.access == PitAccess::LowByte) {
        out = static_cast<uint8_t>(v);
        c.latched = false;
    } else if (c.access == PitAccess::HighByte) {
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
