// The fixed tables of the data block, computed from their definitions.
#pragma once
#include "intro/image.h"

namespace intro {

// Pattern k's value at row y (0-31), column x (0-7): a ColourList position.
uint8_t pattern_value(int pattern, int y, int x);
// The number of list colours each pattern reads (its highest value, or one above).
inline constexpr uint8_t kPatternSizes[kPatternCount] = {32, 32, 8, 8, 38, 38, 38, 38, 18};

// Heights and ROM font selectors: 8x8, 8x14, 8x16, the font bank's first
// font, then the 8x16 ROM font again.
inline constexpr FontTableEntries kFontTable = {{8, 14, 16, 16, 16, 16, 16, 16},
                                                {3, 2, 6, 0, 6, 6, 6, 6}};

// Writes every fixed table into the data block: the music tables, the colour
// patterns with their offsets and sizes, the two VGA register tables, the
// font table and the shift widths.
void fill_fixed_tables(DataBlock& d);

}  // namespace intro
