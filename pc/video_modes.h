// Where the two video modes the programs use keep their screen, and its size:
// mode 3 (80x25 text, two bytes a cell) and mode 13h (320x200, a byte a pixel).
#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint16_t kTextSegment = 0xB800;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextRowBytes = kTextColumns * 2;  // character, attribute
inline constexpr int kTextPageBytes = kTextRows * kTextRowBytes;

inline constexpr uint16_t kGraphicsSegment = 0xA000;
inline constexpr int kGraphicsWidth = 320;
inline constexpr int kGraphicsHeight = 200;

}  // namespace pc
