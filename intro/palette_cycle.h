// Palette cycling: up to sixteen ranges of DAC entries, each rotated by one
// entry at its own interval, so colours flow along what is drawn with them.
#pragma once
#include <array>
#include <cstdint>

#include "pc/pc.h"

namespace intro {

inline constexpr int kCycleSlotCount = 16;
inline constexpr uint8_t CycleModeUp = 0;
inline constexpr uint8_t CycleModeDown = 1;
inline constexpr uint8_t CycleModeOff = 2;

// The slots as stored: five arrays of 16 bytes, slot k being element k of each.
struct CycleSlots {
    uint8_t First[kCycleSlotCount];
    uint8_t Last[kCycleSlotCount];
    uint8_t Period[kCycleSlotCount];  // calls from one rotation to the next; 0 and 1: every call
    uint8_t Mode[kCycleSlotCount];    // 1 down, 2 off, anything else up
    uint8_t Counter[kCycleSlotCount];
};
static_assert(sizeof(CycleSlots) == 80);

// The entry a rotation lifts out of its range: red, green, blue.
using ScratchColour = std::array<uint8_t, 3>;

// One step of every slot, in the retrace.
void CycleTick(pc::Pc& m, CycleSlots& slots, ScratchColour& scratch);
// Colours move toward First (down) or toward Last (up) by one entry.
void CycleDown(pc::Pc& m, const CycleSlots& slots, int slot, ScratchColour& scratch);
void CycleUp(pc::Pc& m, const CycleSlots& slots, int slot, ScratchColour& scratch);

}  // namespace intro
