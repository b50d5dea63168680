// The BIOS keyboard buffer in the BIOS data area, as INT 09h fills it and
// INT 16h empties it.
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

class Keyboard {
  public:
    explicit Keyboard(Memory& mem) : mem_(mem) {}

    void reset();
    // A key stroke arriving (what INT 09h stores). False when the buffer is full:
    // the BIOS beeps and drops the key.
    bool push(uint8_t ascii, uint8_t scan);
    bool empty() const;
    bool full() const;
    // Oldest key word (scan << 8 | ascii); only when !empty().
    uint16_t peek() const;
    uint16_t pop();
    // Every key word waiting, oldest first.
    std::vector<uint16_t> waiting() const;
    void clear();
    // Ctrl-Break: the BIOS empties the buffer, stores a 0000h word and sets the
    // break flag; INT 1Bh then tells the program.
    void ctrl_break();
    bool break_flag() const;
    void clear_break_flag();

  private:
    uint16_t head() const;
    uint16_t tail() const;
    Memory& mem_;
};

// The scan codes of the keys a program here reads as extended keys (0, scan).
namespace scan {
inline constexpr uint8_t kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C, kSpace = 0x39;
inline constexpr uint8_t kF1 = 0x3B, kF10 = 0x44, kF11 = 0x85, kF12 = 0x86;
inline constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D;
inline constexpr uint8_t kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
}  // namespace scan

// The characters those keys type (the low byte beside the scan code).
namespace key_char {
inline constexpr uint8_t kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27;
}  // namespace key_char

// The scan code of the key that types a printable character on a US keyboard
// (what INT 09h stores with it); 0 for characters without a key.
uint8_t scan_for_char(uint8_t ascii);

}  // namespace pc
