// INT 16h, the keyboard BIOS, over the key buffer (pc/bios/key_buffer.h):
//
//   AH=00h, 10h  AX = the next key word (scan code high, character low),
//                taken from the buffer; waits for one when it is empty (the
//                host is asked, KeyWait::Read)
//   AH=01h, 11h  ZF clear and AX = the next key word, left in the buffer, if
//                one waits; ZF set if none. Asking takes the poll's own time
//                (costs().key_poll_ns), and the host hears of an empty buffer
//                (KeyWait::Poll)
// Other functions return the registers unchanged.
//
// Not implemented: the shift states (AH=02h, 12h), storing a key (05h), the
// typematic rate (03h).
#pragma once
#include "pc/regs.h"

namespace pc {
class Pc;
}

namespace pc::bios {

void int16(Pc& pc, Regs& r);

}  // namespace pc::bios
