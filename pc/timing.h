// What things cost in emulated time, as one table of figures per machine; a
// PC (pc/pc.h) is built with one of them.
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

// A 486DX2-66 with its VGA on the 33 MHz VESA local bus, the default (the
// README gives the sources). A port access is the 486's OUT DX,AL (16 clocks)
// or IN AL,DX (14) at 66 MHz and a local-bus I/O cycle with the card's wait
// states; a byte of video memory is one local-bus write cycle of 4 clocks at
// 33 MHz, about 8 MB/s; a BIOS or DOS call is INT (30 clocks), IRET (15) and
// a shadowed handler's hundred-odd instructions. So the intro's three cycled
// ranges (113 port accesses a pass, 45 us) end inside the 64 us retrace, and a
// 200-pixel column (25 us) outlasts what is left of it.
inline constexpr Costs kVlbPc{
    .port_access_ns = 400, .video_byte_ns = 125, .service_call_ns = 2'000, .key_poll_ns = 4'000};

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
// The first is the default.
inline constexpr NamedMachine kMachines[] = {
    {"vlb", "a 486DX2-66 with its VGA on the 33 MHz VESA local bus", &kVlbPc},
    {"isa", "a 386/486 with its VGA on the 8 MHz ISA bus", &kIsaPc},
};

// The machine of that name, or nullptr.
inline const NamedMachine* machine_named(std::string_view name) {
    for (const NamedMachine& m : kMachines)
        if (name == m.name) return &m;
    return nullptr;
}

}  // namespace pc::timing
