// The intro from start to exit: the pre-effect on the text screen, mode 13h,
// the timer hook for the music, the picture brought in, the band until a key,
// the picture taken out, text mode again and the exit line.
#pragma once
#include <cstdint>

#include "intro/intro.h"

namespace intro {

// How this intro shows its exit line: on the top row in light grey.
inline constexpr uint8_t kExitRow = 0;
inline constexpr uint8_t kExitAttribute = 0x07;

// What a built intro carries, as its program file holds it: the resource
// image and the exit block's contents (the line scrambled, its key, its
// display and the check of them). Nothing reads it once start_intro has put
// it into the PC's memory.
struct BuiltResources {
    const uint8_t* image = nullptr;      // kImageBytes
    const uint8_t* exit_line = nullptr;  // kExitLineLength, scrambled
    uint8_t exit_key = 0;
    uint32_t exit_check = 0;
    uint8_t exit_row = kExitRow;
    uint8_t exit_attribute = kExitAttribute;
};

// The resources of the intro this program was built with (generated from its
// resource folder).
extern const BuiltResources kBuiltResources;

// Starts the intro as a program of the machine's DOS: its image loaded at the
// program's segment, which is returned, and its exit block after it.
uint16_t start_intro(pc::Pc& m, const BuiltResources& resources);
// The whole run, from DOS loading the intro (start_intro) to its end
// through DOS function 4Ch with exit code 0.
void run_intro(pc::Pc& m, const BuiltResources& resources);
// The run of an intro DOS has loaded already, its image at image_segment.
void run_loaded_intro(pc::Pc& m, uint16_t image_segment);

// The check the integrity test compares: a CRC-32 of the plain exit line and
// of how it is displayed (row, attribute, length).
uint32_t exit_line_check(const uint8_t* plain_line, uint8_t row, uint8_t attribute);
// The check of a line shown as this intro shows it (kExitRow, kExitAttribute).
uint32_t exit_line_check(const uint8_t* plain_line);

inline constexpr int kPreEffectCount = 4;
inline constexpr int kTransitionCount = 11;
inline constexpr int kFadeOutRunning = 10;
extern const Routine PreEffectTable[kPreEffectCount];
extern const Routine TransitionTable[kTransitionCount];

// An index of the config block, as the tables take it: one outside the table
// runs entry 0.
int table_index(int8_t stored, int count);

void LoadPicturePalette(Intro& in);
void ClearPicture(Intro& in, int out_transition);
void FadeOutRunning(Intro& in);
// The closing steps of every pre-effect: the exit line unscrambled, then the
// integrity test, which ends the program at once when it fails.
void CloseTextScreen(Intro& in);

}  // namespace intro
