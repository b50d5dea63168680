// The one table of what things cost in emulated time. Figures are those of a
// 386/486-class PC with a VGA card on the 8 MHz ISA bus.
#pragma once
#include <cstdint>

namespace pc::timing {

inline constexpr uint64_t kNsPerMs = 1'000'000;
inline constexpr uint64_t kNsPerSecond = 1'000'000'000;

// An IN or OUT to an ISA device: about one microsecond of bus cycles.
inline constexpr uint64_t kPortAccessNs = 1'000;
// One byte read or written in video memory (A000h-BFFFFh) across the ISA bus.
inline constexpr uint64_t kVideoByteNs = 250;
// Entering and leaving a BIOS or DOS service (INT, the handler's own work, IRET).
inline constexpr uint64_t kServiceCallNs = 5'000;
// One pass of a program's "is a key waiting" test when nothing is waiting.
inline constexpr uint64_t kKeyPollNs = 10'000;

}  // namespace pc::timing
