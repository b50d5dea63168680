// The intro's seams: the text-screen pre-effects, the picture transitions in
// and out of mode 13h, and the exit line.
#pragma once
#include <cstddef>
#include <cstdint>

#include "intro/palette_cycle.h"
#include "pc/pc.h"

namespace intro {

inline constexpr int kPictureWidth = pc::kGraphicsWidth;  // the whole mode 13h screen
inline constexpr int kPictureHeight = pc::kGraphicsHeight;
inline constexpr int kPicturePixels = kPictureWidth * kPictureHeight;
inline constexpr int kExitLineLength = 64;

// The exit line as the program carries it, with how it is shown and the check
// the integrity test compares: a CRC-32 of the plain line, Row, Attribute and
// the line's length. Nothing but this block decides what ShowExitLine writes.
struct [[gnu::packed]] ExitBlock {
    uint8_t Line[kExitLineLength];  // scrambled as stored, plain after the pre-effect
    uint8_t Key;                    // XORed into each byte of the stored line
    uint8_t Row;                    // of the text screen, 0 the top
    uint8_t Attribute;
    uint32_t Check;
};
static_assert(sizeof(ExitBlock) == 71);
static_assert(offsetof(ExitBlock, Check) == 67);

// What the transitions and pre-effects work on, all parts of the resource image.
struct SeamData {
    const uint8_t* picture_palette = nullptr;  // 768 bytes, the picture's own colours
    const uint8_t* pixels = nullptr;           // 64000 bytes
    uint8_t* palette_work = nullptr;           // 768 bytes
    uint8_t* font_plane_copy = nullptr;        // 8192 bytes
    CycleSlots* slots = nullptr;
    ScratchColour* scratch = nullptr;
};

// The wipes, 1 to 8 of the transition table.
void RowsUp(pc::Pc& m, SeamData& d);
void RowsDown(pc::Pc& m, SeamData& d);
void ColumnsLeft(pc::Pc& m, SeamData& d);
void ColumnsRight(pc::Pc& m, SeamData& d);
void RowsInward(pc::Pc& m, SeamData& d);
void RowsOutward(pc::Pc& m, SeamData& d);
void ColumnsInward(pc::Pc& m, SeamData& d);
void ColumnsOutward(pc::Pc& m, SeamData& d);
// 0 and 9.
void CopyBlanked(pc::Pc& m, SeamData& d);
void FadeIn(pc::Pc& m, SeamData& d);

// One step of a fade to black on the whole DAC: read it back, lower each
// value that is not 0 by one, and write it in the retrace.
void FadeOutStep(pc::Pc& m, SeamData& d);

// The pre-effects' effects (the closing steps are the driver's).
void PreFadeText(pc::Pc& m, SeamData& d);
void PreShiftRight(pc::Pc& m, SeamData& d);
void PreShiftLeft(pc::Pc& m, SeamData& d);

void UnscrambleExitLine(uint8_t* exit_line, uint8_t key);
// The 64 characters of the exit block at exit_block in the PC's memory, on its
// row in its attribute, straight into screen memory; the cursor does not move.
void ShowExitLine(pc::Pc& m, pc::FarPtr exit_block);

}  // namespace intro
