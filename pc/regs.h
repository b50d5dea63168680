// The register set a program hands to a BIOS or DOS service (INT n) and gets
// back from it.
#pragma once
#include <cstdint>

namespace pc {

struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t si = 0, di = 0, bp = 0, ds = 0, es = 0;
    bool zf = false;  // zero flag on return (INT 16h AH=01h: set when no key waits)
    bool cf = false;  // carry flag on return (DOS: set on error)

    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax); }
    uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
    uint8_t bl() const { return static_cast<uint8_t>(bx); }
    uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
    uint8_t cl() const { return static_cast<uint8_t>(cx); }
    uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
    uint8_t dl() const { return static_cast<uint8_t>(dx); }
    void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
    void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
    void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
    void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
    void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
    void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
};

inline Regs regs_ah(uint8_t ah, uint8_t al = 0) {
    Regs r;
    r.ax = static_cast<uint16_t>((ah << 8) | al);
    return r;
}

}  // namespace pc
