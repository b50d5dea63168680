// Port 61h, the system control port: the speaker's gates and what the board
// reports back.
//
//   bit 0 (R/W)  timer 2 gate: channel 2 counts (kTimer2Gate)
//   bit 1 (R/W)  speaker data: channel 2's output reaches the speaker (kSpeakerData)
//   bits 2-3     kept as written (parity and channel checks, not modelled)
//   bit 4 (R)    memory refresh request, toggling every 15 us (kRefreshToggle)
//   bit 5 (R)    timer 2's output (kTimer2Output)
//   bits 6-7     read as 0
// The speaker sounds while bits 0 and 1 are both set. Its changes (the
// gates, and a new count in channel 2) are kept in time order for the
// speaker's sound (pc/speaker_sound.h).
//
// Not implemented: the gate holding channel 2's count (it counts either way),
// the speaker following bit 1 alone, parity and I/O channel check NMIs.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/clock.h"
#include "pc/pit.h"
#include "pc/speaker_sound.h"

namespace pc {

inline constexpr uint16_t kPort61 = 0x61;

class Port61 {
  public:
    static constexpr uint8_t kTimer2Gate = 0x01;
    static constexpr uint8_t kSpeakerData = 0x02;
    static constexpr uint8_t kWritable = 0x0F;  // the bits a read gives back as written
    static constexpr uint8_t kRefreshToggle = 0x10;
    static constexpr uint8_t kTimer2Output = 0x20;
    static constexpr uint64_t kRefreshPeriodNs = 15'000;

    Port61(Clock& clock, const Pit& pit) : clock_(clock), pit_(pit) {}

    uint8_t in() const;
    void out(uint8_t value);
    bool speaker_sounding() const {
        return (value_ & (kTimer2Gate | kSpeakerData)) == (kTimer2Gate | kSpeakerData);
    }

    // Channel 2 took a new count: the speaker's pitch changes with it.
    void channel2_loaded() { speaker_changed(); }
    // The BIOS's own beep: a tone of divisor for duration_ns, which the clock
    // spends, then the speaker as the ports have it. The ports stay as the
    // program set them, as the BIOS puts them back.
    void beep(uint16_t divisor, uint64_t duration_ns);

    // The speaker's changes since the last call, in time order.
    std::vector<SpeakerChange> take_changes();

  private:
    void speaker_changed();

    Clock& clock_;
    const Pit& pit_;
    uint8_t value_ = 0;
    std::vector<SpeakerChange> changes_;
};

}  // namespace pc
