// INT 09h, the BIOS's keyboard interrupt (IRQ 1): what happens to a key that
// arrives. It goes into the key buffer (pc/bios/key_buffer.h); when the buffer
// is full it is dropped with the BIOS's beep, about 900 Hz for a tenth of a
// second, which INT 09h spends in its own loop (the program waits meanwhile).
// Ctrl-Break empties the buffer, stores 0000h and sets the break flag.
//
// Keys arrive from the host: live ones as they are typed, a script's at their
// times (HostLink::next_key_ns), as the BIOS's codes (pc/scan_codes.h).
//
// Not implemented: port 60h and the scan codes of key releases, the shift
// states and their bytes at 0040:0017, Pause, SysRq, Ctrl-Alt-Del.
#pragma once
#include <cstdint>

namespace pc {
class Machine;
class KeyBuffer;
}  // namespace pc

namespace pc::bios {

// A key arrives: into the buffer, or, when it is full, dropped with the beep;
// false then.
bool key_arrives(Machine& m, KeyBuffer& buffer, uint8_t ascii, uint8_t scan);
// Ctrl-Break arrives.
void ctrl_break_arrives(KeyBuffer& buffer);

}  // namespace pc::bios
