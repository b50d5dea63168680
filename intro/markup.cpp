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

// A command's parameters, then its closing "]" (read without testing).
template <int N>
struct Params {
    uint16_t v[N];
};
template <int N>
Params<N> read_params(Intro& in) {
    Params<N> p{};
    for (int i = 0; i < N; ++i) p.v[i] = ReadParam(in);
    NextTextChar(in);
    return p;
}

void CycleSet(Intro& in) {
    const auto [slot, first, last, mode, period] = read_params<5>(in).v;
    if (!slot_ok(slot)) return;
    CycleSlots& s = in.d.Slots;
    s.First[slot] = low(first);
    s.Last[slot] = low(last);
    s.Mode[slot] = low(mode);
    s.Period[slot] = low(period);
}
template <uint8_t (CycleSlots::*Field)[kCycleSlotCount]>
void CycleField(Intro& in) {
    const auto [slot, value] = read_params<2>(in).v;
    if (slot_ok(slot)) (in.d.Slots.*Field)[slot] = low(value);
}

void MusicCommand(Intro& in) {
    const uint8_t state = low(read_params<1>(in).v[0]);
    if (state == 2) {
        SpeakerOff(in.m);
        in.d.Music.NoteIndex = 0xFFFF;
        in.d.Music.MusicOn = 1;
    } else {
        in.d.Music.MusicOn = state;
    }
}

void PaletteColour(Intro& in) {
    const auto [index, r, g, b] = read_params<4>(in).v;
    const uint8_t rgb[3] = {low(r), low(g), low(b)};
    SetPalette(in.m, low(index), 1, rgb);
}
void PaletteRestore(Intro& in) {
    const auto [first, count] = read_params<2>(in).v;
    // The range is kept to the picture's 256 entries: a first entry past 255
    // is 255, and the count ends at entry 255; a count of 0 writes nothing.
    const uint16_t from = std::min<uint16_t>(first, 255);
    const uint16_t n = std::min<uint16_t>(count, static_cast<uint16_t>(256 - from));
    if (n == 0) return;
    SetPalette(in.m, static_cast<uint8_t>(from), n, &in.im.Picture.Palette[from * 3]);
}

void BandFont(Intro& in) {
    // Fonts above 7 are not in the font table: the last one is taken.
    in.d.FontNumber = std::min<uint8_t>(low(read_params<1>(in).v[0]), kFontCount - 1);
    SetupFont(in);
}
void BandDouble(Intro& in) {
    in.d.DoubleHeight = low(read_params<1>(in).v[0]);
    SetupFont(in);
}
void BandSpeed(Intro& in) {
    // Codes above 3 move like 3, the fastest step.
    const uint16_t code = std::min<uint16_t>(read_params<1>(in).v[0], 3);
    const uint16_t pixels = static_cast<uint16_t>(2 * (code + 1));
    in.d.StepPixels = pixels == 6 ? 8 : pixels;
    SetupFont(in);
}
void BandColour(Intro& in) {
    const uint8_t colour = low(read_params<1>(in).v[0]);
    std::fill(std::begin(in.d.GlyphColourMap), std::end(in.d.GlyphColourMap), colour);
}
// Patterns above 8 are not stored: the last one is taken.
uint8_t pattern_of(uint16_t p) {
    return static_cast<uint8_t>(std::min<uint16_t>(p, kPatternCount - 1));
}
void BandGradient(Intro& in) {
    const auto [pattern_param, first] = read_params<2>(in).v;
    const uint8_t pattern = pattern_of(pattern_param);
    // The sizes are stored data; the list holds 39 positions at most.
    const int n = std::min<int>(in.d.PatternSizes[pattern], kColourListLength - 1);
    for (int i = 0; i <= n; ++i) in.d.PaletteWork[i] = static_cast<uint8_t>(first + i);
    BuildColourMap(in, pattern);
}
void BandGivenColours(Intro& in) {
    const uint8_t pattern = pattern_of(ReadParam(in));
    const int n = std::min<int>(in.d.PatternSizes[pattern], kColourListLength);
    for (int i = 0; i < n; ++i) in.d.PaletteWork[i] = low(ReadParam(in));
    NextTextChar(in);
    BuildColourMap(in, pattern);
}
void BandMotion(Intro& in) {
    const uint8_t mode = low(read_params<1>(in).v[0]);
    in.d.BounceMode = mode == 3 ? static_cast<uint8_t>(~in.d.BounceMode & 1) : mode;
}
// The band's limits are stored as given; the band is kept inside the
// picture where it is composed. Each is stored by name: the block is packed,
// and a store through a member pointer would assume an aligned field.
void BandLeft(Intro& in) {
    in.d.BandLeft = read_params<1>(in).v[0];
}
void BandRight(Intro& in) {
    in.d.BandRight = read_params<1>(in).v[0];
}
void BandTop(Intro& in) {
    in.d.BandTop = read_params<1>(in).v[0];
}
void BandBottom(Intro& in) {
    in.d.BandBottom = read_params<1>(in).v[0];
}
void BandProtect(Intro& in) {
    const auto p = read_params<8>(in);
    for (int i = 0; i < 8; ++i) in.d.ProtectedColours[i] = p.v[i];
}
void BandGlyphTop(Intro& in) {
    // The glyph must end by band row 32: a larger value is lowered to the
    // last one that keeps it there.
    const uint16_t rows = read_params<1>(in).v[0];
    in.d.GlyphTop = std::min<uint16_t>(
        rows, static_cast<uint16_t>(32 - std::min<uint16_t>(in.d.GlyphHeight, 32)));
}

void ScreenBlank(Intro& in) {
    if (low(read_params<1>(in).v[0]) == 0) {
        ScreenOff(in.m);
    } else {
        ScreenOn(in.m);
    }
}
void ScreenWait(Intro& in) {
    DelayCs(in.m, read_params<1>(in).v[0]);
}

constexpr Routine kCycleRoutines[] = {CycleSet, CycleField<&CycleSlots::Period>,
                                      CycleField<&CycleSlots::Mode>, CycleField<&CycleSlots::First>,
                                      CycleField<&CycleSlots::Last>};
constexpr Routine kPaletteRoutines[] = {PaletteColour, PaletteRestore};
constexpr Routine kBandRoutines[] = {
    BandFont, BandDouble, BandSpeed, BandColour, BandGradient, BandGivenColours, BandMotion,
    BandLeft, BandRight,  BandTop,   BandBottom, BandProtect,  BandGlyphTop};
constexpr Routine kScreenRoutines[] = {ScreenBlank, ScreenWait};
static_assert(std::size(kCycleRoutines) == sizeof kCycleLetters - 1);
static_assert(std::size(kPaletteRoutines) == sizeof kPaletteLetters - 1);
static_assert(std::size(kBandRoutines) == sizeof kBandLetters - 1);
static_assert(std::size(kScreenRoutines) == sizeof kScreenLetters - 1);

// The groups in the order of kGroupLetters; M has no letter list.
struct Group {
    const char* letters;
    const Routine* routines;
};
constexpr Group kGroups[] = {{kCycleLetters, kCycleRoutines},
                             {nullptr, nullptr},
                             {kPaletteLetters, kPaletteRoutines},
                             {kBandLetters, kBandRoutines},
                             {kScreenLetters, kScreenRoutines}};
static_assert(std::size(kGroups) == sizeof kGroupLetters - 1);

bool is_end(uint8_t ch) {
    return ch == 0;
}

}  // namespace

uint8_t NextTextChar(Intro& in) {
    DataBlock& d = in.d;
    // A text without its end mark ends at its NUL byte or at the end of its
    // area: reading stays there, giving NUL, until the band starts the text
    // again, so an unfinished command can never read past the text.
    if (d.TextIndex < kScrollTextBytes && d.ScrollText[d.TextIndex] == 0) return 0;
    const uint16_t next = static_cast<uint16_t>(d.TextIndex + 1);
    if (next >= kScrollTextBytes) return 0;
    d.TextIndex = next;
    return d.ScrollText[next];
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
    DataBlock& d = in.d;
    // The first character is taken whatever it is, then characters up to a
    // "," or "]". A parameter keeps its first four characters; the last
    // place holds the latest character read, so its terminator ends it.
    uint8_t c = NextTextChar(in);
    d.ParamBuffer[0] = c;
    int length = 1;
    while (!is_end(c)) {
        c = NextTextChar(in);
        d.ParamBuffer[std::min(length, 4)] = c;
        ++length;
        if (c == ',' || c == ']') break;
    }
    if (c == ']')
        d.TextIndex = static_cast<uint16_t>(d.TextIndex - 1);  // the closing read takes it
    return ParamValue(d);
}

int InterpretMarkup(Intro& in, uint8_t ch) {
    for (;;) {
        if (is_end(ch)) return kEndMark;
        if (ch != '[') return ch;
        ch = NextTextChar(in);
        if (ch == '[') return '[';
        if (ch == 'E') {
            for (const char want : {'N', 'D', ']'}) {
                ch = NextTextChar(in);
                if (ch != want) return is_end(ch) ? kEndMark : ch;
            }
            return kEndMark;
        }
        const int group = FindLetter(ch, kGroupLetters);
        if (group < 0) return is_end(ch) ? kEndMark : ch;
        ch = NextTextChar(in);
        if (kGroups[group].letters == nullptr) {
            MusicCommand(in);
        } else if (const int command = FindLetter(ch, kGroups[group].letters); command >= 0) {
            NextTextChar(in);  // the separator
            kGroups[group].routines[command](in);
        }
        ch = NextTextChar(in);
    }
}

}  // namespace intro
