#include "intro/tables.h"

#include <cstring>

#include "intro/primitives.h"

namespace intro {

uint8_t pattern_value(int pattern, int y, int x) {
    switch (pattern) {
        case 0:
            return static_cast<uint8_t>(31 - y);  // vertical, from the bottom
        case 1:
            return static_cast<uint8_t>(y);  // vertical, from the top
        case 2:
            return static_cast<uint8_t>(x);  // across
        case 3:
            return static_cast<uint8_t>(7 - x);
        case 4:
            return static_cast<uint8_t>(y + x);  // diagonal, from each corner
        case 5:
            return static_cast<uint8_t>(y + 7 - x);
        case 6:
            return static_cast<uint8_t>(31 - y + x);
        case 7:
            return static_cast<uint8_t>(38 - y - x);
        default: {  // outward from the cell's centre
            const int d = y <= 15 ? 15 - y : y - 16;
            const int e = x <= 3 ? 3 - x : x - 4;
            return static_cast<uint8_t>(d + e);
        }
    }
}

void fill_fixed_tables(DataBlock& d) {
    d.Tables = make_music_tables();
    for (int k = 0; k < kPatternCount; ++k) {
        d.ColourPatterns.Offsets[k] = static_cast<uint16_t>(offsetof(DataBlock, ColourPatterns) +
                                                            offsetof(ColourPatternTable, Patterns) +
                                                            size_t{kPatternBytes} * k);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 8; ++x)
                d.ColourPatterns.Patterns[k][y * 8 + x] = pattern_value(k, y, x);
        d.PatternSizes[k] = kPatternSizes[k];
    }
    std::memcpy(d.FontPlaneRegs, kFontPlaneRegs, sizeof d.FontPlaneRegs);
    std::memcpy(d.TextPlaneRegs, kTextPlaneRegs, sizeof d.TextPlaneRegs);
    d.FontTable = kFontTable;
    // Words moved per band row when the band moves by 2 * i pixels.
    for (int i = 0; i < 5; ++i) d.ShiftWidths[i] = static_cast<uint16_t>((kBandWidth - 2 * i) / 2);
}

}  // namespace intro
