// The PC's 1 MiB real-mode address space, reached by segment and offset.
//
//   00000h-003FFh  interrupt vector table
//   00400h-004FFh  BIOS data area (keyboard buffer, video state, tick count)
//   A0000h-BFFFFh  video memory; B8000h is the colour text page. Every byte
//                  moved here costs timing::kVideoByteNs of emulated time.
//
// Not implemented: the VGA's planar decoding (text mode stores cells linearly,
// which is what odd/even addressing shows a program), ROM images, A20 wrap past
// 1 MiB (addresses wrap at 1 MiB as on an 8086).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "pc/clock.h"
#include "pc/far_ptr.h"
#include "pc/timing.h"

namespace pc {

inline constexpr uint32_t kMemorySize = 0x100000;
inline constexpr uint32_t kVideoStart = 0xA0000;
inline constexpr uint32_t kVideoEnd = 0xC0000;

class Memory {
public:
    explicit Memory(Clock& clock)
        : clock_(clock), bytes_(static_cast<uint8_t*>(std::calloc(kMemorySize, 1))) {
        if (!bytes_) throw std::bad_alloc();
    }

    uint8_t read8(FarPtr p) const { return *span(p, 1); }
    void write8(FarPtr p, uint8_t v) { *span(p, 1) = v; }
    uint16_t read16(FarPtr p) const {
        const uint8_t* b = span(p, 2);
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    void write16(FarPtr p, uint16_t v) {
        uint8_t* b = span(p, 2);
        b[0] = static_cast<uint8_t>(v);
        b[1] = static_cast<uint8_t>(v >> 8);
    }
    uint32_t read32(FarPtr p) const {
        return read16(p) | (uint32_t{read16(p + 2)} << 16);
    }
    void write32(FarPtr p, uint32_t v) {
        write16(p, static_cast<uint16_t>(v));
        write16(p + 2, static_cast<uint16_t>(v >> 16));
    }

    void copy_in(FarPtr dst, const void* src, size_t n) { std::memcpy(span(dst, n), src, n); }
    void copy_out(void* dst, FarPtr src, size_t n) const { std::memcpy(dst, span(src, n), n); }
    void move(FarPtr dst, FarPtr src, size_t n) {
        const uint8_t* s = span(src, n);
        std::memmove(span(dst, n), s, n);
    }
    void fill(FarPtr dst, uint8_t v, size_t n) { std::memset(span(dst, n), v, n); }

    // Checked view of n bytes; the access is charged as video time when it
    // touches video memory. A run past the top of memory is a fault of the
    // caller, never a silent wrap into the vector table.
    uint8_t* span(FarPtr p, size_t n) {
        return const_cast<uint8_t*>(static_cast<const Memory*>(this)->span(p, n));
    }
    const uint8_t* span(FarPtr p, size_t n) const {
        const uint32_t a = p.linear();
        if (n > kMemorySize - a) throw std::out_of_range("memory access past 1 MiB");
        if (a < kVideoEnd && a + n > kVideoStart) clock_.advance(n * timing::kVideoByteNs);
        return bytes_.get() + a;
    }

    // Host-side look at memory (presenting frames, tests): costs no emulated time.
    const uint8_t* peek(uint32_t linear, size_t n) const {
        if (linear > kMemorySize || n > kMemorySize - linear)
            throw std::out_of_range("peek past 1 MiB");
        return bytes_.get() + linear;
    }
    uint8_t* poke(uint32_t linear, size_t n) {
        return const_cast<uint8_t*>(static_cast<const Memory*>(this)->peek(linear, n));
    }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    Clock& clock_;
    // calloc: the zero pages are mapped only when touched, so a machine starts fast.
    std::unique_ptr<uint8_t[], Free> bytes_;
};

}  // namespace pc
