// INT 08h, the BIOS's timer interrupt (IRQ 0, 18.2 times a second at the
// divisor the BIOS sets):
//
//   0040:006C  dword: ticks since midnight, counted up; at 1800B0h (a day)
//              it goes back to 0 and
//   0040:0070  byte: the midnight flag, is set to 1
//   then INT 1Ch, the program's hook (the vector's routine, if it set one).
//
// Not implemented: INT 1Ah (the programs read the count from memory), the
// diskette motor count at 0040:0040.
#pragma once

namespace pc {
class Machine;
}

namespace pc::bios {

// What the BIOS does when IRQ 0 is taken.
void timer_tick(Machine& m);

}  // namespace pc::bios
