#include "intro/markup.h"

#include <algorithm>

#include "intro/band.h"
#include "intro/primitives.h"

namespace intro {
namespace {

uint8_t low(uint16_t v) {
    return static_cast<uint8_t>(v);
}

// Slot numbers above 15 name no slot: such a command is read and ignored.
bool slot_ok(uint16_t slot) {
    return slot < kCycleSlotCount;
}

// A command's parameters as read, in order: a pattern and up to 39 colours
// at most.
using Args = uint16_t[1 + kColourListLength];

// How a command reads its parameters, and what it does with them once read.
// A command never changes how the text is read, so reading can run alone.
struct Command {
    int params;  // kPatternThenColours: a pattern, then as many colours as it takes
    void (*apply)(Intro&, const Args&);
};
constexpr int kPatternThenColours = -1;

// Patterns above 8 are not stored: the last one is taken.
uint8_t pattern_of(uint16_t p) {
    return static_cast<uint8_t>(std::min<uint16_t>(p, kPatternCount - 1));
}
// The sizes are stored data; the list holds 39 positions at most.
int colours_of(const DataBlock& d, uint16_t pattern) {
    return std::min<int>(d.PatternSizes[pattern_of(pattern)], kColourListLength);
}

void CycleSet(Intro& in, const Args& v) {
    const uint16_t slot = v[0];
    if (!slot_ok(slot)) return;
    CycleSlots& s = in.d.Slots;
    s.First[slot] = low(v[1]);
    s.Last[slot] = low(v[2]);
    s.Mode[slot] = low(v[3]);
    s.Period[slot] = low(v[4]);
}
template <uint8_t (CycleSlots::*Field)[kCycleSlotCount]>
void CycleField(Intro& in, const Args& v) {
    if (slot_ok(v[0])) (in.d.Slots.*Field)[v[0]] = low(v[1]);
}

void MusicCommand(Intro& in, const Args& v) {
    const uint8_t state = low(v[0]);
    if (state == 2) {
        SpeakerOff(in.m);
        in.d.Music.NoteIndex = 0xFFFF;
        in.d.Music.MusicOn = 1;
    } else {
        in.d.Music.MusicOn = state;
    }
}

void PaletteColour(Intro& in, const Args& v) {
    const uint8_t rgb[3] = {low(v[1]), low(v[2]), low(v[3])};
    SetPalette(in.m, low(v[0]), 1, rgb);
}
void PaletteRestore(Intro& in, const Args& v) {
    // The range is kept to the picture's 256 entries: a first entry past 255
    // is 255, and the count ends at entry 255; a count of 0 writes nothing.
    const uint16_t from = std::min<uint16_t>(v[0], 255);
    const uint16_t n = std::min<uint16_t>(v[1], static_cast<uint16_t>(256 - from));
    if (n == 0) return;
    SetPalette(in.m, static_cast<uint8_t>(from), n, &in.im.Picture.Palette[from * 3]);
}

void BandFont(Intro& in, const Args& v) {
    // Fonts above 7 are not in the font table: the last one is taken.
    in.d.FontNumber = std::min<uint8_t>(low(v[0]), kFontCount - 1);
    SetupFont(in);
}
void BandDouble(Intro& in, const Args& v) {
    in.d.DoubleHeight = low(v[0]);
    SetupFont(in);
}
void BandSpeed(Intro& in, const Args& v) {
    // Codes above 3 move like 3, the fastest step.
    const uint16_t code = std::min<uint16_t>(v[0], 3);
    const uint16_t pixels = static_cast<uint16_t>(2 * (code + 1));
    in.d.StepPixels = pixels == 6 ? 8 : pixels;
    SetupFont(in);
}
void BandColour(Intro& in, const Args& v) {
    std::fill(std::begin(in.d.GlyphColourMap), std::end(in.d.GlyphColourMap), low(v[0]));
}
void BandGradient(Intro& in, const Args& v) {
    const uint8_t pattern = pattern_of(v[0]);
    const int n = std::min<int>(in.d.PatternSizes[pattern], kColourListLength - 1);
    for (int i = 0; i <= n; ++i) in.d.PaletteWork[i] = static_cast<uint8_t>(v[1] + i);
    BuildColourMap(in, pattern);
}
void BandGivenColours(Intro& in, const Args& v) {
    const int n = colours_of(in.d, v[0]);
    for (int i = 0; i < n; ++i) in.d.PaletteWork[i] = low(v[1 + i]);
    BuildColourMap(in, pattern_of(v[0]));
}
void BandMotion(Intro& in, const Args& v) {
    const uint8_t mode = low(v[0]);
    in.d.BounceMode = mode == 3 ? static_cast<uint8_t>(~in.d.BounceMode & 1) : mode;
}
// The band's limits are stored as given; the band is kept inside the
// picture where it is composed. Each is stored by name: the block is packed,
// and a store through a member pointer would assume an aligned field.
void BandLeft(Intro& in, const Args& v) {
    in.d.BandLeft = v[0];
}
void BandRight(Intro& in, const Args& v) {
    in.d.BandRight = v[0];
}
void BandTop(Intro& in, const Args& v) {
    in.d.BandTop = v[0];
}
void BandBottom(Intro& in, const Args& v) {
    in.d.BandBottom = v[0];
}
void BandProtect(Intro& in, const Args& v) {
    for (int i = 0; i < 8; ++i) in.d.ProtectedColours[i] = v[i];
}
void BandGlyphTop(Intro& in, const Args& v) {
    // The glyph must end by band row 32: a larger value is lowered to the
    // last one that keeps it there.
    in.d.GlyphTop = std::min<uint16_t>(
        v[0], static_cast<uint16_t>(32 - std::min<uint16_t>(in.d.GlyphHeight, 32)));
}

void ScreenBlank(Intro& in, const Args& v) {
    if (low(v[0]) == 0) {
        ScreenOff(in.m);
    } else {
        ScreenOn(in.m);
    }
}
void ScreenWait(Intro& in, const Args& v) {
    DelayCs(in.m, v[0]);
}

constexpr Command kCycleCommands[] = {{5, CycleSet},
                                      {2, CycleField<&CycleSlots::Period>},
                                      {2, CycleField<&CycleSlots::Mode>},
                                      {2, CycleField<&CycleSlots::First>},
                                      {2, CycleField<&CycleSlots::Last>}};
constexpr Command kMusicCommand = {1, MusicCommand};
constexpr Command kPaletteCommands[] = {{4, PaletteColour}, {2, PaletteRestore}};
constexpr Command kBandCommands[] = {
    {1, BandFont},    {1, BandDouble},   {1, BandSpeed},
    {1, BandColour},  {2, BandGradient}, {kPatternThenColours, BandGivenColours},
    {1, BandMotion},  {1, BandLeft},     {1, BandRight},
    {1, BandTop},     {1, BandBottom},   {8, BandProtect},
    {1, BandGlyphTop}};
constexpr Command kScreenCommands[] = {{1, ScreenBlank}, {1, ScreenWait}};
static_assert(std::size(kCycleCommands) == sizeof kCycleLetters - 1);
static_assert(std::size(kPaletteCommands) == sizeof kPaletteLetters - 1);
static_assert(std::size(kBandCommands) == sizeof kBandLetters - 1);
static_assert(std::size(kScreenCommands) == sizeof kScreenLetters - 1);

// The groups in the order of kGroupLetters; M has no letter list.
struct Group {
    const char* letters;
    const Command* commands;
};
constexpr Group kGroups[] = {{kCycleLetters, kCycleCommands},
                             {nullptr, nullptr},
                             {kPaletteLetters, kPaletteCommands},
                             {kBandLetters, kBandCommands},
                             {kScreenLetters, kScreenCommands}};
static_assert(std::size(kGroups) == sizeof kGroupLetters - 1);

bool is_end(uint8_t ch) {
    return ch == 0;
}

uint8_t next_char(DataBlock& d) {
    // A text without its end mark ends at its NUL byte or at the end of its
    // area: reading stays there, giving NUL, until the band starts the text
    // again, so an unfinished command can never read past the text.
    if (d.TextIndex < kScrollTextBytes && d.ScrollText[d.TextIndex] == 0) return 0;
    const uint16_t next = static_cast<uint16_t>(d.TextIndex + 1);
    if (next >= kScrollTextBytes) return 0;
    d.TextIndex = next;
    return d.ScrollText[next];
}

// first and end, when given: where the parameter's first character and the
// character that ended it lie in the text.
uint16_t read_param(DataBlock& d, uint16_t* first = nullptr, uint16_t* end = nullptr) {
    // The first character is taken whatever it is, then characters up to a
    // "," or "]". A parameter keeps its first four characters; the last
    // place holds the latest character read, so its terminator ends it.
    uint8_t c = next_char(d);
    if (first != nullptr) *first = d.TextIndex;
    d.ParamBuffer[0] = c;
    int length = 1;
    while (!is_end(c)) {
        c = next_char(d);
        d.ParamBuffer[std::min(length, 4)] = c;
        ++length;
        if (c == ',' || c == ']') break;
    }
    if (end != nullptr) *end = d.TextIndex;
    if (c == ']')
        d.TextIndex = static_cast<uint16_t>(d.TextIndex - 1);  // the closing read takes it
    return ParamValue(d);
}

// A command's parameters, then its closing "]" (read without testing);
// seen, when given, is told where each part lies.
void read_command(DataBlock& d, const Command& c, Args& v, MarkupSeen* seen) {
    const auto param = [&](int i) {
        v[i] = seen == nullptr ? read_param(d)
                               : read_param(d, &seen->param_first[i], &seen->param_end[i]);
        if (seen != nullptr) {
            seen->value[i] = v[i];
            seen->params = i + 1;
        }
    };
    const int params = c.params == kPatternThenColours ? 1 : c.params;
    for (int i = 0; i < params; ++i) param(i);
    if (c.params == kPatternThenColours)
        for (int i = 0, n = colours_of(d, v[0]); i < n; ++i) param(1 + i);
    next_char(d);
    if (seen != nullptr) seen->close = d.TextIndex;
}

// Where reading stopped: the text's end, not its end mark.
constexpr int kTextEnd = -2;

// The text read from ch on as the band reads it, up to the next character to
// draw, the end mark or the text's end; each command met is read whole and
// then run on run, or only read without it.
int read_markup(DataBlock& d, uint8_t ch, Intro* run, MarkupWatch* watch = nullptr) {
    for (;;) {
        if (is_end(ch)) return kTextEnd;
        if (ch != '[') return ch;
        MarkupSeen seen{};
        seen.open = d.TextIndex;
        const auto tell = [&](MarkupSeen::Kind kind) {
            seen.kind = kind;
            if (watch != nullptr) watch->Seen(seen);
        };
        ch = next_char(d);
        if (ch == '[') return '[';
        seen.group = ch;
        if (ch == 'E') {
            for (const char want : {'N', 'D', ']'}) {
                ch = next_char(d);
                if (ch != want) {
                    tell(MarkupSeen::kBrokenEndMark);
                    return is_end(ch) ? kTextEnd : ch;
                }
            }
            return kEndMark;
        }
        const int group = FindLetter(ch, kGroupLetters);
        if (group < 0) {
            tell(MarkupSeen::kNoGroup);
            return is_end(ch) ? kTextEnd : ch;
        }
        ch = next_char(d);
        seen.letter = ch;
        const Command* command = nullptr;
        if (kGroups[group].letters == nullptr) {
            command = &kMusicCommand;  // the character just read is its separator
        } else if (const int k = FindLetter(ch, kGroups[group].letters); k >= 0) {
            next_char(d);  // the separator
            command = &kGroups[group].commands[k];
        }
        if (command != nullptr) {
            Args v{};
            read_command(d, *command, v, watch != nullptr ? &seen : nullptr);
            if (run != nullptr) command->apply(*run, v);
            tell(MarkupSeen::kCommand);
        } else {
            tell(MarkupSeen::kNoCommand);
        }
        ch = next_char(d);
    }
}

}  // namespace

uint8_t NextTextChar(Intro& in) {
    return next_char(in.d);
}

int FindLetter(uint8_t letter, const char* list) {
    for (int i = 0; list[i] != '\0'; ++i)
        if (static_cast<uint8_t>(list[i]) == letter) return i;
    return -1;
}

uint16_t ParamValue(const DataBlock& d) {
    uint16_t value = 0;
    for (uint8_t c : d.ParamBuffer) {
        if (c < '0' || c > '9') break;
        value = static_cast<uint16_t>(value * 10 + (c - '0'));
    }
    return value;
}

uint16_t ReadParam(Intro& in) {
    return read_param(in.d);
}

int InterpretMarkup(Intro& in, uint8_t ch) {
    const int r = read_markup(in.d, ch, &in);
    return r == kTextEnd ? kEndMark : r;
}

int ReadTextChar(DataBlock& d) {
    const int r = read_markup(d, next_char(d), nullptr);
    return r == kTextEnd ? kEndMark : r;
}

int FindEndMark(DataBlock& d) {
    d.TextIndex = 0xFFFF;
    for (;;) {
        const int r = read_markup(d, next_char(d), nullptr);
        if (r == kEndMark) return d.TextIndex;
        if (r == kTextEnd) return -1;
    }
}

int WatchMarkup(DataBlock& d, MarkupWatch& watch) {
    d.TextIndex = 0xFFFF;
    for (;;) {
        const int r = read_markup(d, next_char(d), nullptr, &watch);
        if (r == kEndMark) return d.TextIndex;
        if (r == kTextEnd) return -1;
    }
}

}  // namespace intro
