// The codes a key stroke comes as, in the BIOS's key words: the key's scan
// code (high byte) and the character it types (low byte; 0 for an extended key).
#pragma once
#include <cstdint>

namespace pc {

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
