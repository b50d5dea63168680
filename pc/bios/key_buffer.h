// The BIOS's key buffer in the BIOS data area, as INT 09h fills it
// (pc/bios/int09_keyboard.h) and INT 16h empties it (pc/bios/int16_keyboard.h).
//
//   0040:001A  head offset (next word to read), relative to 0040:0000
//   0040:001C  tail offset (next word to write)
//   0040:001E-003D  16 words: low byte the character code, high byte the scan
//                   code; one slot stays free, so 15 keys fit.
//   0040:0071  bit 7: Ctrl-Break was pressed
//
// Not implemented: the 8042 controller, port 60h, shift-state bytes.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/memory.h"

namespace pc {

class KeyBuffer {
  public:
    explicit KeyBuffer(Memory& mem) : mem_(mem) {}

    void reset();
    // Stores a key word (what INT 09h does with a key). False when the buffer
    // is full: the key is not stored.
    bool push(uint8_t ascii, uint8_t scan);
    bool empty() const;
    bool full() const;
    // Oldest key word (scan << 8 | ascii); only when !empty().
    uint16_t peek() const;
    uint16_t pop();
    // Every key word waiting, oldest first.
    std::vector<uint16_t> waiting() const;
    void clear();
    // Ctrl-Break: INT 09h empties the buffer, stores a 0000h word and sets the
    // break flag; INT 1Bh then tells the program.
    void ctrl_break();
    bool break_flag() const;
    void clear_break_flag();

  private:
    uint16_t head() const;
    uint16_t tail() const;
    Memory& mem_;
};

}  // namespace pc
