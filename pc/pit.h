// The 8253/8254 programmable interval timer, at 1193182 Hz.
//
//   40h-42h  channel 0-2 count (access by the control word: low byte, high
//            byte, or low then high); reads give the latched or running count
//   43h      control word (PitControl): bits 7-6 channel (3: read-back),
//            5-4 access (00: latch the count), 3-1 mode, 0 BCD
//   Channel 0 drives IRQ 0 (the BIOS programs divisor 65536: 18.2065 Hz);
//   channel 2 drives the speaker, gated by port 61h (pc/port61.h).
//
// Not implemented: BCD counting, the modes' different output shapes (every
// channel counts down and reloads as in modes 2 and 3), channel 1, read-back.
#pragma once
#include <array>
#include <cstdint>

namespace pc {

inline constexpr uint64_t kPitHz = 1193182;

inline constexpr uint16_t kPitChannel0Port = 0x40;
inline constexpr uint16_t kPitChannel2Port = 0x42;
inline constexpr uint16_t kPitControlPort = 0x43;

// How a channel's count is read and written, control word bits 5-4.
enum class PitAccess : uint8_t {
    Latch = 0,  // not an access mode: latches the running count for reading
    LowByte = 1,
    HighByte = 2,
    LowThenHigh = 3,
};

// The control word written to port 43h.
struct PitControl {
    static constexpr int kChannelShift = 6;  // bits 7-6
    static constexpr int kAccessShift = 4;   // bits 5-4
    static constexpr int kModeShift = 1;     // bits 3-1
    static constexpr uint8_t kBcd = 0x01;    // bit 0
    static constexpr int kReadBack = 3;      // the channel field's fourth value

    uint8_t value = 0;

    int channel() const { return value >> kChannelShift; }
    PitAccess access() const { return static_cast<PitAccess>((value >> kAccessShift) & 3); }
    uint8_t mode() const { return (value >> kModeShift) & 7; }
    static constexpr uint8_t word(int channel, PitAccess access, uint8_t mode) {
        return static_cast<uint8_t>(channel << kChannelShift |
                                    static_cast<int>(access) << kAccessShift | mode << kModeShift);
    }
};

// Emulated time of PIT input tick n, in ns, rounded up; split into whole
// seconds so the products stay within 64 bits.
inline constexpr uint64_t pit_ticks_to_ns(uint64_t ticks) {
    return ticks / kPitHz * 1'000'000'000u +
           (ticks % kPitHz * 1'000'000'000u + kPitHz - 1) / kPitHz;
}
inline constexpr uint64_t ns_to_pit_ticks(uint64_t ns) {
    return ns / 1'000'000'000u * kPitHz + ns % 1'000'000'000u * kPitHz / 1'000'000'000u;
}

class Pit {
  public:
    struct Channel {
        uint16_t reload = 0;     // 0 stands for 65536
        uint64_t loaded_at = 0;  // PIT tick of the last load
        PitAccess access = PitAccess::LowThenHigh;
        uint8_t mode = 3;
        bool write_high_next = false;
        bool read_high_next = false;
        bool latched = false;
        uint16_t latch = 0;
        uint16_t partial = 0;
        uint32_t period() const { return reload == 0 ? 0x10000u : reload; }
    };

    // Writes to 40h-43h and reads of 40h-42h at PIT tick now. out() returns
    // true when a channel's count was (re)loaded.
    bool out(uint16_t port, uint8_t value, uint64_t now);
    uint8_t in(uint16_t port, uint64_t now);

    const Channel& channel(int n) const { return channels_[n]; }
    // Channel 0's next IRQ 0 at or after PIT tick t (its count reaching zero).
    uint64_t next_irq0_at_or_after(uint64_t t) const;
    // Whether channel 2's output is high at PIT tick now: the first half of
    // each period, as mode 3's square wave.
    bool channel2_output(uint64_t now) const;

  private:
    uint16_t count_at(const Channel& c, uint64_t now) const;
    std::array<Channel, 3> channels_{};
};

}  // namespace pc
