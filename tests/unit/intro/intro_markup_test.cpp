// The scroll-text markup on the issue's image, read the way the band reads
// it: each case feeds a text through ScrollStep, notes the characters the
// cells show and then looks at the settings the commands left.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "intro/band.h"
#include "intro/markup.h"
#include "intro/primitives.h"
#include "tests/fixtures/intro_fixture.h"

namespace {
using namespace intro;

// What a case's checks look at: the data block before and after the text
// ran, the machine, and when the text started.
struct Probe {
    // A copy made just before the first step, so it already holds what the case's before hook
    // changed; d and m are the live block and machine as the text left them.
    const DataBlock& was;
    const DataBlock& d;
    pc::Pc& m;
    // Three bytes per DAC entry in the order red, green, blue, so the colour of entry e begins at
    // byte e * 3.
    const uint8_t* picture_palette;
    // Machine clock time read after the text is set and before the first step, so a command's wait
    // falls wholly between it and the check.
    uint64_t started_ns;
};

// One row of a table for run(). The hooks are plain function pointers, so the lambdas given for
// them cannot capture; whatever a check needs has to come through Probe. The length of drawn also
// sets how many cells are drawn, so a text is followed past its end mark simply by making drawn
// longer.
struct Case {
    const char* what;
    std::string_view text;
    const char* drawn;  // the cells shown in order; nullptr: one cell, not looked at
    void (*before)(DataBlock&, pc::Pc&) = nullptr;
    void (*check)(const Probe&) = nullptr;
};

constexpr pc::Rgb6 kMarked{63, 1, 62};  // a DAC colour the picture's palette does not use
bool rgb_is(const pc::Pc& m, int entry, const uint8_t* rgb) {
    return m.vga.dac[entry] == pc::Rgb6{rgb[0], rgb[1], rgb[2]};
}
// A before hook that puts one known colour in the whole DAC. After the text has run, an entry that
// no longer equals kMarked was written by a command, and one that still does was left alone.
void mark_dac(DataBlock&, pc::Pc& m) {
    m.vga.dac.fill(kMarked);
}
bool map_is(const DataBlock& d, uint8_t colour) {
    for (uint8_t c : d.GlyphColourMap)
        if (c != colour) return false;
    return true;
}

// Runs markup on a freshly loaded image for each case. The fixture's block and machine are changed
// in place by the commands, so reset() has to come before each new text, and cell() can read
// characters back only because reset() has filled the font with character codes.
class MarkupTest : public IntroFixture {
  protected:
    // The issue's image again, with a font in which every glyph's rows hold
    // its own code, so a cell tells which character it shows.
    void reset() {
        load_image(m, in->ImageSegment, kBuiltResources.image);
        set_mode(0x03);
        SpeakerOff(m);
        // All 16 rows of glyph g become the byte g: 'a' (0x61) is sixteen rows of 0x61. Just bank
        // 0 is filled, so cell() can name characters only while the font shown comes from that
        // bank.
        for (int g = 0; g < 256; ++g) std::memset(&in->im.FontBank[0][g * 16], g, 16);
        SetupFont(*in);
    }

    // The character in the cell the last ScrollStep drew.
    uint8_t cell() {
        // Since a glyph's rows are all equal, one row inside it is enough. Counting from GlyphTop
        // keeps the row inside the glyph after a command has moved or resized it.
        const uint8_t* row = d().GlyphStrip[d().GlyphTop + 1];
        uint8_t code = 0;
        // Rebuilds the code from the pixels, leftmost pixel as the top bit: for 'a' pixels 1, 2
        // and 7 are lit, giving 0x40 | 0x20 | 0x01 = 0x61. A pixel counts as lit when it is not 0,
        // whatever its colour, so a case that compares characters must not set a glyph colour of
        // 0.
        for (int x = 0; x < 8; ++x)
            if (row[x] != 0) code = static_cast<uint8_t>(code | (0x80 >> x));
        return code;
    }
    // The characters of the next n cells; every step draws a cell.
    std::string draw(size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) {
            // Written again before each step, so that one step gives one new cell whatever step
            // width a command in the text has chosen.
            d().StepCount = 8;
            ScrollStep(*in);
            out += static_cast<char>(cell());
        }
        return out;
    }

    // The order inside the loop matters: reset, hook, text, copy of the block, clock, steps,
    // check. The comparison of the drawn characters is not fatal, so the check still runs after a
    // mismatch, and an ASSERT inside a check leaves that lambda alone, not the loop.
    void run(std::span<const Case> cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            reset();
            // Runs ahead of the copy below, so a check that compares with was sees the command's
            // effect and not the hook's.
            if (c.before) c.before(d(), m);
            set_text(c.text);
            // Has to be a copy and not a reference, because the steps below change the block in
            // place.
            const DataBlock was = d();
            const uint64_t started = m.clock.now_ns();
            if (c.drawn) {
                EXPECT_EQ(draw(std::strlen(c.drawn)), c.drawn);
            } else {
                // One step is enough for a text that starts with commands: they all run while the
                // step looks for a character to draw.
                draw(1);
            }
            if (c.check) c.check(Probe{was, d(), m, in->im.Picture.Palette, started});
        }
    }
};

TEST_F(MarkupTest, SyntaxAsTheBandShowsIt) {
    const Case cases[] = {
        {"two [ in a row draw one", "a[[b", "a[b"},
        {"a ] outside a command is drawn", "a]b", "a]b"},
        {"commands in a row all run before the next cell", "a[Tc 7][Tl 20][Cs 4,9]b", "ab", nullptr,
         [](const Probe& p) {
             EXPECT_TRUE(map_is(p.d, 7));
             EXPECT_EQ(p.d.BandLeft, 20);
             // The first parameter of Cs picks the slot, the second is its period.
             EXPECT_EQ(p.d.Slots.Period[4], 9);
         }},
        {"a command right before the end mark runs, then a space stands for the mark",
         "a[Tr 99][END]b", "a a ", nullptr,
         [](const Probe& p) {
             EXPECT_EQ(p.d.BandRight, 99);
             // The fourth cell is the second space, so the text has just ended again. TextIndex
             // names the character read last; 0xFFFF stands before the first one, and the next
             // read wraps to 0.
             EXPECT_EQ(p.d.TextIndex, 0xFFFF);
         }},
        {"the end mark restarts the text; what follows it is never read", "ab[END]c[Tl 50]",
         "ab ab ab", nullptr, [](const Probe& p) { EXPECT_EQ(p.d.BandLeft, p.was.BandLeft); }},
        {"a blank before a parameter's digits makes it 0", "[Tl  5]x", "x", nullptr,
         [](const Probe& p) { EXPECT_EQ(p.d.BandLeft, 0); }},
        {"a blank ends the number, not the parameter", "[Pc 5 1,2,3,4]x", "x", nullptr,
         [](const Probe& p) {
             // The first parameter is "5 1": its number ends at the blank, but its characters run
             // on to the comma. The 1 is therefore lost and 2, 3, 4 become the colour.
             EXPECT_EQ(p.m.vga.dac[5], (pc::Rgb6{2, 3, 4}));
         }},
        {"a ] as a parameter's first character is taken into it", "[Tl ]5]x", "x", nullptr,
         [](const Probe& p) { EXPECT_EQ(p.d.BandLeft, 0); }},
        {"an empty parameter swallows the next one", "[Pc 5,,1,2,3]x", "x", nullptr,
         [](const Probe& p) {
             // The second comma is taken as the first character of the empty parameter, which then
             // runs to the next comma as ",1" and counts as 0. That leaves 2 and 3 for green and
             // blue.
             EXPECT_EQ(p.m.vga.dac[5], (pc::Rgb6{0, 2, 3}));
         }},
        {"the closing read takes the first extra parameter's first character, the rest is drawn",
         "[Tl 5,6,7]x", ",7]x", nullptr, [](const Probe& p) { EXPECT_EQ(p.d.BandLeft, 5); }},
        {"an unknown group letter: only the [ is dropped", "[Q 5]x", "Q 5]x"},
        {"a group letter is upper case", "[t 5]x", "t 5]x"},
        {"an unknown command letter: [, group and letter are dropped", "[Tz 5]x", " 5]x"},
        {"a command letter is lower case", "[TL 5]x", " 5]x", nullptr,
         [](const Probe& p) { EXPECT_EQ(p.d.BandLeft, p.was.BandLeft); }},
        {"[E not followed by ND]: the first character that differs is drawn", "[Ex[ENy[ENDz!",
         "xyz!"},
        {"[E followed by [ draws that [, and what follows is text", "[E[Tc 7]x", "[Tc 7]x", nullptr,
         [](const Probe& p) { EXPECT_TRUE(map_is(p.d, 245)); }},
        {"a text without an end mark restarts at its NUL", "ab", "ab ab "},
        {"a [ just before the NUL ends the text", "ab[", "ab ab "},
        {"a command letter missing at the NUL ends the text", "ab[T", "ab ab "},
        {"a command left open at the NUL runs with what it has, then the text restarts", "ab[Tl 5",
         "ab ab ", nullptr, [](const Probe& p) { EXPECT_EQ(p.d.BandLeft, 5); }},
    };
    run(cases);
}

// Read alone (as the web page's screen reader reads a copy of the data
// block), the text gives the characters the band draws, end marks included,
// and runs none of its commands.
TEST_F(MarkupTest, ReadingTheTextAloneGivesTheBandsCharacters) {
    for (const char* text : {"a[[b", "a[Tc 7][Tl 20][Cs 4,9]b", "a[Tr 99][END]b", "[Pc 5 1,2,3,4]x",
                             "[Tl 5,6,7]x", "[Ex[ENy[ENDz!", "ab[Tl 5"}) {
        SCOPED_TRACE(text);
        reset();
        set_text(text);
        // Taken before any reading; the copy made from it moves its own TextIndex, so the
        // machine's block is still at the start of the text when draw() runs below.
        const DataBlock was = d();
        const auto dac = m.vga.dac;
        auto copy = std::make_unique<DataBlock>(was);
        std::string read;
        // Eight characters take these short texts past their end, so the restart is compared too:
        // "a[[b" reads as "a[b a[b ".
        while (read.size() < 8) {
            // Kept as an int until the end mark has been told apart, and narrowed to a character
            // after that.
            int ch = ReadTextChar(*copy);
            if (ch == kEndMark) {
                ch = ' ';  // as the band draws the mark, starting the text again
                copy->TextIndex = 0xFFFF;
            }
            read += static_cast<char>(ch);
        }
        EXPECT_EQ(m.vga.dac, dac);
        EXPECT_EQ(copy->BandLeft, was.BandLeft);
        EXPECT_EQ(copy->BandRight, was.BandRight);
        // The text with [Tc 7] would have filled the map with 7 had the command run.
        EXPECT_EQ(std::memcmp(copy->GlyphColourMap, was.GlyphColourMap, sizeof was.GlyphColourMap),
                  0);
        // Now the band draws the same text from the machine's own block, this time running the
        // commands, and has to show the same characters.
        EXPECT_EQ(draw(read.size()), read);
    }
}

TEST_F(MarkupTest, EachCommandReachesItsSetting) {
    // These texts hold commands and no character, so the single step runs them all, reaches the
    // end of the text and draws the space for it. What that cell shows says nothing about the
    // command, hence nullptr for drawn.
    const Case cases[] = {
        {"Cc sets first, last, mode and period, not the counter", "[Cc 5,10,20,1,3]", nullptr,
         [](DataBlock& d, pc::Pc&) { d.Slots.Counter[5] = 9; },
         [](const Probe& p) {
             EXPECT_EQ(p.d.Slots.First[5], 10);
             EXPECT_EQ(p.d.Slots.Last[5], 20);
             EXPECT_EQ(p.d.Slots.Mode[5], 1);
             EXPECT_EQ(p.d.Slots.Period[5], 3);
             // The hook put 9 here, a value that none of the command's parameters has, so a stray
             // write would show.
             EXPECT_EQ(p.d.Slots.Counter[5], 9);
         }},
        {"Cs Cd Cf Cl, low bytes", "[Cs 5,7][Cd 5,1][Cf 5,300][Cl 5,40]", nullptr, nullptr,
         [](const Probe& p) {
             EXPECT_EQ(p.d.Slots.Period[5], 7);
             EXPECT_EQ(p.d.Slots.Mode[5], 1);
             // 300 is 256 + 44, and the slot keeps the low byte.
             EXPECT_EQ(p.d.Slots.First[5], 44);
             EXPECT_EQ(p.d.Slots.Last[5], 40);
             // The neighbouring slot shows that the slot number was used as given.
             EXPECT_EQ(p.d.Slots.First[4], p.was.Slots.First[4]);
         }},
        {"Pc sets one DAC entry", "[Pc 263,1,2,3]", nullptr, mark_dac,
         [](const Probe& p) {
             // The entry number is cut to its low byte: 263 - 256 = 7.
             EXPECT_EQ(p.m.vga.dac[7], (pc::Rgb6{1, 2, 3}));
             EXPECT_EQ(p.m.vga.dac[8], kMarked);
         }},
        {"Pr puts the picture's own colours back on its range", "[Pr 10,3]", nullptr, mark_dac,
         [](const Probe& p) {
             // The second parameter is a count, not a last entry: 10,3 covers entries 10, 11 and
             // 12. The marked entries 9 and 13 show both edges.
             for (int e = 10; e < 13; ++e)
                 EXPECT_TRUE(rgb_is(p.m, e, p.picture_palette + e * 3)) << e;
             EXPECT_EQ(p.m.vga.dac[9], kMarked);
             EXPECT_EQ(p.m.vga.dac[13], kMarked);
         }},
        {"Tf changes the font and sets it up", "[Tf 1]", nullptr, nullptr,
         [](const Probe& p) {
             EXPECT_EQ(p.d.FontNumber, 1);
             EXPECT_EQ(p.d.GlyphHeight, 14);
             // The glyph is centred in the band's 32 rows: (32 - 14) / 2 = 9.
             EXPECT_EQ(p.d.GlyphTop, 9);
         }},
        {"Td doubles the height", "[Td 1]", nullptr, nullptr,
         [](const Probe& p) {
             EXPECT_EQ(p.d.DoubleHeight, 1);
             // Twice the 16 rows of the font fills all 32 band rows, which leaves 0 as the top.
             EXPECT_EQ(p.d.GlyphHeight, 32);
             EXPECT_EQ(p.d.GlyphTop, 0);
         }},
        {"Ts 0 steps by 2", "[Ts 0]", nullptr, nullptr,
         [](const Probe& p) {
             EXPECT_EQ(p.d.StepPixels, 2);
             // ShiftWords goes with StepPixels: twice the words plus the pixels stepped is 328 for
             // each speed, here 2 * 163 + 2, then 2 * 162 + 4 and 2 * 160 + 8.
             EXPECT_EQ(p.d.ShiftWords, 163);
         }},
        {"Ts 1 steps by 4", "[Ts 1]", nullptr, nullptr,
         [](const Probe& p) {
             EXPECT_EQ(p.d.StepPixels, 4);
             EXPECT_EQ(p.d.ShiftWords, 162);
         }},
        {"Ts 2 steps by 8", "[Ts 2]", nullptr, nullptr,
         [](const Probe& p) {
             EXPECT_EQ(p.d.StepPixels, 8);
             EXPECT_EQ(p.d.ShiftWords, 160);
         }},
        {"Ts 3 steps by 8 too", "[Ts 3]", nullptr, nullptr,
         [](const Probe& p) {
             EXPECT_EQ(p.d.StepPixels, 8);
             EXPECT_EQ(p.d.ShiftWords, 160);
         }},
        {"Tc takes the low byte for the whole map", "[Tc 300]", nullptr, nullptr,
         [](const Probe& p) { EXPECT_TRUE(map_is(p.d, 44)); }},
        {"Tl Tr Tt Tb keep all 16 bits", "[Tl 1][Tr 2][Tt 3][Tb 4000]", nullptr, nullptr,
         [](const Probe& p) {
             EXPECT_EQ(p.d.BandLeft, 1);
             EXPECT_EQ(p.d.BandRight, 2);
             EXPECT_EQ(p.d.BandTop, 3);
             // 4000 does not fit in a byte; a setting cut to its low byte would hold 160.
             EXPECT_EQ(p.d.BandBottom, 4000);
         }},
        {"Tm sets all eight protected colours", "[Tm 1,2,3,4,5,6,7,300]", nullptr, nullptr,
         [](const Probe& p) {
             // The 300 at the end shows that these are kept as 16-bit values, unlike the colour of
             // Tc, where 300 becomes 44.
             const uint16_t want[8] = {1, 2, 3, 4, 5, 6, 7, 300};
             for (int i = 0; i < 8; ++i) EXPECT_EQ(p.d.ProtectedColours[i], want[i]) << i;
         }},
        {"Tv moves the glyph's top", "[Tv 3]", nullptr, nullptr,
         [](const Probe& p) { EXPECT_EQ(p.d.GlyphTop, 3); }},
        {"a later Ts centres the glyph again", "[Tv 3][Ts 1]", nullptr, nullptr,
         [](const Probe& p) { EXPECT_EQ(p.d.GlyphTop, 8); }},
        {"Tw 3 on a band moving down moves it up", "[Tw 3]", nullptr,
         [](DataBlock& d, pc::Pc&) { d.BounceMode = 0; },
         [](const Probe& p) { EXPECT_EQ(p.d.BounceMode, 1); }},
        {"Tw 3 on a band moving up moves it down", "[Tw 3]", nullptr,
         [](DataBlock& d, pc::Pc&) { d.BounceMode = 1; },
         [](const Probe& p) { EXPECT_EQ(p.d.BounceMode, 0); }},
        {"Tw 3 on a still band moves it up", "[Tw 3]", nullptr,
         [](DataBlock& d, pc::Pc&) { d.BounceMode = 4; },
         [](const Probe& p) { EXPECT_EQ(p.d.BounceMode, 1); }},
        {"Tw 259 is Tw 3", "[Tw 259]", nullptr, [](DataBlock& d, pc::Pc&) { d.BounceMode = 4; },
         [](const Probe& p) { EXPECT_EQ(p.d.BounceMode, 1); }},
        {"Tw with another value stores it", "[Tw 4]", nullptr, nullptr,
         [](const Probe& p) { EXPECT_EQ(p.d.BounceMode, 4); }},
        {"M 2 while the music is off switches it on from the first note", "[M 2]", nullptr,
         [](DataBlock& d, pc::Pc&) {
             d.Music.MusicOn = 0;
             d.Music.NoteIndex = 5;
         },
         [](const Probe& p) {
             // The 2 is a request and is not stored: the music ends up simply on, with 1.
             EXPECT_EQ(p.d.Music.MusicOn, 1);
             // One before the first note, so the next note to start is number 0.
             EXPECT_EQ(p.d.Music.NoteIndex, 0xFFFF);
         }},
        {"M 258 is M 2", "[M 258]", nullptr, [](DataBlock& d, pc::Pc&) { d.Music.NoteIndex = 5; },
         [](const Probe& p) {
             EXPECT_EQ(p.d.Music.MusicOn, 1);
             // 258 is 256 + 2, so this goes the way of M 2 and gives up the place 5 set by the
             // hook.
             EXPECT_EQ(p.d.Music.NoteIndex, 0xFFFF);
         }},
        {"M 256 switches the music off and keeps its place", "[M 256]", nullptr,
         [](DataBlock& d, pc::Pc&) {
             d.Music.MusicOn = 1;
             d.Music.NoteIndex = 5;
         },
         [](const Probe& p) {
             EXPECT_EQ(p.d.Music.MusicOn, 0);
             // Switching off leaves the index alone, which sets M 0 apart from the restart of M 2.
             EXPECT_EQ(p.d.Music.NoteIndex, 5);
         }},
        {"M with another value stores it", "[M 7]", nullptr, nullptr,
         [](const Probe& p) { EXPECT_EQ(p.d.Music.MusicOn, 7); }},
        {"Sb 0 blanks the screen", "[Sb 0]", nullptr, nullptr,
         [](const Probe& p) { EXPECT_TRUE(p.m.vga.screen_off()); }},
        {"Sb takes the low byte: 256 blanks", "[Sb 256]", nullptr, nullptr,
         [](const Probe& p) { EXPECT_TRUE(p.m.vga.screen_off()); }},
        {"Sb 1 shows the screen", "[Sb 1]", nullptr, [](DataBlock&, pc::Pc& m) { ScreenOff(m); },
         [](const Probe& p) { EXPECT_FALSE(p.m.vga.screen_off()); }},
        {"Sw 50 stands still for half a second", "[Sw 50]", nullptr, nullptr,
         [](const Probe& p) {
             // The parameter counts hundredths of a second, so 50 is 500 ms. The span also holds
             // the rest of the step, and the bounds leave room on both sides.
             const uint64_t waited = p.m.clock.now_ns() - p.started_ns;
             EXPECT_GT(waited, 440'000'000u);
             EXPECT_LT(waited, 620'000'000u);
         }},
    };
    run(cases);
}

// Values beyond what the settings hold are brought to the nearest value that
// keeps every read and write inside its buffer.
TEST_F(MarkupTest, OutOfRangeValues) {
    const Case cases[] = {
        {"a font above 7 is font 7", "[Tf 9]", nullptr, nullptr,
         [](const Probe& p) {
             EXPECT_EQ(p.d.FontNumber, 7);
             EXPECT_EQ(p.d.GlyphHeight, 16);
             // Font 7 points at the ROM's 8x16 font and not into the image's font bank.
             EXPECT_EQ(p.d.FontPointer, pc::kRomFont8x16Address.dword());
         }},
        {"a speed code above 3 is 3", "[Ts 9]", nullptr, nullptr,
         [](const Probe& p) {
             EXPECT_EQ(p.d.StepPixels, 8);
             EXPECT_EQ(p.d.ShiftWords, 160);
         }},
        {"Ti with a pattern above 8 uses pattern 8", "[Ti 12,100]", nullptr, nullptr,
         [](const Probe& p) {
             // The map has 8 columns by 32 rows, with its centre on rows 15 and 16, columns 3 and
             // 4. Entry 0 is 15 rows and 3 columns from there, and the colour grows by one for
             // each: 100 + 15 + 3 = 118.
             EXPECT_EQ(p.d.GlyphColourMap[0], 118);           // a corner: 15 + 3 from the centre
             EXPECT_EQ(p.d.GlyphColourMap[8 * 15 + 3], 100);  // the centre
             EXPECT_EQ(p.d.GlyphColourMap[8 * 16 + 4], 100);
         }},
        {"Tg with a pattern above 8 reads pattern 8's 18 colours",
         "[Tg 9,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]x", "x", nullptr,
         [](const Probe& p) { EXPECT_EQ(p.d.GlyphColourMap[8 * 15 + 3], 1); }},
        {"slots above 15 are ignored", "[Cc 16,1,2,0,0][Cs 99,5][Cd 16,1][Cf 200,3][Cl 16,4]x", "x",
         nullptr,
         [](const Probe& p) {
             // The slots and everything stored after them up to the DAC copy.
             const size_t from = offsetof(DataBlock, Slots),
                          to = offsetof(DataBlock, SavedTimerSegment);
             // Compares raw bytes so that a write past the end of a slot array, which would land
             // in a later field, is caught as well. A cell is drawn between the two states, so a
             // field that drawing changes must not be placed in this span.
             EXPECT_EQ(0, std::memcmp(reinterpret_cast<const uint8_t*>(&p.d) + from,
                                      reinterpret_cast<const uint8_t*>(&p.was) + from, to - from));
         }},
        {"Tv is lowered so the glyph ends by band row 32", "[Tv 30]", nullptr, nullptr,
         [](const Probe& p) { EXPECT_EQ(p.d.GlyphTop, 16); }},
        {"Tv on a doubled glyph keeps it at the top", "[Td 1][Tv 5]", nullptr, nullptr,
         [](const Probe& p) { EXPECT_EQ(p.d.GlyphTop, 0); }},
        {"Pr past entry 255 ends there", "[Pr 250,20]", nullptr, mark_dac,
         [](const Probe& p) {
             // 250 + 20 would reach 270; the range is cut to the six entries 250 to 255.
             for (int e = 250; e < 256; ++e)
                 EXPECT_TRUE(rgb_is(p.m, e, p.picture_palette + e * 3)) << e;
             for (int e = 0; e < 250; ++e) ASSERT_EQ(p.m.vga.dac[e], kMarked) << e;
         }},
        {"Pr from past entry 255 restores entry 255", "[Pr 300,5]", nullptr, mark_dac,
         [](const Probe& p) {
             // The start is brought down to 255 first, and the count of 5 is then cut to the one
             // entry left.
             EXPECT_TRUE(rgb_is(p.m, 255, p.picture_palette + 255 * 3));
             for (int e = 0; e < 255; ++e) ASSERT_EQ(p.m.vga.dac[e], kMarked) << e;
         }},
        {"Pr with a count of 0 writes nothing", "[Pr 10,0]", nullptr, mark_dac,
         [](const Probe& p) {
             for (int e = 0; e < 256; ++e) ASSERT_EQ(p.m.vga.dac[e], kMarked) << e;
         }},
        {"a parameter keeps its first four characters", "[Tl 123456][Tr 99999]x", "x", nullptr,
         [](const Probe& p) {
             // The digits after the fourth are read and dropped, not drawn, as the x in the first
             // cell shows. It also means that a parameter cannot exceed 9999.
             EXPECT_EQ(p.d.BandLeft, 1234);
             EXPECT_EQ(p.d.BandRight, 9999);
         }},
    };
    run(cases);
}

// A text whose area has no NUL at all: reading stops at the area's end
// wherever a command stands open, and the text starts again.
TEST_F(MarkupTest, OpenCommandAtTheEndOfTheAreaStaysInside) {
    for (std::string_view tail : {"[Tl 5", "[Tm 1,2", "[EN", "[", "[M", "[Pc 1,"}) {
        SCOPED_TRACE(tail);
        reset();
        // Fills the area to its last byte, which also overwrites the NUL of the text that reset()
        // brought in.
        std::memset(d().ScrollText, 'x', kScrollTextBytes);
        // Puts the open command flush against the end, without a NUL, so the next character it
        // asks for would lie outside the area.
        std::memcpy(d().ScrollText + kScrollTextBytes - tail.size(), tail.data(), tail.size());
        // The last "x" before the tail is read next.
        d().TextIndex = static_cast<uint16_t>(kScrollTextBytes - tail.size() - 2);
        std::string shown;
        // Three cells cover the whole passage: the x before the tail, the space that stands for
        // the end, and the x at the start of the area.
        for (int i = 0; i < 3; ++i) {
            shown += draw(1);
            // Checked after each cell, because an index past the area could be hidden again by the
            // restart. 0xFFFF is allowed as the state between the end and the first character.
            ASSERT_TRUE(d().TextIndex < kScrollTextBytes || d().TextIndex == 0xFFFF)
                << d().TextIndex;
        }
        EXPECT_EQ(shown, "x x");
    }
}

// The M command restarts the tune in the image's own music state and song:
// the note that was playing runs out silent, then the first note follows.
TEST_F(MarkupTest, MusicRestartsFromTheFirstNoteAfterTheCurrentOne) {
    for (bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "while a note sounds" : "while the music is off");
        reset();
        DataBlock& dd = d();
        // The two notes differ in pitch, so the timer's divisor at the end tells which one is
        // playing. 48 units of length make one tick.
        put_note(dd.Song, 0, 3, 10, 0, 4 * 48);  // A, 4 ticks
        put_note(dd.Song, 1, 3, 1, 0, 4 * 48);   // C, 4 ticks
        dd.Song[kSongNoteCountOffset] = 2;
        MusicReset(dd.Music, dd.Song);
        dd.Music.MusicOn = 1;
        // Sends the timer ticks by hand and notes after each one whether the speaker sounds, so a
        // string such as "...#" reads as a timeline.
        auto ticks = [&](int n) {
            std::string out;
            for (int i = 0; i < n; ++i) {
                TimerTick(m, dd.Music, dd.Song, dd.Tables);
                out += m.speaker_sounding() ? '#' : '.';
            }
            return out;
        };
        // Four ticks of A and the first of C, which leaves C three more ticks to run.
        ASSERT_EQ(ticks(5), "#####");  // the C started on the fifth tick
        ASSERT_EQ(dd.Music.NoteIndex, 1);
        if (!playing) {
            set_text("[M 0]");
            draw(1);
            // Ticks while the music is off do not use up the note: both rounds of the loop expect
            // the same three silent ticks below.
            ASSERT_EQ(ticks(2), "..");
        }
        set_text("[M 2]");
        draw(1);
        // The sound stops with the command itself, before another tick has come.
        EXPECT_FALSE(m.speaker_sounding());
        // The three ticks left of the C pass in silence, and the first note starts on the fourth.
        EXPECT_EQ(ticks(4), "...#");
        EXPECT_EQ(dd.Music.NoteIndex, 0);
        // The timer chip's input clock of 1193180 Hz divided by the 440 Hz of A, cut to the whole
        // number 2711, so it is the A that sounds and not the C.
        EXPECT_EQ(m.pit.channel(2).reload, 1193180 / 440);
    }
}

}  // namespace
