// The PC's 1 MiB real-mode address space, reached by segment and offset.
//
//   00000h-003FFh  interrupt vector table
//   00400h-004FFh  BIOS data area (keyboard buffer, video state, tick count)
//   08000h-9FFFFh  memory DOS gives out, in its control blocks (pc/dos/dos.h)
//   A0000h-BFFFFh  the VGA's window onto its planes (pc/vga.h); every byte
//                  moved there costs the machine's video_byte_ns of emulated time
//   C0000h-        the video BIOS's ROM fonts
//   E0000h-EFFFFh  unused; the code addresses of programs' routines point here
//
// Not implemented: other option ROMs, A20 (addresses wrap at 1 MiB as on an
// 8086), memory-mapped devices other than the VGA.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

#include "pc/clock.h"
#include "pc/far_ptr.h"
#include "pc/timing.h"
#include "pc/vga.h"

namespace pc {

inline constexpr uint32_t kMemorySize = 0x100000;
inline constexpr uint32_t kVideoStart = 0xA0000;
inline constexpr uint32_t kVideoEnd = 0xC0000;
// The BIOS's tick count (a dword the timer interrupt counts up), which the
// machine watches to tell a program polling it.
inline constexpr FarPtr kTickCountAddress{0x40, 0x6C};

class Memory {
  public:
    Memory(Clock& clock, Vga& vga, const timing::Costs& costs)
        : clock_(clock),
          vga_(vga),
          costs_(costs),
          bytes_(static_cast<uint8_t*>(std::calloc(kMemorySize, 1))) {
        if (!bytes_) throw std::bad_alloc();
    }

    uint8_t read8(FarPtr p) {
        const uint32_t a = p.linear();
        if (is_video(a, 1)) return charged(1), vga_.read(a);
        if (is_tick_count(a, 1)) tick_count_read();
        return bytes_[a];
    }
    void write8(FarPtr p, uint8_t v) {
        const uint32_t a = p.linear();
        if (is_video(a, 1)) {
            charged(1);
            vga_.write(a, v);
        } else {
            bytes_[a] = v;
        }
    }
    uint16_t read16(FarPtr p) {
        uint8_t b[2];
        copy_out(b, p, 2);
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    void write16(FarPtr p, uint16_t v) {
        const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        copy_in(p, b, 2);
    }
    uint32_t read32(FarPtr p) { return read16(p) | (uint32_t{read16(p + 2)} << 16); }
    void write32(FarPtr p, uint32_t v) {
        write16(p, static_cast<uint16_t>(v));
        write16(p + 2, static_cast<uint16_t>(v >> 16));
    }

    void copy_in(FarPtr dst, const void* src, size_t n) {
        const uint32_t a = checked(dst, n);
        if (is_video(a, n)) {
            charged(n);
            vga_.write_block(a, static_cast<const uint8_t*>(src), n);
        } else {
            std::memcpy(bytes_.get() + a, src, n);
        }
    }
    void copy_out(void* dst, FarPtr src, size_t n) {
        const uint32_t a = checked(src, n);
        if (is_tick_count(a, n)) tick_count_read();
        if (is_video(a, n)) {
            charged(n);
            vga_.read_block(a, static_cast<uint8_t*>(dst), n);
        } else {
            std::memcpy(dst, bytes_.get() + a, n);
        }
    }
    void move(FarPtr dst, FarPtr src, size_t n) {
        const uint32_t d = checked(dst, n);
        const uint32_t s = checked(src, n);
        if (is_video(d, n) || is_video(s, n)) {
            auto tmp = std::make_unique<uint8_t[]>(n);
            copy_out(tmp.get(), src, n);
            copy_in(dst, tmp.get(), n);
        } else {
            std::memmove(bytes_.get() + d, bytes_.get() + s, n);
        }
    }
    void fill(FarPtr dst, uint8_t v, size_t n) {
        const uint32_t a = checked(dst, n);
        if (is_video(a, n)) {
            charged(n);
            vga_.fill_block(a, v, n);
        } else {
            std::memset(bytes_.get() + a, v, n);
        }
    }

    // Checked pointer to n bytes of ordinary memory. Video memory has no such
    // view (its bytes live in the VGA's planes): asking for one is a fault of
    // the caller, and so is a run past the top of memory.
    uint8_t* span(FarPtr p, size_t n) {
        const uint32_t a = checked(p, n);
        if (is_video(a, n)) throw std::logic_error("no direct view of video memory");
        return bytes_.get() + a;
    }

    // Called before a program reads the BIOS tick count, so the machine can
    // tell a program polling it from one that reads it once.
    std::function<void()> on_tick_count_read;

    // Host-side look at ordinary memory (tests, tools): costs no emulated time.
    const uint8_t* peek(uint32_t linear, size_t n) const {
        if (linear > kMemorySize || n > kMemorySize - linear || is_video(linear, n))
            throw std::out_of_range("peek outside ordinary memory");
        return bytes_.get() + linear;
    }
    uint8_t* poke(uint32_t linear, size_t n) {
        return const_cast<uint8_t*>(static_cast<const Memory*>(this)->peek(linear, n));
    }

  private:
    static bool is_video(uint32_t a, size_t n) { return a < kVideoEnd && a + n > kVideoStart; }
    static bool is_tick_count(uint32_t a, size_t n) {
        return a < kTickCountAddress.linear() + 4 && a + n > kTickCountAddress.linear();
    }
    void tick_count_read() {
        if (on_tick_count_read) on_tick_count_read();
    }
    static uint32_t checked(FarPtr p, size_t n) {
        const uint32_t a = p.linear();
        if (n > kMemorySize - a) throw std::out_of_range("memory access past 1 MiB");
        return a;
    }
    void charged(size_t n) { clock_.advance(n * costs_.video_byte_ns); }

    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    Clock& clock_;
    Vga& vga_;
    const timing::Costs& costs_;
    // calloc: the zero pages are mapped only when touched, so a machine starts fast.
    std::unique_ptr<uint8_t[], Free> bytes_;
};

}  // namespace pc
