// The one table of what things cost in emulated time. Figures are those of a
// 386/486-class PC with a VGA card on the 8 MHz ISA bus.
#pragma once
#include <cstdint>

namespace pc::timing {

inline constexpr uint64_t kNsPerMs = 1'000'000;
inline constexpr uint64_t kNsPerSecond = 1'000'000'000;

// An IN or OUT to an ISA device: about one microsecond of bus cycles.
inline constexpr uint64_t kPortAccessNs = 1'000;
// One byte read or written in video memory (A0000h-BFFFFh) across the ISA bus:
// about 2 MB/s, a 16-bit ISA VGA with its wait states. So a 200-pixel column
// takes longer than the 64 us vertical retrace, as on the card.
inline constexpr uint64_t kVideoByteNs = 500;
// Entering and leaving a BIOS or DOS service (INT, the handler's own work, IRET).
inline constexpr uint64_t kServiceCallNs = 5'000;
// One pass of a program's "is a key waiting" test when nothing is waiting.
inline constexpr uint64_t kKeyPollNs = 10'000;

}  // namespace pc::timing
