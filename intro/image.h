// The intro's resource image: everything it shows and every setting it uses,
// in three blocks laid out one after the other (data block, font bank,
// picture), and after them the exit block. The image is the program's state:
// DOS loads it into the PC's memory at the program's segment and the intro
// works on it there.
#pragma once
#include <cstddef>
#include <cstdint>

#include "intro/music.h"
#include "intro/palette_cycle.h"
#include "intro/transitions.h"
#include "pc/far_ptr.h"
#include "pc/pc.h"

namespace intro {

inline constexpr int kBandRows = 34;
inline constexpr int kBandWidth = 328;  // 320 visible columns, then the 8 entry columns
inline constexpr int kBandBytes = kBandRows * kBandWidth;  // 11152
inline constexpr int kComposeBytes = kBandBytes;
inline constexpr int kPatternCount = 9;
inline constexpr int kPatternBytes = 256;
inline constexpr int kColourListLength = 39;
inline constexpr int kFontCount = 8;
inline constexpr int kScrollTextBytes = 7000;
inline constexpr int kFontBankSlots = 5;
inline constexpr int kFontBytes = 4096;
inline constexpr int kPaletteBytes = 768;

// The nine colour patterns, each 32 rows x 8 columns of ColourList positions,
// after a table of their offsets in the data block.
struct [[gnu::packed]] ColourPatternTable {
    uint16_t Offsets[kPatternCount];
    uint8_t Patterns[kPatternCount][kPatternBytes];
};
static_assert(sizeof(ColourPatternTable) == 2322);

// Effect choices: indices into the pre-effect and transition tables.
struct [[gnu::packed]] ConfigBlock {
    int8_t PreEffect;
    int8_t InTransition;
    int8_t OutTransition;
    uint8_t Reserved;
};
static_assert(sizeof(ConfigBlock) == 4);

struct [[gnu::packed]] FontTableEntries {
    uint16_t Height[kFontCount];
    uint16_t Selector[kFontCount];  // the INT 10h AX=1130h BH value; 0: a font of the font bank
};
static_assert(sizeof(FontTableEntries) == 32);

struct [[gnu::packed]] DataBlock {
    uint8_t BandBuffer[kBandRows][kBandWidth];
    uint8_t GlyphStrip[kBandRows][8];
    uint8_t ComposeArea[kComposeBytes];  // in text mode its start is the font plane copy
    MusicTables Tables;                  // SemitoneRatios, OctaveBase, ArticulationTenths
    ColourPatternTable ColourPatterns;
    uint8_t FontPlaneRegs[10];
    uint8_t TextPlaneRegs[10];
    uint8_t Reserved[2];
    ConfigBlock Config;
    CycleSlots Slots;
    ScratchColour ColourScratch;
    uint8_t PaletteWork[kPaletteBytes];  // its first bytes also hold the ColourList
    uint16_t SavedTimerSegment;
    uint16_t SavedTimerOffset;
    MusicState Music;
    SongBlock Song;
    // The band and the text.
    uint16_t BandRow;
    uint16_t BandTop;
    uint16_t BandBottom;
    uint16_t BandLeft;
    uint16_t BandRight;
    uint8_t BounceMode;
    uint8_t GlyphColourMap[256];
    uint16_t StepPixels;
    uint16_t ShiftWords;
    int16_t StepCount;
    uint16_t GlyphTop;
    uint8_t FontNumber;
    uint32_t FontPointer;  // segment:offset as the PC stores it (FarPtr::dword)
    uint8_t DoubleHeight;
    uint16_t GlyphHeight;
    uint16_t ProtectedColours[8];
    uint16_t TextIndex;
    uint8_t ScrollText[kScrollTextBytes];
    uint8_t ParamBuffer[5];
    FontTableEntries FontTable;
    uint16_t ShiftWidths[5];  // by StepPixels / 2
    uint8_t PatternSizes[kPatternCount];
};
static_assert(sizeof(DataBlock) == 43216);
static_assert(offsetof(DataBlock, Tables) == 22576);
static_assert(offsetof(DataBlock, FontPlaneRegs) == 24962);
static_assert(offsetof(DataBlock, Config) == 24984);
static_assert(offsetof(DataBlock, PaletteWork) == 25071);
static_assert(offsetof(DataBlock, Music) == 25843);
static_assert(offsetof(DataBlock, Song) == 25859);
static_assert(offsetof(DataBlock, BandRow) == 35859);
static_assert(offsetof(DataBlock, ScrollText) == 36160);
static_assert(offsetof(DataBlock, PatternSizes) == 43207);

struct [[gnu::packed]] PictureBlock {
    uint8_t Palette[kPaletteBytes];  // 256 x (R, G, B), 6-bit values
    uint8_t Pixels[200][320];
};
static_assert(sizeof(PictureBlock) == 64768);

struct [[gnu::packed]] ResourceImage {
    DataBlock Data;
    uint8_t FontBank[kFontBankSlots][kFontBytes];
    PictureBlock Picture;
};
static_assert(sizeof(ResourceImage) == 43216 + 20480 + 64768);
inline constexpr size_t kImageBytes = sizeof(ResourceImage);

// The far address of the font bank in an image at image_segment.
inline constexpr uint16_t kFontBankParagraph = offsetof(ResourceImage, FontBank) / 16;
static_assert(offsetof(ResourceImage, FontBank) % 16 == 0);
inline pc::FarPtr font_bank_address(uint16_t image_segment) {
    return pc::FarPtr(static_cast<uint16_t>(image_segment + kFontBankParagraph), 0);
}

// The image as it stands in the machine's memory at image_segment.
inline ResourceImage& image_in(pc::Pc& m, uint16_t image_segment) {
    return *reinterpret_cast<ResourceImage*>(m.mem.span(pc::FarPtr(image_segment, 0), kImageBytes));
}
// Copies an image of kImageBytes into the machine's memory at image_segment.
inline ResourceImage& load_image(pc::Pc& m, uint16_t image_segment, const uint8_t* bytes) {
    m.mem.copy_in(pc::FarPtr(image_segment, 0), bytes, kImageBytes);
    return image_in(m, image_segment);
}

// The exit block lies in the program's memory right after the image: the
// data block's stored fields are all taken, so the program carries it there.
inline constexpr uint16_t kExitBlockParagraph = kImageBytes / 16;
static_assert(kImageBytes % 16 == 0);
inline pc::FarPtr exit_block_address(uint16_t image_segment) {
    return pc::FarPtr(static_cast<uint16_t>(image_segment + kExitBlockParagraph), 0);
}
inline ExitBlock& exit_block_in(pc::Pc& m, uint16_t image_segment) {
    return *reinterpret_cast<ExitBlock*>(
        m.mem.span(exit_block_address(image_segment), sizeof(ExitBlock)));
}

}  // namespace intro
