// What things cost in emulated time, as one table of figures per machine; a
// Machine is built with one of them.
#pragma once
#include <cstdint>
#include <string_view>

namespace pc::timing {

inline constexpr uint64_t kNsPerMs = 1'000'000;
inline constexpr uint64_t kNsPerSecond = 1'000'000'000;

struct Costs {
    // An IN or OUT to a device.
    uint64_t port_access_ns = 0;
    // One byte read or written in video memory (A0000h-BFFFFh).
    uint64_t video_byte_ns = 0;
    // Entering and leaving a BIOS or DOS service (INT, the handler's own work, IRET).
    uint64_t service_call_ns = 0;
    // One pass of a program's "is a key waiting" test when nothing is waiting.
    uint64_t key_poll_ns = 0;
};

// A 386/486-class PC with a VGA card on the 8 MHz ISA bus. A port access is
// about one microsecond of bus cycles; video memory moves about 2 MB/s (a
// 16-bit ISA VGA with its wait states), so a 200-pixel column takes longer
// than the 64 us vertical retrace, as on the card.
inline constexpr Costs kIsaPc{
    .port_access_ns = 1'000, .video_byte_ns = 500, .service_call_ns = 5'000, .key_poll_ns = 10'000};

// The machines a host may build, by the name its options give them.
struct NamedMachine {
    const char* name;
    const char* description;
    const Costs* costs;
};
inline constexpr NamedMachine kMachines[] = {
    {"isa", "a 386/486 with its VGA on the 8 MHz ISA bus", &kIsaPc},
};

// The machine of that name, or nullptr.
inline const NamedMachine* machine_named(std::string_view name) {
    for (const NamedMachine& m : kMachines)
        if (name == m.name) return &m;
    return nullptr;
}

}  // namespace pc::timing
