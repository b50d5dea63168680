// A real-mode segment:offset address, stored as the PC stores it (offset in the
// low word, segment in the high word). Never a host pointer.
#pragma once
#include <cstdint>

namespace pc {

struct FarPtr {
    uint16_t off = 0;
    uint16_t seg = 0;

    constexpr FarPtr() = default;
    constexpr FarPtr(uint16_t segment, uint16_t offset) : off(offset), seg(segment) {}

    static constexpr FarPtr from_dword(uint32_t v) {
        return FarPtr(static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v & 0xFFFF));
    }
    constexpr uint32_t dword() const { return (uint32_t{seg} << 16) | off; }
    // 20-bit physical address; wraps at 1 MiB like an 8086 (no A20).
    constexpr uint32_t linear() const { return ((uint32_t{seg} << 4) + off) & 0xFFFFF; }
    constexpr bool is_null() const { return seg == 0 && off == 0; }
    constexpr FarPtr operator+(uint16_t n) const {
        return FarPtr(seg, static_cast<uint16_t>(off + n));
    }
    friend constexpr bool operator==(FarPtr a, FarPtr b) { return a.dword() == b.dword(); }
};

static_assert(sizeof(FarPtr) == 4);

}  // namespace pc
