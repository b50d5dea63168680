// The intro's resource builder: the font, song and scroll-text parsers, and
// whole resource folders turned into the resource image or refused with one
// line naming the file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "intro/driver.h"
#include "intro/markup.h"
#include "intro/tables.h"
#include "intro/transitions.h"
#include "media/png.h"
#include "tools/build/intro_image/resources.h"

namespace {
namespace fs = std::filesystem;
using intro_tools::BuiltImage;

// Checks that error is a single line with part somewhere in it. The checks are EXPECTs, so a
// failure here doesn't end the caller's loop and the remaining cases still run.
void expect_one_line(const std::string& error, const std::string& part) {
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_NE(error.find(part), std::string::npos)
        << "\"" << error << "\" does not name \"" << part << "\"";
}

std::string glyph(int code, const std::string& first_row, const std::string& last_row) {
    std::string s = "glyph " + std::to_string(code) + "\n" + first_row + "\n";
    for (int r = 1; r < 15; ++r) s += "........\n";
    return s + last_row + "\n";
}

TEST(IntroResources, FontGlyphsAreRowsWithBit7Leftmost) {
    static uint8_t font[intro::kFontBytes];
    std::string error;
    ASSERT_TRUE(intro_tools::parse_font(
        "# two glyphs\n\n" + glyph(65, "#......#", ".......#") + glyph(0, "##......", "..#....."),
        "f.txt", font, error))
        << error;
    // A glyph takes 16 bytes, one per row, at its code times 16. The leftmost character is bit 7
    // and the rightmost bit 0, so "#......#" is 0x80 + 0x01 = 0x81 and "..#....." is 0x20.
    EXPECT_EQ(font[65 * 16], 0x81);
    EXPECT_EQ(font[65 * 16 + 15], 0x01);
    EXPECT_EQ(font[0], 0xC0);
    EXPECT_EQ(font[15], 0x20);
    EXPECT_EQ(font[66 * 16], 0) << "glyphs not drawn are blank";

    const struct {
        std::string text, where;
    } bad[] = {
        {glyph(256, "........", "........"), "f.txt:1:"},
        {"glyf 65\n", "f.txt:1:"},
        {glyph(65, "........", "........") + glyph(65, "........", "........"),
         "f.txt:18: glyph 65 is drawn twice"},
        {glyph(65, "#######", "........"), "f.txt:2:"},
        {glyph(65, "....x...", "........"), "f.txt:2:"},
        {"\nglyph 65\n........\n", "f.txt:4:"},  // the file ends inside the glyph
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(intro_tools::parse_font(c.text, "f.txt", font, error));
        expect_one_line(error, c.where);
    }
}

// One note record: octave, note (high nibble), articulation, duration in 1/48 tick.
struct Record {
    int octave, note, articulation, duration;
    bool operator==(const Record&) const = default;
};
// Unpacks the four bytes of a note record, counting records from 0. The second byte holds the note
// in its high nibble and the articulation in its low one, and the duration is stored low byte
// first. The bytes 3, 0xA0, 192, 0 give {3, 10, 0, 192}, which is A3 for 4 ticks.
Record record(const intro::SongBlock& song, int index) {
    const uint8_t* r = &song[intro::kSongHeaderBytes + size_t(index) * 4];
    return {r[0], r[1] >> 4, r[1] & 15, r[2] | r[3] << 8};
}
// The header's note count is 16 bits, low byte first. 2491 is stored as 0xBB, 0x09, so a song of
// more than 255 notes needs both bytes.
int note_count(const intro::SongBlock& song) {
    return song[intro::kSongNoteCountOffset] | song[intro::kSongNoteCountOffset + 1] << 8;
}

// Notes number from C = 1 to B = 12, so C# and Db are both 2, and a rest is a record with octave,
// note and articulation 0. The "articulation = 3" line holds for the notes after it, while "~7"
// changes just its own note: the E4:0.021 that follows is back at 3.
TEST(IntroResources, SongNotesLengthsAndArticulation) {
    static intro::SongBlock song;
    std::string error;
    // Lengths in ticks go to the nearest 1/48 tick: 0.99 ticks is 47.52.
    ASSERT_TRUE(
        intro_tools::parse_song("title = Swamp Hop\n"
                                "# pitches\n"
                                "A3:4 C#4:1 Db4:1 B8:1 C0:1 R:2\n"
                                "articulation = 3\n"
                                "E4:2.5 E4:.5~7 E4:0.021 E4:0.99 E4:255 Bb2:1~0\n",
                                "s.txt", song, error))
        << error;
    // The title stands at the start of the block. Comparing ten bytes by length takes in the NUL
    // after the nine letters, which a plain C string comparison would not show.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(song.data()), 10),
              std::string("Swamp Hop\0", 10));
    // Durations are ticks times 48: 2.5 gives 120, .5 gives 24, 0.021 gives 1.008 and so 1, and
    // 255 gives 12240.
    const Record expected[] = {
        {3, 10, 0, 4 * 48}, {4, 2, 0, 48}, {4, 2, 0, 48},    {8, 12, 0, 48},
        {0, 1, 0, 48},      {0, 0, 0, 96}, {4, 5, 3, 120},   {4, 5, 7, 24},
        {4, 5, 3, 1},       {4, 5, 3, 48}, {4, 5, 3, 12240}, {2, 11, 0, 48},
    };
    ASSERT_EQ(note_count(song), 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(record(song, i), expected[i]) << "note " << i + 1;
    EXPECT_EQ(record(song, 12), (Record{0, 0, 0, 0}));

    // The block's limit: 2491 records fit, one more does not.
    std::string full;
    for (size_t i = 0; i < intro::kMaxNoteRecords; ++i) full += i % 10 == 9 ? "C4:1\n" : "C4:1 ";
    ASSERT_TRUE(intro_tools::parse_song(full, "s.txt", song, error)) << error;
    EXPECT_EQ(note_count(song), 2491);
    EXPECT_EQ(record(song, 2490), (Record{4, 1, 0, 48}));
    EXPECT_FALSE(intro_tools::parse_song(full + "D4:1\n", "s.txt", song, error));
    expect_one_line(error, "s.txt:250: a song has at most 2491 notes");
}

TEST(IntroResources, BadSongsNameTheLine) {
    static intro::SongBlock song;
    // clang-format off
    const char* bad[] = {
        "A3", "A3:", "H3:1", "A9:1", "A:1", "a3:1",                              // pitches
        "A3:0", "A3:0.010", "A3:256", "A3:200000000000000", "A3:1.2345", "A3:1.x",  // lengths
        "A3:-1", "A3:1:2", "R:0",
        "A3:1~11", "A3:1~",                                                      // articulations
        "title = twenty-one characters", "articulation = 11", "tempo = 120",     // settings
    };
    // clang-format on
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        std::string error;
        EXPECT_FALSE(
            intro_tools::parse_song(std::string("C4:1\n\n") + line + "\n", "s.txt", song, error));
        expect_one_line(error, "s.txt:3: ");
    }
}

TEST(IntroResources, ScrollTextIsStoredWithoutLineEnds) {
    static uint8_t area[intro::kScrollTextBytes];
    std::string error;
    // Filling the area with 0xFF first makes the later count of zeros mean something: the parser
    // itself has to clear everything behind the text.
    std::memset(area, 0xFF, sizeof area);
    ASSERT_TRUE(intro_tools::parse_scroll_text("Hello\r\nswamp\n[END]\r\n", "t.txt", area, error))
        << error;
    // With CR and LF dropped, 5 + 5 + 5 characters remain, so the text fills bytes 0 to 14 and the
    // first zero is byte 15.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(area), 16),
              std::string("Helloswamp[END]\0", 16));
    EXPECT_EQ(std::count(area + 15, area + sizeof area, 0), static_cast<long>(sizeof area - 15))
        << "the rest is zero";

    // 6999 characters and the NUL fill the area; CR and LF do not count.
    const std::string longest = std::string(6994, 'x') + "[END]";
    // 6994 letters and the five characters of the end mark make 6999, so the "]" is at index 6998
    // and the NUL at 6999. The trailing CR and LF would push the text past the limit if they
    // counted.
    ASSERT_TRUE(intro_tools::parse_scroll_text(longest + "\r\n", "t.txt", area, error)) << error;
    EXPECT_EQ(area[6998], ']');
    EXPECT_EQ(area[6999], 0);

    // The NUL case passes its length of 8, because a std::string made from the bare literal would
    // end after "a".
    const struct {
        std::string text, message;
    } bad[] = {
        {longest + "y", "7000 characters"},
        {"no end mark", "no end mark"},
        {"[EN D]", "no end mark"},
        {std::string("a\0b[END]", 8), "NUL"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(intro_tools::parse_scroll_text(c.text, "t.txt", area, error));
        expect_one_line(error, "t.txt: ");
        expect_one_line(error, c.message);
    }
}

// The editor's check reads the scroll text as the band does and names, at
// file:line:column, each command it would skip, misread or clamp; every
// command written as the formats say passes.
TEST(IntroResources, ScrollTextCheckNamesEachCommandTheIntroWouldMisread) {
    // Places are line:column, both from 1, and the column is that of the faulty part, not always
    // of the command. In "[Tm 1,2,3,4,5,6,7,999]" the first parameter is at column 5 and each
    // one-digit parameter with its comma takes two, so the eighth is at 5 + 14 = 19. An unclosed
    // command is reported at the last character of the text.
    const struct {
        std::string text, where, what;
    } traps[] = {
        {"Hello [Tq 3] world[END]", "t.txt:1:7: ", "no command Tq"},
        {"ab\r\n  [Tc 300] x[END]", "t.txt:2:7: ", "colour 300 is out of range (0-255)"},
        {"[Ts 9][END]", "t.txt:1:5: ", "speed 9 is out of range (0-3)"},
        {"[Q 1] [END]", "t.txt:1:1: ", "no command group Q"},
        {"[ENX [END]", "t.txt:1:1: ", "not the end mark"},
        {"[Tc3] [END]", "t.txt:1:4: ", "no separator"},
        {"[Tc 1,2] [END]", "t.txt:1:6: ", "takes 1 parameter;"},
        {"[Pr 1] [Tc 0] [END]", "t.txt:1:6: ", "takes 2 parameters"},
        {"[Tf x] [END]", "t.txt:1:5: ", "parameter 1 is \"x\""},
        {"[Tf 12345] [END]", "t.txt:1:5: ", "at most four digits"},
        {"[Pc 1,2,64,3][END]", "t.txt:1:9: ", "green 64 is out of range (0-63)"},
        {"[Cc 16,1,2,0,1][END]", "t.txt:1:5: ", "slot 16 is out of range (0-15)"},
        {"[Tw 2][END]", "t.txt:1:5: ", "mode 2 is out of range (0, 1, 3 or 4)"},
        {"[Tm 1,2,3,4,5,6,7,999][END]", "t.txt:1:19: ", "colour 999"},
        {"[M 3][END]", "t.txt:1:4: ", "state 3 is out of range (0-2)"},
        {"x [Tg 3,1,2", "t.txt:1:11: ", "runs to the text's end without its \"]\""},
    };
    for (const auto& t : traps) {
        SCOPED_TRACE(t.text);
        const auto problems = intro_tools::check_scroll_text(t.text, "t.txt");
        // The message after << is evaluated only when the assertion fails, so problems[1] isn't
        // touched when there is exactly one problem, and an empty list is handled apart. ASSERT is
        // needed because the next lines read problems[0].
        ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "" : problems[1]);
        // rfind with position 0 can match only at the start, so the place has to open the message
        // rather than just occur in it.
        EXPECT_EQ(problems[0].rfind(t.where, 0), 0u) << problems[0];
        expect_one_line(problems[0], t.what);
    }
    // Several in one text: each gets its line, in the order they are read.
    EXPECT_EQ(intro_tools::check_scroll_text("[Tq 1] [Ts 4] [Tc 256][END]", "t.txt").size(), 3u);
    // What follows the end mark is never read, so never checked.
    EXPECT_EQ(intro_tools::check_scroll_text("a [END] [Tq 1]", "t.txt"),
              std::vector<std::string>{});
    // What the formats allow passes, with its edge values.
    EXPECT_EQ(intro_tools::check_scroll_text(
                  "[[x] [Cc 15,0,255,2,255] [M 2] [Pc 255,63,63,63] [Pr 255,256] [Tf 7] [Td 1] "
                  "[Ts 3] [Tg 3,1,2,3,4,5,6,7,255] [Tm 277,277,277,277,277,277,277,277] [Tw 4] [Tr "
                  "319] [Tb 199] "
                  "[Sw 9999] tail [END]",
                  "t.txt"),
              std::vector<std::string>{});
    // The issue's and the showcase's scroll texts, every command among them.
    for (const char* file : {"issue/intro/scroll.txt", "showcase/scroll.txt"}) {
        // Read in binary so that the check sees the line ends as they are in the file.
        std::ifstream in(fs::path(QUAGMZ_SOURCE_DIR) / file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // A file that can't be opened reads as empty text. Stopping here names the file instead of
        // judging a text that was never read.
        ASSERT_FALSE(text.empty()) << file;
        EXPECT_EQ(intro_tools::check_scroll_text(text, file), std::vector<std::string>{});
    }
}

// Watching a reading changes nothing in it: it stops where FindEndMark stops.
TEST(IntroMarkup, WatchedReadingStopsWhereTheReadingDoes) {
    struct Count : intro::MarkupWatch {
        int seen = 0;
        void Seen(const intro::MarkupSeen&) override { ++seen; }
    };
    for (const std::string text : {"ab[Tc 1]c[END]", "[[END] [Tg 3,1,2] [END]x",
                                   "[Tc 1,[END]] [END]", "[Tq [END]", "no end"}) {
        SCOPED_TRACE(text);
        // b is copied from a only after the tables and the text are in place, so both readings
        // start from the same state. Afterwards the result, the text position and the parameter
        // buffer must agree, which shows that the watched reading went the same way and not just
        // that it ended in the same place.
        const auto a = std::make_unique<intro::DataBlock>();
        intro::fill_fixed_tables(*a);
        std::memcpy(a->ScrollText, text.data(), text.size());
        const auto b = std::make_unique<intro::DataBlock>(*a);
        Count count;
        EXPECT_EQ(intro::WatchMarkup(*b, count), intro::FindEndMark(*a));
        EXPECT_EQ(b->TextIndex, a->TextIndex);
        EXPECT_EQ(std::memcmp(b->ParamBuffer, a->ParamBuffer, sizeof a->ParamBuffer), 0);
    }
}

// The builder looks for the end mark as the band reads the text: an [END]
// after an escaped "[[", or taken as a command's parameter, is no end mark.
TEST(IntroResources, ScrollTextEndMarkIsTheOneTheIntroReads) {
    static uint8_t area[intro::kScrollTextBytes];
    const struct {
        const char* text;
        int refused_at;  // the line named, 0: accepted
    } cases[] = {
        {"Hello\n[END]\n", 0},
        {"[[[END]", 0},   // "[[" a bracket, then the end mark
        {"[X[END]", 0},   // no such group: "X" drawn
        {"[Tx[END]", 0},  // no such command: nothing more read
        {"[Tc 5][END]", 0},
        {"[Tg 2,1,2,3,4,5,6,7,8][END]", 0},  // pattern 2 takes eight colours
        {"[[END] [END]", 0},                 // the second is read as the end mark
        {"Hi\n[[END]\n", 2},
        {"[E[END]", 1},  // the "[" after "[E" is drawn, "END]" is text
        {"a\nb\n[Tc [END]]", 3},
        {"[M[END]", 1},  // "[" is M's separator, "END]" its parameter
        {"[Tg 2,1,2,3,4,5,6,7,[END]", 1},
        {"[Tm 1,2,3,\n4,5,6,7,[END]\n", 2},
        {"one\n[[END] [[END]\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const bool ok = intro_tools::parse_scroll_text(c.text, "t.txt", area, error);
        if (c.refused_at == 0) {
            EXPECT_TRUE(ok) << error;
            continue;
        }
        EXPECT_FALSE(ok);
        expect_one_line(error, "t.txt:" + std::to_string(c.refused_at) + ": this [END] ");
    }
}

// A resource folder in a fresh temporary directory: every file a build
// needs, and a few bad ones that settings can name.
// A grid of 320x200 characters: "ab" repeated, with entry 7 drawn by a and 200 by b.
std::string grid(const std::string& header, size_t rows = 200, size_t width = 320) {
    // The characters alternate like a chessboard, a where x + y is even and b where it is odd, so
    // row 0 starts with "ab" and row 1 with "ba". Tests pass a row count of 150 or 201 to get a
    // picture that is too short or too long.
    std::string text = header + "rows\n";
    for (size_t y = 0; y < rows; ++y) {
        std::string row;
        for (size_t x = 0; x < width; ++x) row += (x + y) % 2 ? 'b' : 'a';
        text += row + "\n";
    }
    return text;
}

// Comment lines and lines of nothing but white space are skipped, and entry 245 shows that an
// entry may have a colour without a character that draws it.
TEST(PictureGrid, GivesEachListedEntryItsColourAndEachCharacterItsEntry) {
    static intro::PictureBlock picture;
    std::string error;
    ASSERT_TRUE(intro_tools::parse_picture_grid(grid("# a comment\n\f\v\n"
                                                     "entry 7 63 0 31 a\n"
                                                     "entry 200 1 2 3 b\n"
                                                     "entry 245 63 63 48\n"),
                                                "p.pix", picture, error))
        << error;
    // The palette has three bytes per entry in the order red, green, blue, kept as the DAC values
    // given: entry 7 is at bytes 21 to 23 with 63, 0, 31.
    EXPECT_EQ(picture.Palette[7 * 3], 63);
    EXPECT_EQ(picture.Palette[7 * 3 + 2], 31);
    EXPECT_EQ(picture.Palette[200 * 3 + 1], 2);
    EXPECT_EQ(picture.Palette[245 * 3 + 2], 48);
    EXPECT_EQ(picture.Palette[8 * 3], 0) << "entries not listed are black";
    EXPECT_EQ(picture.Pixels[0][0], 7);
    EXPECT_EQ(picture.Pixels[0][1], 200);
    // 319 + 199 is even, so this corner is an a and entry 7. One row up the sum is odd, which
    // gives b and entry 200.
    EXPECT_EQ(picture.Pixels[199][319], 7);
    EXPECT_EQ(picture.Pixels[198][319], 200);
}

TEST(PictureGrid, EachFaultIsOneLineNamingItsPlace) {
    const std::string two = "entry 7 63 0 31 a\nentry 200 1 2 3 b\n";
    const struct {
        const char* what;
        std::string text;
        const char* says;
    } bad[] = {
        {"an unknown line", "colour 7 1 2 3 a\n" + grid(two), "p.pix:1: expected \"entry N R G B"},
        {"an entry past 255", "entry 256 1 2 3 c\n" + grid(two), "p.pix:1: the entry \"256\""},
        {"a component past 63", two + "entry 9 1 64 3 c\n" + grid(""),
         "p.pix:3: entry 9: \"64\" is not a DAC value 0 to 63"},
        {"an entry listed twice", two + "entry 7 1 2 3\n" + grid(""),
         "p.pix:3: entry 7 is listed twice"},
        {"a character drawing two entries", two + "entry 9 1 2 3 a\n" + grid(""),
         "p.pix:3: entry 9: the character a already draws entry 7"},
        {"a character of two", two + "entry 9 1 2 3 cd\n" + grid(""),
         "p.pix:3: entry 9: its pixels' character"},
        {"too few words", "entry 9 1 2\n" + grid(two), "p.pix:1: an entry is"},
        {"no rows line", two, "p.pix: no \"rows\" line"},
        {"a short row", grid(two).replace(grid(two).find("\nab") + 1, 1, ""),
         "p.pix:4: row 0 has 319"},
        {"too few rows", grid(two, 150), "p.pix:154: the picture has 150 rows, not 200"},
        {"an unknown character", grid(two).replace(grid(two).find("rows\n") + 5 + 10, 1, "z"),
         "p.pix:4:11: no entry is drawn with the character z"},
        {"more rows", grid(two, 201), "p.pix:204: more than the picture's 200 rows"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        static intro::PictureBlock picture;
        std::string error;
        EXPECT_FALSE(intro_tools::parse_picture_grid(c.text, "p.pix", picture, error));
        expect_one_line(error, c.says);
    }
}

class ResourceFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the name it chose over the six X's, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/quagmz_introXXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
        std::vector<uint8_t> pixels(320 * 200);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) pixels[size_t(y) * 320 + x] = static_cast<uint8_t>(x ^ y);
        std::vector<std::array<uint8_t, 3>> palette(256);
        for (int i = 0; i < 256; ++i)
            palette[size_t(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                  static_cast<uint8_t>(i * 7)};
        // Entry 1 gets components that tell how 8 bits become 6; the byte for byte test reads them
        // back.
        palette[1] = {255, 128, 3};
        std::string error;
        ASSERT_TRUE(media::write_indexed_png(path("picture.png"), 320, 200, pixels, palette, error))
            << error;
        // A palette PNG whose one fault is its size: 32 x 20 = 640 pixels, all of entry 1. rgb.png
        // below is the opposite, the right size but without a palette, so each is refused for its
        // own reason.
        ASSERT_TRUE(media::write_indexed_png(path("small.png"), 32, 20,
                                             std::vector<uint8_t>(640, 1), palette, error))
            << error;
        media::RgbImage rgb{320, 200, std::vector<uint8_t>(320 * 200 * 3)};
        for (size_t i = 0; i < rgb.rgb.size(); ++i) rgb.rgb[i] = static_cast<uint8_t>(i * 13 / 7);
        ASSERT_TRUE(media::write_png(path("rgb.png"), rgb, error)) << error;
        // The default picture, a grid; the PNG is named where a test reads it.
        write("picture.pix", grid("entry 7 63 0 31 a\nentry 200 1 2 3 b\n"));
        write("font.txt", glyph(65, "#......#", ".......#"));
        write("scroll.txt", "Hi\r\nthere[END]\r\n");
        write("song.txt", "title = Tune\nA3:4 R:1\n");
        write("exit.txt", exit_line + "\n");
        write("short.txt", "too short\n");
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const std::string& file) const { return (dir / file).string(); }
    void write(const std::string& file, const std::string& text) const {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before a build reads it. Opening it also empties an existing file, which lets a test
        // write settings.txt again for each case. Binary mode keeps "\r\n" as written.
        std::ofstream(dir / file, std::ios::binary) << text;
    }

    fs::path dir;
    const std::string exit_line =
        "The swamp test folder's exit line, exactly sixty-four chars.....";
};

TEST_F(ResourceFolder, BuildsTheImageByteForByte) {
    ASSERT_EQ(exit_line.size(), 64u);
    // Differs from the scroll.txt of the fixture, so the text found in the image shows that the
    // "text" setting was followed.
    write("words.txt", "Words\r\nhere[END]\r\n");
    write("settings.txt",
          "# a folder of its own\n"
          "config = 2 5 9 7\n"
          "cycle.4 = 10 20 3 1\n"
          "band.row = 30\nband.top = 20\nband.bottom = 60\nband.left = 16\nband.right = 300\n"
          "band.step = 8\nband.colour = 99\nband.protect = 1 2 3 4 5 6 7 300\n"
          "text = words.txt\n"
          "picture = picture.png\n"
          "exit.key = 0x33\n");
    BuiltImage built;
    std::string error;
    ASSERT_TRUE(intro_tools::build_image(dir.string(), built, error)) << error;
    // Must hold before the cast below, since everything after it reads through a ResourceImage
    // laid over these bytes.
    ASSERT_EQ(built.image.size(), intro::kImageBytes);
    const auto& im = *reinterpret_cast<const intro::ResourceImage*>(built.image.data());
    const intro::DataBlock& d = im.Data;

    EXPECT_EQ(d.Config.PreEffect, 2);
    EXPECT_EQ(d.Config.InTransition, 5);
    EXPECT_EQ(d.Config.OutTransition, 9);
    EXPECT_EQ(d.Config.Reserved, 7);
    EXPECT_EQ(d.Slots.First[4], 10);
    EXPECT_EQ(d.Slots.Last[4], 20);
    EXPECT_EQ(d.Slots.Period[4], 3);
    EXPECT_EQ(d.Slots.Mode[4], intro::CycleModeDown);
    EXPECT_EQ(d.Slots.Mode[5], intro::CycleModeOff) << "slots not named are off";
    EXPECT_EQ(d.BandRow, 30);
    EXPECT_EQ(d.BandTop, 20);
    EXPECT_EQ(d.BandBottom, 60);
    EXPECT_EQ(d.BandLeft, 16);
    EXPECT_EQ(d.BandRight, 300);
    EXPECT_EQ(d.StepPixels, 8);
    // The single band.colour fills the map for all 256 character codes.
    EXPECT_EQ(std::count(std::begin(d.GlyphColourMap), std::end(d.GlyphColourMap), 99), 256);
    EXPECT_EQ(d.ProtectedColours[0], 1);
    // 300 doesn't fit in a byte, so this also checks that the protected colours are stored wider
    // than that.
    EXPECT_EQ(d.ProtectedColours[7], 300);

    // Font bank slot 1 is the file's font; the other slots stay blank.
    EXPECT_EQ(im.FontBank[0][65 * 16], 0x81);
    EXPECT_EQ(im.FontBank[0][65 * 16 + 15], 0x01);
    EXPECT_EQ(std::count(&im.FontBank[1][0], &im.FontBank[4][0] + intro::kFontBytes, 0),
              4 * intro::kFontBytes);

    // The song's note count at offset 20 of its block, the records from 36.
    const size_t song = offsetof(intro::DataBlock, Song);
    // The offset was taken within DataBlock but indexes the whole image, which relies on Data
    // lying at the image's start.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&built.image[song]), 5),
              std::string("Tune\0", 5));
    EXPECT_EQ(built.image[song + 20], 2);
    EXPECT_EQ(built.image[song + 21], 0);
    // The A3:4 of song.txt: octave 3, note 10 in the high nibble with articulation 0, and 4 * 48 =
    // 192 as the low byte of the duration.
    const uint8_t first_note[4] = {3, 0xA0, 192, 0};
    EXPECT_EQ(std::memcmp(&built.image[song + 36], first_note, 4), 0);

    EXPECT_STREQ(reinterpret_cast<const char*>(d.ScrollText), "Wordshere[END]");

    // The palette in the DAC's 6 bits; the pixels as they are.
    EXPECT_EQ(im.Picture.Palette[3], 63);
    EXPECT_EQ(im.Picture.Palette[4], 32);
    EXPECT_EQ(im.Picture.Palette[5], 0);
    EXPECT_EQ(im.Picture.Palette[255 * 3 + 1], 0);
    // Pixels are bytes: 300 ^ 7 is 299 and is stored as 43, and 319 ^ 199 is 504 and is stored as
    // 248.
    EXPECT_EQ(im.Picture.Pixels[7][300], static_cast<uint8_t>(300 ^ 7));
    EXPECT_EQ(im.Picture.Pixels[199][319], static_cast<uint8_t>(319 ^ 199));

    // The exit line goes into the program scrambled with its key, with the
    // check the intro compares before it shows the line.
    EXPECT_EQ(std::string(built.exit_line.begin(), built.exit_line.end()), exit_line);
    EXPECT_EQ(built.exit_key, 0x33);
    const std::string source = intro_tools::image_source(built, dir.string());
    const size_t table = source.find("kExitLine[64] = {");
    ASSERT_NE(table, std::string::npos);
    // Skips the 17 characters of the text searched for, so that reading starts right after the
    // opening brace.
    std::istringstream bytes(source.substr(table + 17));
    uint8_t line[intro::kExitLineLength];
    for (uint8_t& c : line) {
        // Read as an int because extracting into a uint8_t would take a single character, not a
        // number. The char after it swallows the separator.
        int v = 0;
        char comma = 0;
        bytes >> v >> comma;
        c = static_cast<uint8_t>(v);
    }
    EXPECT_NE(std::string(line, line + 64), exit_line) << "stored plain";
    // Works in place, and has to come before the check value is computed below, because that value
    // is taken over the plain line. The 51 in the expected text is the key 0x33 in decimal.
    intro::UnscrambleExitLine(line, built.exit_key);
    EXPECT_EQ(std::string(line, line + 64), exit_line);
    char resources[80];
    std::snprintf(resources, sizeof resources, "kBuiltResources{kImage, kExitLine, 51, 0x%08Xu}",
                  intro::exit_line_check(line));
    EXPECT_NE(source.find(resources), std::string::npos) << resources;
}

TEST_F(ResourceFolder, BadFoldersGetOneLineNamingFileAndLine) {
    const struct {
        std::string settings, names;
    } bad[] = {
        {"config = 4 8 10 1", "settings.txt:2: config: the pre-effect"},
        {"config = -1 8 10 1", "settings.txt:2: config: the pre-effect"},
        {"config = 1 10 10 1", "settings.txt:2: config: the in-transition"},
        {"config = 1 8 11 1", "settings.txt:2: config: the out-transition"},
        {"config = 1 8 10 256", "settings.txt:2: config"},
        {"config = 1 8 10", "settings.txt:2: config takes 4 numbers"},
        {"config = 1 8 10 1\nconfig = 1 8 10 1", "settings.txt:3: \"config\" is set twice"},
        {"tempo = 3", "settings.txt:2: unknown setting \"tempo\""},
        {"cycle.16 = 1 2 0 0", "settings.txt:2: unknown setting \"cycle.16\""},
        {"cycle.3 = 20 20 0 0", "settings.txt:2: cycle.3: the first entry must be below the last"},
        {"cycle.3 = 20 30 128 0", "settings.txt:2: cycle.3: the period"},
        {"band.row = 166", "settings.txt:2: band.row"},
        {"band.step = 6", "settings.txt:2: band.step must be 2, 4 or 8"},
        {"band.font = 8", "settings.txt:2: band.font"},
        {"band.top = 14", "settings.txt:2: band.top must be below band.bottom"},
        {"band.left = 200\nband.right = 100",
         "settings.txt:3: band.left must not be right of band.right"},
        {"band.row", "settings.txt:2: expected \"key = value\""},
        {"picture = nosuch.png", "nosuch.png"},
        {"picture = small.png", "small.png: the picture must be 320x200"},
        {"picture = rgb.png", "rgb.png: not a palette PNG"},
        {"picture = short.txt", "short.txt:1: expected \"entry N R G B [CHARACTER]\" or \"rows\""},
        {"exit = short.txt", "short.txt: the exit line must be one line of exactly 64 characters"},
        {"song = scroll.txt", "scroll.txt:1: "},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.settings);
        write("settings.txt", "# bad\n" + c.settings + "\n");
        BuiltImage built;
        std::string error;
        EXPECT_FALSE(intro_tools::build_image(dir.string(), built, error));
        expect_one_line(error, c.names);
    }
    // The loop leaves its last settings.txt behind, so it has to be removed to test a folder that
    // has none.
    fs::remove(dir / "settings.txt");
    BuiltImage built;
    std::string error;
    EXPECT_FALSE(intro_tools::build_image(dir.string(), built, error));
    expect_one_line(error, "settings.txt");
}

}  // namespace
