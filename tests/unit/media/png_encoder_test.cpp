// The palette PNG's own deflate encoder: every picture and every byte stream
// must come back exactly through libpng and zlib, whatever its size, bit
// depth or repeats; the Huffman codes must be complete and within deflate's
// length limits.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/deflate.h"
#include "media/png.h"
#include "pc/raster.h"
#include "tools/magtool/article.h"

namespace {

using Palette = std::vector<std::array<uint8_t, 3>>;

Palette grey_palette(int colours) {
    Palette p;
    for (int i = 0; i < colours; ++i) p.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
    return p;
}

// Encodes the picture, decodes it with libpng, and checks every pixel.
void expect_round_trip(int width, int height, const std::vector<uint8_t>& pixels, int colours,
                       int repeat_rows = 0, size_t band_bytes = media::kPngBandBytes) {
    const Palette palette = grey_palette(colours);
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(media::encode_indexed_png(width, height, pixels, palette, png, error, repeat_rows,
                                          band_bytes))
        << error;
    media::IndexedImage back;
    ASSERT_TRUE(media::decode_indexed_png(png, "picture.png", size_t{1} << 26, back, error))
        << error;
    EXPECT_EQ(back.width, width);
    EXPECT_EQ(back.height, height);
    EXPECT_TRUE(back.palette == palette);
    ASSERT_EQ(back.pixels.size(), pixels.size());
    const auto diff = std::mismatch(pixels.begin(), pixels.end(), back.pixels.begin());
    EXPECT_TRUE(diff.first == pixels.end())
        << "first wrong pixel at " << (diff.first - pixels.begin());
}

std::vector<uint8_t> inflate(const std::vector<uint8_t>& stream, size_t expected) {
    std::vector<uint8_t> out(expected + 1);
    uLongf size = out.size();
    const int status = uncompress(out.data(), &size, stream.data(), stream.size());
    EXPECT_EQ(status, Z_OK) << "zlib: " << status;
    out.resize(status == Z_OK ? size : 0);
    return out;
}

// Writes data through the encoder in pieces of the given sizes (cycled).
std::vector<uint8_t> deflate_in_pieces(const std::vector<uint8_t>& data,
                                       const std::vector<size_t>& pieces,
                                       const std::vector<uint32_t>& repeats = {}) {
    std::vector<uint8_t> out;
    media::ZlibEncoder z(out, repeats);
    size_t at = 0;
    for (size_t k = 0; at < data.size(); ++k) {
        const size_t n = std::min(pieces[k % pieces.size()], data.size() - at);
        z.write(data.data() + at, n);
        at += n;
    }
    z.finish();
    return out;
}

// Pictures of every shape the writer meets and the ones that strain its
// limits: 1 to 8 bits a pixel, odd widths, a single pixel, noise (stored
// blocks), runs longer than a match, rows farther apart than the window,
// pictures taller than the window and than a block.
TEST(PngEncoder, PicturesOfEveryKindComeBackExactly) {
    std::mt19937 random(12345);
    struct Case {
        const char* name;
        int width, height, colours, repeat_rows;
        std::function<uint8_t(int x, int y)> pixel;
    };
    std::vector<uint8_t> noise(1 << 20);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    const auto noise_at = [&](int x, int y) {
        return noise[(size_t(y) * 7919 + x) % noise.size()];
    };
    const Case cases[] = {
        {"one pixel", 1, 1, 2, 0, [](int, int) { return uint8_t{1}; }},
        {"one pixel of 256 colours", 1, 1, 256, 0, [](int, int) { return uint8_t{200}; }},
        {"one colour", 3, 3, 1, 0, [](int, int) { return uint8_t{0}; }},
        {"2 colours, odd width", 13, 7, 2, 0, [](int x, int y) { return uint8_t((x * y) & 1); }},
        {"4 colours, odd width", 31, 9, 4, 0, [](int x, int y) { return uint8_t((x + y) % 4); }},
        {"3 colours at 2 bits", 17, 5, 3, 0, [](int x, int y) { return uint8_t((x ^ y) % 3); }},
        {"16 colours, odd width", 721, 40, 16, 16,
         [](int x, int y) { return uint8_t((x / 9 + y / 16) % 16); }},
        {"5 colours at 4 bits", 99, 33, 5, 0,
         [](int x, int y) { return uint8_t((x * 3 + y) % 5); }},
        {"256 colours of noise", 257, 300, 256, 0, noise_at},
        {"16 colours of noise", 720, 300, 16, 16,
         [&](int x, int y) { return uint8_t(noise_at(x, y) & 15); }},
        {"2 colours of noise", 1001, 50, 2, 0,
         [&](int x, int y) { return uint8_t(noise_at(x, y) & 1); }},
        {"one long run", 5000, 3, 256, 0, [](int, int) { return uint8_t{7}; }},
        {"rows farther apart than the window", 40000, 4, 256, 0,
         [](int x, int y) { return uint8_t((x / 3 + y) % 256); }},
        {"taller than the window, cells", 720, 2000, 16, 16,
         [](int x, int y) { return uint8_t(((x / 9) * 7 + (y / 16) * 3 + (y % 16 > 12)) % 16); }},
        {"taller than a block, noise in cells", 720, 3000, 16, 16,
         [&](int x, int y) { return uint8_t(y % 16 < 8 ? noise_at(x / 9, y / 16) & 15 : x % 5); }},
        {"doubled cells", 1440, 96, 16, 32,
         [](int x, int y) { return uint8_t(((x / 18) ^ (y / 32) ^ (y / 2 % 3)) % 16); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> pixels(size_t(c.width) * c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) pixels[size_t(y) * c.width + x] = c.pixel(x, y);
        // In one band, and in as many bands as there may be (down to a row
        // each), whose matches reach back across the cuts.
        for (const size_t band_bytes : {size_t{SIZE_MAX}, size_t{1}}) {
            SCOPED_TRACE("bands of " + std::to_string(band_bytes) + " bytes");
            expect_round_trip(c.width, c.height, pixels, c.colours, c.repeat_rows, band_bytes);
        }
    }
}

// A picture in bands fails as a whole: a colour number outside the palette
// in its last band is the one-line error, and a row source that throws in
// one of its bands throws to the caller, not on a thread of its own.
TEST(PngEncoder, AFaultInOneBandFailsThePicture) {
    const int width = 720, height = 640;
    std::vector<uint8_t> pixels(size_t(width) * height, 3);
    pixels.back() = 16;
    std::vector<uint8_t> png;
    std::string error;
    EXPECT_FALSE(
        media::encode_indexed_png(width, height, pixels, grey_palette(16), png, error, 16, 4096));
    EXPECT_EQ(error, "a colour number outside the palette");
    const media::RowSourceMaker throwing = [] {
        return [](int y, uint8_t* out) {
            if (y == 500) throw std::runtime_error("row 500 cannot be drawn");
            std::fill_n(out, width, 1);
        };
    };
    EXPECT_THROW(
        media::encode_indexed_png(width, height, throwing, grey_palette(16), png, error, 16, 4096),
        std::runtime_error);
}

// The issue's ANSI pieces as magtool draws them, at both sizes the site
// ships; and none is larger than zlib's best effort on the same rows would be
// by more than a tenth (a measure of the encoder, not a speed check).
TEST(PngEncoder, TheIssuesPiecesComeBackExactlyAndSmall) {
    const std::filesystem::path folder =
        std::filesystem::path(QUAGMZ_SOURCE_DIR) / "issue/articles";
    int pieces = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".ANS") continue;
        ++pieces;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const magtool::Captured c = magtool::capture(bytes);
        const pc::IndexedFrame frame = magtool::picture(c);
        expect_round_trip(frame.width, frame.height, frame.pixels, 16, 16);
        const auto standard = pc::standard_text_colours();
        for (const int scale : {1, 2}) {
            const std::vector<uint8_t> png = magtool::picture_png(c, false, scale, "piece.png");
            media::IndexedImage back;
            std::string error;
            ASSERT_TRUE(media::decode_indexed_png(png, "piece.png", size_t{1} << 26, back, error))
                << error;
            ASSERT_EQ(back.width, frame.width * scale);
            // The same colours, from a palette of only those the pixels show.
            std::array<bool, 256> shown{};
            bool same = true;
            for (int y = 0; y < back.height && same; ++y)
                for (int x = 0; x < back.width && same; ++x) {
                    const uint8_t p = back.pixels[size_t(y) * back.width + x];
                    shown[p] = true;
                    same = p < back.palette.size() &&
                           back.palette[p] ==
                               standard[frame.pixels[size_t(y / scale) * frame.width + x / scale]];
                }
            EXPECT_TRUE(same) << "at scale " << scale;
            EXPECT_EQ(std::count(shown.begin(), shown.end(), true), back.palette.size());
        }
        // zlib at level 9 on the same unfiltered 4-bit rows.
        std::vector<uint8_t> rows;
        for (int y = 0; y < frame.height; ++y) {
            rows.push_back(0);
            for (int x = 0; x < frame.width; x += 2)
                rows.push_back(uint8_t(frame.pixels[size_t(y) * frame.width + x] << 4 |
                                       frame.pixels[size_t(y) * frame.width + x + 1]));
        }
        uLongf best = compressBound(rows.size());
        std::vector<uint8_t> z(best);
        ASSERT_EQ(compress2(z.data(), &best, rows.data(), rows.size(), 9), Z_OK);
        const std::vector<uint8_t> ours = magtool::picture_png(c, false, 1, "piece.png");
        EXPECT_LT(ours.size(), best * 11 / 10 + 200) << "zlib -9: " << best;
    }
    EXPECT_GE(pieces, 7);
}

// Where the parse meets its limits: a single row, runs about deflate's
// longest match, a row longer than a chunk, pictures just under and just
// over the size that is cut into bands, and many rows unlike each other.
// Each comes back exactly, in one band and in many, and its bytes are the
// same on every run whatever thread codes each band; no picture is refused
// but an empty one, with its one line.
TEST(PngEncoder, EdgesOfTheParseComeBackExactlyAndTheSameEveryRun) {
    struct Case {
        const char* name;
        int width, height, colours, repeat_rows;
        std::function<uint8_t(int x, int y)> pixel;
    };
    const Case cases[] = {
        {"one row of cells", 720, 1, 16, 16, [](int x, int) { return uint8_t(x / 9 % 16); }},
        {"runs of 257 to 260 bytes", 4 * 1034, 3, 256, 0,
         [](int x, int y) {
             const int run = x < 257 ? 0 : x < 515 ? 1 : x < 774 ? 2 : x < 1034 ? 3 : 4 + x % 7;
             return uint8_t(run + y);
         }},
        {"a row longer than a chunk", 70000, 2, 16, 0,
         [](int x, int y) { return uint8_t(x % 1000 < 600 ? (x / 5 + y) % 16 : x / 3 % 3); }},
        {"just under the bands", 720, 725, 16, 16,
         [](int x, int y) { return uint8_t((x / 9 * 5 + y / 16 * 3 + (y % 16 > 11)) % 16); }},
        {"just over the bands", 720, 736, 16, 16,
         [](int x, int y) { return uint8_t((x / 9 * 5 + y / 16 * 3 + (y % 16 > 11)) % 16); }},
        {"many rows unlike each other", 333, 3000, 16, 0,
         [](int x, int y) { return uint8_t((x * y + y * y / 7 + x / 13) % 16); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> pixels(size_t(c.width) * c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) pixels[size_t(y) * c.width + x] = c.pixel(x, y);
        for (const size_t band_bytes : {media::kPngBandBytes, size_t{SIZE_MAX}, size_t{1}}) {
            SCOPED_TRACE("bands of " + std::to_string(band_bytes) + " bytes");
            expect_round_trip(c.width, c.height, pixels, c.colours, c.repeat_rows, band_bytes);
            std::vector<uint8_t> first, again;
            std::string error;
            ASSERT_TRUE(media::encode_indexed_png(c.width, c.height, pixels,
                                                  grey_palette(c.colours), first, error,
                                                  c.repeat_rows, band_bytes));
            for (int run = 0; run < 3; ++run) {
                ASSERT_TRUE(media::encode_indexed_png(c.width, c.height, pixels,
                                                      grey_palette(c.colours), again, error,
                                                      c.repeat_rows, band_bytes));
                EXPECT_TRUE(again == first) << "run " << run;
            }
        }
    }
    std::vector<uint8_t> png;
    std::string error;
    EXPECT_FALSE(
        media::encode_indexed_png(0, 0, std::vector<uint8_t>{}, grey_palette(2), png, error));
    EXPECT_EQ(error, "image is not width x height colour numbers with a palette of 1 to 256");
}

// magtool's pictures hold only the colours their pixels show, at the fewest
// bits a pixel: a blank page one colour at one bit, plain text two, three
// colours two bits, and a colour named by an attribute but never shown
// (a space's foreground) is left out.
TEST(PngEncoder, APicturesPaletteHoldsOnlyTheColoursItShows) {
    struct Case {
        const char* name;
        std::string text;
        size_t colours;
        int depth;
    };
    const Case cases[] = {
        {"a blank page", "\x1b[2J\r\n", 1, 1},
        {"plain text", "Hello, world\r\n", 2, 1},
        {"three colours", "plain \x1b[1;33mbright\x1b[0m\r\n", 3, 2},
        {"a foreground on spaces only", "\x1b[31m     \x1b[0mtext\r\n", 2, 1},
        {"five colours", "\x1b[31ma\x1b[32mb\x1b[33mc\x1b[34md\r\n", 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes(c.text.begin(), c.text.end());
        const magtool::Captured captured = magtool::capture(bytes);
        const std::vector<uint8_t> png = magtool::picture_png(captured, false, 1, "piece.png");
        media::IndexedImage back;
        std::string error;
        ASSERT_TRUE(media::decode_indexed_png(png, "piece.png", size_t{1} << 26, back, error))
            << error;
        EXPECT_EQ(back.palette.size(), c.colours);
        EXPECT_EQ(png[24], c.depth);  // IHDR's bit depth
        const pc::IndexedFrame frame = magtool::picture(captured);
        const auto standard = pc::standard_text_colours();
        ASSERT_EQ(back.pixels.size(), frame.pixels.size());
        bool same = true;
        for (size_t i = 0; i < frame.pixels.size() && same; ++i)
            same = back.pixels[i] < back.palette.size() &&
                   back.palette[back.pixels[i]] == standard[frame.pixels[i]];
        EXPECT_TRUE(same);
    }
}

// Byte streams through the encoder alone, written in awkward pieces: empty,
// one byte, runs, text, noise (stored blocks) and more symbols than a block
// holds; zlib's inflate must give back the bytes with a matching checksum.
TEST(ZlibEncoder, StreamsOfEveryKindInflateExactly) {
    std::mt19937 random(99);
    const auto bytes_of = [&](size_t n, const std::function<uint8_t(size_t)>& f) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = f(i);
        return v;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {42}},
        {"three bytes", {1, 1, 1}},
        {"a run past the window and the chunk", bytes_of(300000, [](size_t) { return 9; })},
        {"text",
         bytes_of(200000,
                  [](size_t i) { return "the quick brown fox "[i % 20 + (i / 997) % 3 * 0]; })},
        {"noise", bytes_of(250000, [&](size_t) { return uint8_t(random()); })},
        {"noise of four values", bytes_of(400000, [&](size_t) { return uint8_t(random() & 3); })},
        {"short repeats, many symbols",
         bytes_of(900000, [&](size_t i) { return uint8_t(i % 7 == 0 ? random() & 7 : i % 3); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& pieces :
             {std::vector<size_t>{1 << 20}, std::vector<size_t>{1, 361, 65536, 7}}) {
            const std::vector<uint8_t> stream = deflate_in_pieces(c.data, pieces, {361, 722, 5776});
            EXPECT_TRUE(inflate(stream, c.data.size()) == c.data);
        }
    }
    // Distances no match can use are left out, not used.
    const std::vector<uint8_t> data = bytes_of(100000, [](size_t i) { return uint8_t(i / 40000); });
    EXPECT_TRUE(inflate(deflate_in_pieces(data, {1000}, {0, 40000, 32769, 32768}), data.size()) ==
                data);
}

// Streams whose halves are unlike (noise of two alphabets, text then
// noise, cut where no block of a fixed size would end): the blocks are split
// where the content changes, so each half gets codes of its own, and the
// stream comes out no larger than zlib's best level makes it (zlib ends its
// blocks at a fixed count of symbols).
TEST(ZlibEncoder, BlocksAreSplitWhereTheContentChanges) {
    std::mt19937 random(5);
    struct Case {
        const char* name;
        size_t cut;
        std::function<uint8_t(size_t)> first, second;
    };
    const Case cases[] = {
        {"noise of sixteen values, then of other sixty-four", 23000,
         [&](size_t) { return uint8_t(random() & 15); },
         [&](size_t) { return uint8_t(128 + (random() & 63)); }},
        {"text, then noise of thirty-two values", 41000,
         [](size_t i) { return uint8_t("cells of text, "[i % 15]); },
         [&](size_t) { return uint8_t(200 + (random() & 31)); }},
        {"noise of two values, then of eight others", 30001,
         [&](size_t) { return uint8_t(random() & 1); },
         [&](size_t) { return uint8_t(64 + (random() & 7)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data(2 * c.cut + 17000);
        for (size_t i = 0; i < data.size(); ++i) data[i] = i < c.cut ? c.first(i) : c.second(i);
        const std::vector<uint8_t> ours = deflate_in_pieces(data, {4096});
        EXPECT_TRUE(inflate(ours, data.size()) == data);
        uLongf best = compressBound(data.size());
        std::vector<uint8_t> z(best);
        ASSERT_EQ(compress2(z.data(), &best, data.data(), data.size(), 9), Z_OK);
        EXPECT_LE(ours.size(), best);
    }
}

// A picture parsed in bands is coded as one stream, its blocks running
// across the cuts: in as many bands as there may be, it is within a few
// hundredths of its size in one band.
TEST(PngEncoder, BandsCostTheFileAlmostNothing) {
    const std::filesystem::path folder =
        std::filesystem::path(QUAGMZ_SOURCE_DIR) / "issue/articles";
    int pieces = 0;
    for (const char* name : {"RELEASE.ANS", "STAFF.ANS", "LANDSCAP.ANS"}) {
        if (!std::filesystem::exists(folder / name)) continue;
        ++pieces;
        SCOPED_TRACE(name);
        std::ifstream in(folder / name, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const pc::IndexedFrame frame = magtool::picture(magtool::capture(bytes));
        const Palette palette = grey_palette(16);
        std::vector<uint8_t> whole, banded;
        std::string error;
        ASSERT_TRUE(media::encode_indexed_png(frame.width, frame.height, frame.pixels, palette,
                                              whole, error, 16, SIZE_MAX));
        ASSERT_TRUE(media::encode_indexed_png(frame.width, frame.height, frame.pixels, palette,
                                              banded, error, 16, 1));
        EXPECT_LE(banded.size(), whole.size() * 102 / 100) << "in one band: " << whole.size();
    }
    EXPECT_GE(pieces, 1);
}

// Counts that would make a plain Huffman code deeper than deflate allows
// (a Fibonacci series), and counts of every shape: the lengths stay within
// the limit, make a complete code, and never give a rarer symbol a shorter
// code than a more frequent one.
TEST(ZlibEncoder, HuffmanCodesAreCompleteAndWithinTheLimit) {
    std::mt19937 random(7);
    std::vector<std::vector<uint32_t>> tables;
    std::vector<uint32_t> fibonacci = {1, 1};
    while (fibonacci.size() < 40) fibonacci.push_back(fibonacci.end()[-1] + fibonacci.end()[-2]);
    tables.push_back(fibonacci);
    tables.push_back({5, 1});
    tables.push_back(std::vector<uint32_t>(286, 1));
    for (int k = 0; k < 200; ++k) {
        std::vector<uint32_t> counts(2 + random() % 285);
        for (auto& c : counts) c = random() % 3 == 0 ? 0 : 1u << (random() % 24);
        counts[0] = counts[1] = 1;
        tables.push_back(counts);
    }
    for (const int max_bits : {15, 7}) {
        for (const auto& counts : tables) {
            if (max_bits == 7 && counts.size() > 128) continue;
            std::vector<uint8_t> lengths(counts.size());
            media::huffman_code_lengths(counts, max_bits, lengths);
            uint64_t kraft = 0;
            for (size_t s = 0; s < counts.size(); ++s) {
                ASSERT_LE(lengths[s], max_bits);
                ASSERT_EQ(lengths[s] == 0, counts[s] == 0) << "symbol " << s;
                if (lengths[s]) kraft += uint64_t{1} << (max_bits - lengths[s]);
                for (size_t t = 0; t < counts.size() && lengths[s] > 0; ++t) {
                    if (counts[t] > counts[s]) {
                        ASSERT_LE(lengths[t], lengths[s]);
                    }
                }
            }
            EXPECT_EQ(kraft, uint64_t{1} << max_bits) << "the code is not complete";
        }
    }
}

// A few seconds of random pictures: random sizes, palettes and content made
// of cells, runs and noise, each decoded by libpng to the same pixels.
TEST(PngEncoder, RandomPicturesComeBackExactly) {
    std::mt19937 random(2024);
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 400; ++round) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(3)) break;
        const int width = 1 + int(random() % (random() % 4 == 0 ? 2000 : 200));
        const int height = 1 + int(random() % (random() % 4 == 0 ? 600 : 60));
        const int colours = 1 + int(random() % (random() % 2 ? 16 : 256));
        const int cell_w = 1 + int(random() % 12), cell_h = 1 + int(random() % 20);
        const int noise_percent = int(random() % 101);
        std::vector<uint8_t> cells(64);
        for (auto& c : cells) c = uint8_t(random() % colours);
        std::vector<uint8_t> pixels(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y) * width + x] =
                    int(random() % 100) < noise_percent
                        ? uint8_t(random() % colours)
                        : cells[(x / cell_w * 5 + y / cell_h * 3 + (x % cell_w) * (y % cell_h)) %
                                64];
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(width) + "x" +
                     std::to_string(height) + ", " + std::to_string(colours) + " colours");
        expect_round_trip(width, height, pixels, colours, cell_h);
        if (testing::Test::HasFailure()) break;
    }
}

}  // namespace
