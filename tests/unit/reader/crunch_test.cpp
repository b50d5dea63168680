// The crunched screen format: the decoder's edge cases, the encoder's
// round trip and lengths, and the layout of the two stored screens.
#include "reader/crunch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "reader/reader.h"
#include "tools/build/crunch/encoder.h"

namespace {

using crunch::Page;

// Fill byte laid down before a decode, so a cell the stream skips can be told from one it wrote as
// 0.
constexpr uint8_t kUntouched = 0xEE;

// The encoder tests decode onto this page, so a cell of character 0 and attribute 0 compares equal
// whether the stream skipped it or wrote it.
Page zero_page() {
    return Page{};
}

// The page is taken by value: the stream is decoded over the copy, cells it does not reach keep
// what the copy held, and the caller's own page stays as it was for comparison.
Page decode(std::span<const uint8_t> stream, Page page = zero_page()) {
    reader::uncrunch(stream, page);
    return page;
}

// Byte offset of a cell from its 1-based column and row: 160 bytes a row, 2 a cell, the character
// first and the attribute after it. at(1, 1) is 0 and at(80, 25) is 24 * 160 + 158 = 3998. Nothing
// is range-checked, so column 81 lands on the first cell of the next row.
size_t at(int col, int row) {
    return (row - 1) * 160 + (col - 1) * 2;
}
uint8_t ch_at(const Page& p, int col, int row) {
    return p[at(col, row)];
}
uint8_t attr_at(const Page& p, int col, int row) {
    return p[at(col, row) + 1];
}

void put(Page& p, int col, int row, uint8_t ch, uint8_t attr) {
    p[at(col, row)] = ch;
    p[at(col, row) + 1] = attr;
}

// Takes the character bytes and skips the attributes. The text must end by column 80, or it runs
// on into the next row.
std::string text_at(const Page& p, int col, int row, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(ch_at(p, col + i, row));
    return s;
}

// True when no cell from col through column 80 is written; the cells left of col are not looked
// at.
bool row_untouched_from(const Page& p, int row, int col) {
    for (int c = col; c <= 80; ++c) {
        if (crunch::cell_written(p, c, row)) return false;
    }
    return true;
}

// Walks a stream code by code: true when it ends on a code boundary and no
// code (as opposed to a run's count or character) lies in [lo, hi].
bool free_of_codes(std::span<const uint8_t> s, uint8_t lo, uint8_t hi) {
    for (size_t i = 0; i < s.size(); ++i) {
        // Tested before the operands are skipped, so a byte counts here when it stands where a
        // code is expected.
        if (s[i] >= lo && s[i] <= hi) return false;
        // Code 25 is followed by a count, 26 by a count and a character. Stepping over them keeps
        // {26, 28, 'x'} from being taken for a use of code 28.
        const size_t operands = s[i] == 25 ? 1 : s[i] == 26 ? 2 : 0;
        // A stream cut inside a code fails: for {25}, 0 + 1 reaches the size of 1. With no
        // operands the test cannot be true.
        if (i + operands >= s.size()) return false;
        i += operands;
    }
    return true;
}

// The encoder never pads with ignored codes.
bool uses_only_plain_codes(std::span<const uint8_t> s) {
    // 27 is left out of the range because it is the blink code and does real work; 28 to 31 are
    // the ones the decoder passes over.
    return free_of_codes(s, 28, 31);
}

// ---------------------------------------------------------------------------
// Decoder

struct Write {
    // Cell 80 is column 1 of row 2, and cell 240 is column 1 of row 4.
    int cell;  // 0-based cell index on the page, row after row
    // Cells follow on across row ends, so 256 cells from cell 0 fill three rows and 16 cells of
    // the fourth.
    int count;
    uint8_t ch;
    uint8_t attr;
};

struct DecodeCase {
    const char* name;
    std::vector<uint8_t> stream;
    std::vector<Write> writes;  // every other cell keeps kUntouched
};

class DecodeEdgeCases : public testing::TestWithParam<DecodeCase> {};

// The whole page is compared, not just the listed cells, so a stray write anywhere fails the case
// as surely as a missing one.
TEST_P(DecodeEdgeCases, WritesExactlyTheCellsItReaches) {
    const DecodeCase& c = GetParam();
    Page before;
    before.fill(kUntouched);
    Page expected = before;
    for (const Write& w : c.writes) {
        for (int k = 0; k < w.count; ++k) {
            // Two bytes a cell: the index is doubled for the character, and the attribute sits one
            // byte on.
            expected[(w.cell + k) * 2] = w.ch;
            expected[(w.cell + k) * 2 + 1] = w.attr;
        }
    }
    EXPECT_EQ(decode(c.stream, before), expected);
}

// Counts are stored one less than the cells they cover, so 0 gives 1 cell and 255 gives 256. Each
// colour code changes its own field: in {19, 27, 12, 'A'} background 3 makes 0x30, blink makes
// 0xB0 and foreground 12 makes 0xBC. Code 24 moves to column 1 of the next row and keeps the
// attribute. A code whose operands are cut off writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Uncrunch, DecodeEdgeCases,
    testing::Values(
        DecodeCase{"SpacesCountZeroWritesOneCell", {25, 0}, {{0, 1, ' ', 0}}},
        DecodeCase{"RepeatCountZeroWritesOneCell", {26, 0, 0x18}, {{0, 1, 0x18, 0}}},
        DecodeCase{"RepeatCount255Writes256Cells", {26, 255, 'x'}, {{0, 256, 'x', 0}}},
        DecodeCase{"Spaces255Writes256Cells", {4, 25, 255}, {{0, 256, ' ', 0x04}}},
        DecodeCase{"FirstCharacterIsBlackOnBlack", {'A'}, {{0, 1, 'A', 0x00}}},
        DecodeCase{"NewRowAfterAnEarlyEndedRow", {'A', 24, 'B'}, {{0, 1, 'A', 0}, {80, 1, 'B', 0}}},
        DecodeCase{"ConsecutiveNewRowsSkipRows",
                   {'A', 24, 24, 24, 'B'},
                   {{0, 1, 'A', 0}, {240, 1, 'B', 0}}},
        DecodeCase{"NewRowFromTheStartOfTheRow",
                   {'A', 'B', 'C', 24, 'D'},
                   {{0, 1, 'A', 0}, {1, 1, 'B', 0}, {2, 1, 'C', 0}, {80, 1, 'D', 0}}},
        DecodeCase{"ForegroundKeepsBackgroundAndBlink", {16 + 3, 27, 12, 'A'}, {{0, 1, 'A', 0xBC}}},
        DecodeCase{"BackgroundKeepsForegroundAndBlink", {27, 9, 16 + 5, 'A'}, {{0, 1, 'A', 0xD9}}},
        DecodeCase{
            "BlinkTwiceRestoresTheAttribute", {14, 16 + 2, 27, 27, 'A'}, {{0, 1, 'A', 0x2E}}},
        DecodeCase{"AttributeCarriesAcrossRows",
                   {14, 'A', 24, 'B'},
                   {{0, 1, 'A', 0x0E}, {80, 1, 'B', 0x0E}}},
        DecodeCase{"Codes28To31AreIgnored", {28, 29, 'A', 30, 31}, {{0, 1, 'A', 0}}},
        DecodeCase{"StreamCutAfterSpacesCode", {'A', 25}, {{0, 1, 'A', 0}}},
        DecodeCase{"StreamCutAfterRepeatCount", {'A', 26, 5}, {{0, 1, 'A', 0}}},
        DecodeCase{"EmptyStreamWritesNothing", {}, {}}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(Uncrunch, NeverWritesPastThePage) {
    // Row 25 is reached by 24 new-row codes; the run then covers 256 cells,
    // 80 of them on the page. The two bytes after the page stay as they were.
    std::vector<uint8_t> stream(24 + 3, 24);
    // The vector was filled with 24s; the first 24 stay as new-row codes and the last three
    // entries become the run.
    stream[24] = 26;
    stream[25] = 255;
    stream[26] = 'Z';
    // Two bytes longer than a page, so that an overrun lands in memory the test owns and can
    // inspect.
    std::array<uint8_t, 4002> buffer;
    buffer.fill(kUntouched);
    // The span ends at byte 4000, and that length is the limit the decoder has to keep to: 176 of
    // the run's 256 cells have no place on the page.
    reader::uncrunch(stream, std::span<uint8_t>(buffer.data(), 4000));
    for (int col = 1; col <= 80; ++col) {
        EXPECT_EQ(buffer[at(col, 25)], 'Z');
    }
    // The last cell of row 24 shows that the new-row codes moved down without filling the rows
    // they passed.
    EXPECT_EQ(buffer[at(80, 24)], kUntouched);
    EXPECT_EQ(buffer[4000], kUntouched);
    EXPECT_EQ(buffer[4001], kUntouched);
}

// ---------------------------------------------------------------------------
// Encoder

struct LengthCase {
    const char* name;
    std::vector<std::array<int, 4>> cells;  // col, row, ch, attr
    // The exact size in bytes, not an upper bound: a longer stream fails even if it decodes
    // correctly.
    size_t shortest;
};

class EncoderShortest : public testing::TestWithParam<LengthCase> {};

// Length alone would pass a stream that draws the wrong page, so the result is also decoded and
// compared with the input.
TEST_P(EncoderShortest, FindsTheShortestStream) {
    Page page = zero_page();
    for (auto [col, row, ch, attr] : GetParam().cells) {
        put(page, col, row, static_cast<uint8_t>(ch), static_cast<uint8_t>(attr));
    }
    const std::vector<uint8_t> stream = crunch::crunch_page(page);
    EXPECT_EQ(stream.size(), GetParam().shortest);
    EXPECT_EQ(decode(stream), page);
    EXPECT_TRUE(uses_only_plain_codes(stream));
}

// Cells to the right of col on one row; col + count - 1 must not pass 80, since put() would carry
// on into the next row.
std::vector<std::array<int, 4>> run(int col, int row, int count, int ch, int attr) {
    std::vector<std::array<int, 4>> cells;
    for (int i = 0; i < count; ++i) cells.push_back({col + i, row, ch, attr});
    return cells;
}

// The cells of b come after those of a, so where both name the same cell b's value is the one left
// on the page.
std::vector<std::array<int, 4>> join(std::vector<std::array<int, 4>> a,
                                     const std::vector<std::array<int, 4>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The lengths can be worked by hand. UnwrittenCellsInsideARow is 26, 77, 0 for the 78 cells, then
// colour 7 and 'A': 5 bytes. SpacesOnColour is 17, 25, 9: 3 bytes. OnlyTheChangedFieldIsCoded is
// 15, a 3-byte run, 27 and another 3-byte run: 8 bytes. ControlCharactersNeedRunCodes is two
// colour codes and two 3-byte runs of one cell, because a literal 0x18 or 0x19 would be read as a
// code.
INSTANTIATE_TEST_SUITE_P(
    CrunchPage, EncoderShortest,
    testing::Values(
        LengthCase{"UnwrittenPageIsEmpty", {}, 0},
        // Colour code, character.
        LengthCase{"OneCell", {{1, 1, 'A', 0x07}}, 2},
        // Two new rows, then the character in the starting attribute.
        LengthCase{"RowsBeforeTheFirstWrittenOne", {{1, 3, 'A', 0x00}}, 3},
        // Cells 1-78 of the row are not written: a run of character 0.
        LengthCase{"UnwrittenCellsInsideARow", {{79, 1, 'A', 0x07}}, 5},
        LengthCase{"SpacesOnColour", run(1, 1, 10, ' ', 0x10), 3},
        // 15 run, blink, run: one code per attribute field that changes.
        LengthCase{"OnlyTheChangedFieldIsCoded",
                   join(run(1, 1, 4, 'A', 0x0F), run(5, 1, 4, 'B', 0x8F)), 8},
        LengthCase{"ControlCharactersNeedRunCodes", {{1, 1, 0x18, 0x1F}, {2, 1, 0x19, 0x1F}}, 8},
        LengthCase{"ShortRunsStayLiteral", run(1, 1, 3, 'x', 0x00), 3},
        LengthCase{"TrailingUnwrittenRowsCostNothing", join(run(1, 1, 80, 0xDB, 0x00), {}), 3}),
    [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

TEST(CrunchPage, PadsToTheTargetWithEquivalentCodes) {
    Page page = zero_page();
    // Six spaces, then six 'Q's, on row 2. The shortest stream is 24, 14, 17, 25, 5, 26, 5, 'Q',
    // which is 8 bytes; spelling the 'Q's out instead of running them is one way to make it 3
    // bytes longer.
    for (int col = 1; col <= 12; ++col) put(page, col, 2, col < 7 ? ' ' : 'Q', 0x1E);
    const size_t best = crunch::shortest_length(page);
    // Every length in this range must be reachable for this page, since a target that cannot be
    // made throws and fails the test.
    for (size_t target = best; target <= best + 14; ++target) {
        const std::vector<uint8_t> stream = crunch::crunch_page(page, target);
        EXPECT_EQ(stream.size(), target);
        EXPECT_EQ(decode(stream), page) << "target " << target;
        EXPECT_TRUE(uses_only_plain_codes(stream)) << "target " << target;
    }
}

// The cell needs a colour code and a character, 2 bytes, so a target of 1 must be refused rather
// than met with a cut stream.
TEST(CrunchPage, TargetShorterThanTheBestIsAnError) {
    Page page = zero_page();
    put(page, 1, 1, 'A', 0x07);
    EXPECT_THROW(crunch::crunch_page(page, 1), crunch::CrunchError);
}

TEST(CrunchPage, UnreachableTargetIsAnError) {
    // One 'A' in attribute 0 is either the character (1 byte) or a run code
    // (3 bytes); 2 bytes and anything past 3 cannot be made.
    Page page = zero_page();
    put(page, 1, 1, 'A', 0x00);
    EXPECT_EQ(crunch::crunch_page(page, 3).size(), 3u);
    EXPECT_THROW(crunch::crunch_page(page, 2), crunch::CrunchError);
    EXPECT_THROW(crunch::crunch_page(page, 4), crunch::CrunchError);
}

// Pages with runs, unwritten rows and cells, control characters and blink.
Page random_page(std::mt19937& rng) {
    // The space is listed twice to make it likelier. 0, 0x18, 27 and 31 have the values of codes,
    // so the encoder cannot write them as literals.
    static constexpr uint8_t kChars[] = {' ', ' ', 'A', 'b', 0xDB, 0xB0, 0xDC, 0, 0x18, 27, 31};
    static constexpr uint8_t kAttrs[] = {0x00, 0x07, 0x0F, 0x1F, 0x8C, 0x70, 0x08};
    // Gives 0 to n - 1; n must be above zero because it is the divisor.
    auto pick = [&](int n) { return static_cast<int>(rng() % n); };
    Page page = zero_page();
    for (int row = 1; row <= 25; ++row) {
        // About a third of the rows stay empty, which exercises runs of new-row codes.
        if (pick(3) == 0) continue;
        // The last column this row may fill, 1 to 80; what lies beyond it stays unwritten.
        const int extent = 1 + pick(80);
        int col = 1;
        while (col <= extent) {
            // One time in four the run may be up to 40 cells long, otherwise up to 4, so that both
            // literals and run codes turn out cheapest somewhere.
            const int length = 1 + pick(pick(4) == 0 ? 40 : 4);
            // Unwritten stretches are put in as character 0 with attribute 0, leaving gaps inside
            // a row and not just after its end.
            const bool unwritten = pick(8) == 0;
            const uint8_t ch = unwritten ? 0 : kChars[pick(std::size(kChars))];
            const uint8_t attr = unwritten ? 0 : kAttrs[pick(std::size(kAttrs))];
            // The second condition cuts a run at the row's extent, so col never goes past 81 and
            // nothing spills into the next row.
            for (int k = 0; k < length && col <= extent; ++k) put(page, col++, row, ch, attr);
        }
    }
    return page;
}

TEST(CrunchPage, RandomPagesRoundTrip) {
    // A fixed seed gives the same pages on every run, so the page number in a failure message can
    // be used to find the page again.
    std::mt19937 rng(20240611);
    for (int i = 0; i < 300; ++i) {
        const Page page = random_page(rng);
        SCOPED_TRACE("page " + std::to_string(i));
        const std::vector<uint8_t> best = crunch::crunch_page(page);
        ASSERT_EQ(decode(best), page);
        ASSERT_TRUE(uses_only_plain_codes(best));
        EXPECT_EQ(best.size(), crunch::shortest_length(page));

        const size_t longest = crunch::longest_length(page);
        // A random length 0 to 49 above the best, the longest, and the one just above the best,
        // where a gap in the reachable lengths is likely to show.
        for (size_t target : {best.size() + rng() % 50, longest, best.size() + 1}) {
            if (target > longest) continue;
            std::vector<uint8_t> padded;
            try {
                padded = crunch::crunch_page(page, target);
            } catch (const crunch::CrunchError&) {
                continue;  // not every length in the range can be made
            }
            ASSERT_EQ(padded.size(), target);
            ASSERT_EQ(decode(padded), page);
            ASSERT_TRUE(uses_only_plain_codes(padded));
        }
        // Repeated outside the try block: in the loop above, an error for the longest length would
        // be passed over as a length that cannot be made.
        EXPECT_EQ(crunch::crunch_page(page, longest).size(), longest);
        // An empty page encodes to 0 bytes, and taking 1 from an unsigned 0 would wrap to a huge
        // target.
        if (!best.empty()) {
            EXPECT_THROW(crunch::crunch_page(page, best.size() - 1), crunch::CrunchError);
        }
        EXPECT_THROW(crunch::crunch_page(page, longest + 1), crunch::CrunchError);
    }
}

TEST(PageFiles, WrongSizeIsAnErrorNamingTheFile) {
    const auto path = std::filesystem::temp_directory_path() / "crunch_test_short.bin";
    // One byte short of the 4000 a page takes.
    const std::vector<uint8_t> short_page(3999, 0);
    crunch::write_file_atomically(path, short_page);
    try {
        crunch::read_page_file(path);
        FAIL() << "a 3999-byte page was accepted";
    } catch (const crunch::CrunchError& e) {
        // The message has to carry both the path and the size found, so that a bad page can be
        // traced from the error alone.
        EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("3999"), std::string::npos) << e.what();
    }
    std::filesystem::remove(path);
}

TEST(PageFiles, FailedWriteLeavesNoFile) {
    const auto path = std::filesystem::temp_directory_path() / "no_such_dir_crunch" / "x.cpp";
    const std::vector<uint8_t> bytes(10, 1);
    EXPECT_THROW(crunch::write_file_atomically(path, bytes), crunch::CrunchError);
    // Checking the folder covers the file as well, and shows that the write did not create the
    // missing folder on its way to failing.
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

// ---------------------------------------------------------------------------
// The stored screens

struct StoredScreen {
    const char* name;
    const char* source;  // page source in the issue folder
    const uint8_t* image;
    // Points at the reader's own length, while stored_length repeats the expected number here, so
    // a change to either one shows.
    const uint16_t* length;
    uint16_t stored_length;
};

Page source_page(const char* file) {
    return crunch::read_page_file(std::filesystem::path(QUAGMZ_SOURCE_DIR) / "issue" / file);
}

class StoredScreens : public testing::TestWithParam<StoredScreen> {};

// The image is decoded onto zeros, so cells it skips must be character 0 and attribute 0 in the
// source page too.
TEST_P(StoredScreens, ImageDecodesToItsSource) {
    const StoredScreen& s = GetParam();
    // An assertion, because the span below is built from this length.
    ASSERT_EQ(*s.length, s.stored_length);
    const std::span<const uint8_t> image(s.image, *s.length);
    EXPECT_EQ(decode(image), source_page(s.source));
    EXPECT_TRUE(free_of_codes(image, 27, 31));  // no blink either
}

// An edited source must still encode to exactly the stored length: its shortest form may not
// exceed it, and crunch_page throws if padding cannot hit it.
TEST_P(StoredScreens, SourceFitsItsLengthAndRoundTrips) {
    const StoredScreen& s = GetParam();
    const Page page = source_page(s.source);
    EXPECT_LE(crunch::shortest_length(page), s.stored_length);
    EXPECT_EQ(decode(crunch::crunch_page(page)), page);
    const std::vector<uint8_t> padded = crunch::crunch_page(page, s.stored_length);
    EXPECT_EQ(padded.size(), s.stored_length);
    EXPECT_EQ(decode(padded), page);
}

// Some section labels run through column 80, so the picture has to leave that column to them.
TEST_P(StoredScreens, NeverReachesColumn80) {
    const Page page = source_page(GetParam().source);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_FALSE(crunch::cell_written(page, 80, row)) << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reader, StoredScreens,
    testing::Values(StoredScreen{"Menu", "menu_screen.bin", reader::MenuScreenImage,
                                 &reader::MenuScreenImageLength, 1241},
                    StoredScreen{"Frame", "viewer_frame.bin", reader::ViewerFrameImage,
                                 &reader::ViewerFrameImageLength, 273}),
    [](const testing::TestParamInfo<StoredScreen>& info) { return std::string(info.param.name); });

TEST(MenuScreen, LeavesTheMenuAreasEmpty) {
    const Page page = source_page("menu_screen.bin");
    const int main_rows[] = {5, 6, 7, 8, 9};
    // The first free column on each main row. The cell just left of it must be written, so the
    // table pins the edge of the picture from both sides.
    const int main_empty_from[] = {53, 56, 58, 60, 62};
    // The same for rows 15 to 21, where the free area widens to the left as the section labels
    // step down.
    const int section_empty_from[] = {67, 66, 64, 62, 60, 58, 56};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(row_untouched_from(page, main_rows[i], main_empty_from[i]));
        EXPECT_TRUE(crunch::cell_written(page, main_empty_from[i] - 1, main_rows[i]));
    }
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(row_untouched_from(page, 15 + i, section_empty_from[i]));
        EXPECT_TRUE(crunch::cell_written(page, section_empty_from[i] - 1, 15 + i));
    }
    // Every label of the menu tree lands on cells the picture leaves alone.
    auto label_clear = [&](const reader::MenuRow& r) {
        // Column + Width is the first column after the label: 23 cells from column 57 cover 57 to
        // 79.
        for (int col = r.Column; col < r.Column + r.Width; ++col) {
            if (crunch::cell_written(page, col, r.Row)) return false;
        }
        return true;
    };
    for (const reader::MenuRow& r : reader::MainMenu) EXPECT_TRUE(label_clear(r)) << r.Label;
    for (const reader::Section& s : reader::Sections) {
        for (int i = 0; i < s.Count; ++i) EXPECT_TRUE(label_clear(s.Rows[i])) << s.Rows[i].Label;
    }
    EXPECT_TRUE(row_untouched_from(page, 25, 1));
}

TEST(MenuScreen, CarriesTheNameCreditAndKeyHelp) {
    const Page page = source_page("menu_screen.bin");
    for (int row : {2, 3}) {
        EXPECT_TRUE(crunch::cell_written(page, 47, row));
        EXPECT_TRUE(crunch::cell_written(page, 79, row));
    }
    const std::string credit = text_at(page, 58, 23, 22);
    EXPECT_NE(credit.find("Pale Scrivener"), std::string::npos) << credit;
    EXPECT_NE(credit.find("TuRF"), std::string::npos) << credit;
    // The mask keeps the foreground colour and drops background and blink.
    for (int col = 58; col <= 79; ++col) EXPECT_EQ(attr_at(page, col, 23) & 0x0F, 8) << col;

    const std::string bar = text_at(page, 51, 24, 29);
    // Here the whole attribute must match, bright white on blue with no blink.
    for (int col = 51; col <= 79; ++col) EXPECT_EQ(attr_at(page, col, 24), 0x1F) << col;
    EXPECT_NE(bar.find("[ESC] Quit"), std::string::npos) << bar;
    EXPECT_NE(bar.find('\xFE'), std::string::npos);
    // The up and down arrows of the PC character set. Their values are also stream codes, so in
    // the stored image they have to be coded as runs.
    EXPECT_NE(bar.find("\x18\x19"), std::string::npos);
    EXPECT_NE(bar.find("Menu"), std::string::npos);
}

TEST(ViewerFrame, LeavesThePagerWindowAsItWas) {
    Page before;
    before.fill(kUntouched);
    // Decoded over the fill byte rather than zeros: on a zero page, a cell written as 0 would look
    // the same as one left alone.
    const Page after = decode(
        std::span<const uint8_t>(reader::ViewerFrameImage, reader::ViewerFrameImageLength), before);
    for (int row = 5; row <= 24; ++row) {
        for (int col = 1; col <= 80; ++col) {
            ASSERT_EQ(ch_at(after, col, row), kUntouched) << col << "," << row;
            ASSERT_EQ(attr_at(after, col, row), kUntouched) << col << "," << row;
        }
    }
    EXPECT_EQ(ch_at(after, 80, 1), kUntouched);
    EXPECT_EQ(ch_at(after, 80, 25), kUntouched);
}

TEST(ViewerFrame, HasTheLabelsFieldsTagAndStatusBar) {
    const Page page = source_page("viewer_frame.bin");
    EXPECT_EQ(text_at(page, 15, 2, 5), "Title");
    EXPECT_EQ(text_at(page, 15, 3, 6), "Author");
    EXPECT_EQ(ch_at(page, 21, 2), 0xFE);
    EXPECT_EQ(ch_at(page, 21, 3), 0xFE);
    for (int row : {2, 3}) {
        std::vector<uint8_t> colours;
        // Both labels start in column 15; "Title" ends in column 19 and "Author" in column 20.
        for (int col = 15; col <= (row == 2 ? 19 : 20); ++col) {
            colours.push_back(attr_at(page, col, row) & 0x0F);
        }
        // std::unique drops adjacent repeats only, so the colours must be sorted first for the
        // count of distinct ones to be right.
        std::sort(colours.begin(), colours.end());
        EXPECT_GE(std::unique(colours.begin(), colours.end()) - colours.begin(), 2) << row;
        // The 37 cells of each field are real spaces with an attribute, not skipped cells.
        for (int col = 22; col <= 58; ++col) {
            EXPECT_EQ(ch_at(page, col, row), ' ') << col << "," << row;
            EXPECT_EQ(attr_at(page, col, row), 0x08) << col << "," << row;
        }
    }
    // The tag reads downwards in column 64, rows 1 to 4. Starting from an empty string makes each
    // + append a character; adding the chars alone would sum them as integers.
    EXPECT_EQ(std::string() + char(ch_at(page, 64, 1)) + char(ch_at(page, 64, 2)) +
                  char(ch_at(page, 64, 3)) + char(ch_at(page, 64, 4)),
              "TuRF");
    for (int row = 1; row <= 4; ++row) EXPECT_EQ(attr_at(page, 64, row) & 0x0F, 8) << row;

    for (int col = 1; col <= 79; ++col) EXPECT_EQ(attr_at(page, col, 25), 0x1F) << col;
    // The text is 42 characters, columns 37 to 78. A hex escape takes every hex digit after it, so
    // each one here is followed by a space or another escape.
    EXPECT_EQ(text_at(page, 37, 25, 42),
              "\xB3 [ESC] \xFE QUIT \xB3 \x18\x19 PgUp PgDn \xFE Navigate \xB3");
}

}  // namespace
