#include "intro/palette_cycle.h"

#include "intro/primitives.h"

namespace intro {
namespace {

// Each DAC unit (a read, a write, or a read-and-write pair) runs with
// interrupts off: the DAC's entry selection is shared with every other user.
void read_entry(pc::Pc& m, uint8_t entry, ScratchColour& c) {
    m.out(0x3C7, entry);
    for (uint8_t& v : c) v = m.in(0x3C9);
}
void write_entry(pc::Pc& m, uint8_t entry, const ScratchColour& c) {
    m.out(0x3C8, entry);
    for (uint8_t v : c) m.out(0x3C9, v);
}
void copy_entry(pc::Pc& m, uint8_t from, uint8_t to) {
    m.cli();
    ScratchColour c;
    read_entry(m, from, c);
    write_entry(m, to, c);
    m.sti();
}

// A range needs two entries at least; one whose First is not below its Last
// (only the data could hold one) is left alone.
bool usable(const CycleSlots& s, int slot) {
    return s.First[slot] < s.Last[slot];
}

// Lifts one end's entry out, moves every other entry one step toward that
// end, and puts the lifted colour in at the other end.
void rotate(pc::Pc& m, const CycleSlots& s, int slot, ScratchColour& scratch, bool toward_first) {
    if (!usable(s, slot)) return;
    const int first = s.First[slot], last = s.Last[slot];
    const int lifted = toward_first ? first : last;
    const int step = toward_first ? 1 : -1;
    m.cli();
    read_entry(m, static_cast<uint8_t>(lifted), scratch);
    m.sti();
    for (int i = lifted + step; toward_first ? i <= last : i >= first; i += step)
        copy_entry(m, static_cast<uint8_t>(i), static_cast<uint8_t>(i - step));
    m.cli();
    write_entry(m, static_cast<uint8_t>(toward_first ? last : first), scratch);
    m.sti();
}

}  // namespace

void CycleDown(pc::Pc& m, const CycleSlots& s, int slot, ScratchColour& scratch) {
    rotate(m, s, slot, scratch, true);
}

void CycleUp(pc::Pc& m, const CycleSlots& s, int slot, ScratchColour& scratch) {
    rotate(m, s, slot, scratch, false);
}

void CycleTick(pc::Pc& m, CycleSlots& s, ScratchColour& scratch) {
    WaitRetrace(m);
    for (int k = 0; k < kCycleSlotCount; ++k) {
        if (s.Mode[k] == CycleModeOff) continue;
        ++s.Counter[k];
        if (s.Counter[k] < s.Period[k]) continue;
        s.Counter[k] = 0;
        if (s.Mode[k] == CycleModeDown) {
            CycleDown(m, s, k, scratch);
        } else {
            CycleUp(m, s, k, scratch);
        }
    }
}

}  // namespace intro
