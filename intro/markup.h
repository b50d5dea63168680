// The scroll text and its bracketed commands: reading the text one character
// at a time, running the commands met on the way, and handing the band the
// next character to draw or the end mark.
#pragma once
#include <cstdint>

#include "intro/intro.h"

namespace intro {

// InterpretMarkup's answer when the text has reached its end mark.
inline constexpr int kEndMark = -1;

// The group letters and, for each group that has them, its command letters,
// each list paired in order with its routines.
inline constexpr char kGroupLetters[] = "CMPTS";
inline constexpr char kCycleLetters[] = "csdfl";
inline constexpr char kPaletteLetters[] = "cr";
inline constexpr char kBandLetters[] = "fdscigwlrtbmv";
inline constexpr char kScreenLetters[] = "bw";

uint8_t NextTextChar(Intro& in);
// ch is the character just read; the answer is a character code or kEndMark.
int InterpretMarkup(Intro& in, uint8_t ch);
// Reads the text from its start as the band does, running none of its
// commands: the position of the "]" of the end mark reading stops at, or -1
// when it reaches the text's end first. Leaves TextIndex and ParamBuffer as
// the reading left them.
int FindEndMark(DataBlock& d);
// The next character the band would draw, read from TextIndex on as the band
// reads it but running none of the commands met (a reader of the text that
// leaves the machine alone): a character code, or kEndMark at the end mark or
// the text's end.
int ReadTextChar(DataBlock& d);
// What a reading of the text meets, for the editor's check: each "[" that
// starts a command, an unknown one or a broken end mark, with where its
// parts lie in the text. Watching changes nothing in how the text is read.
struct MarkupSeen {
    enum Kind : uint8_t { kCommand, kNoGroup, kNoCommand, kBrokenEndMark } kind;
    uint16_t open = 0;                              // the "["
    uint8_t group = 0, letter = 0;                  // as read (letter: the separator for M)
    int params = 0;                                 // the parameters read
    uint16_t param_first[1 + kColourListLength]{};  // each one's first character
    uint16_t param_end[1 + kColourListLength]{};    // the character that ended it
    uint16_t value[1 + kColourListLength]{};
    uint16_t close = 0;  // the character read as the closing "]"
};
class MarkupWatch {
  public:
    virtual void Seen(const MarkupSeen& seen) = 0;

  protected:
    ~MarkupWatch() = default;
};
// FindEndMark, telling watch of everything it meets on the way.
int WatchMarkup(DataBlock& d, MarkupWatch& watch);
// The letter's position in a zero-terminated list, or -1.
int FindLetter(uint8_t letter, const char* list);
uint16_t ReadParam(Intro& in);
uint16_t ParamValue(const DataBlock& d);

}  // namespace intro
