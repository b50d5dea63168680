// The WAVE and PNG writers, against files in a temporary folder: the bytes of
// the WAVE header, PNG pixels surviving a round trip, failures that leave no
// file behind, and pipes written in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "media/png.h"
#include "media/wav.h"
#include "tests/fixtures/reader_fixture.h"

namespace {

using testing_support::InTempDir;

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
}

std::string tag(const std::vector<uint8_t>& b, size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

std::vector<std::string> folder_listing(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WavWriter, HeaderAndSamples) {
    InTempDir dir;
    struct Case {
        std::vector<int16_t> samples;
        uint32_t rate;
    };
    const Case cases[] = {
        {{0, 1, -1, 32767, -32768, 0x1234}, 48000},
        {{-2}, 44100},
        {{}, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        std::string error;
        ASSERT_TRUE(media::write_wav("out.wav", c.samples, c.rate, error)) << error;
        const std::vector<uint8_t> b = read_bytes("out.wav");
        const uint32_t data_bytes = static_cast<uint32_t>(c.samples.size() * 2);
        ASSERT_EQ(b.size(), 44 + data_bytes);
        EXPECT_EQ(tag(b, 0), "RIFF");
        EXPECT_EQ(le(b, 4, 4), 36 + data_bytes);
        EXPECT_EQ(tag(b, 8), "WAVE");
        EXPECT_EQ(tag(b, 12), "fmt ");
        EXPECT_EQ(le(b, 16, 4), 16u);         // format chunk size
        EXPECT_EQ(le(b, 20, 2), 1u);          // PCM
        EXPECT_EQ(le(b, 22, 2), 1u);          // mono
        EXPECT_EQ(le(b, 24, 4), c.rate);      // samples per second
        EXPECT_EQ(le(b, 28, 4), c.rate * 2);  // bytes per second
        EXPECT_EQ(le(b, 32, 2), 2u);          // block align
        EXPECT_EQ(le(b, 34, 2), 16u);         // bits per sample
        EXPECT_EQ(tag(b, 36), "data");
        EXPECT_EQ(le(b, 40, 4), data_bytes);
        for (size_t i = 0; i < c.samples.size(); ++i) {
            EXPECT_EQ(static_cast<int16_t>(le(b, 44 + 2 * i, 2)), c.samples[i]) << i;
        }
        EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{"out.wav"});
    }
}

// An odd-sized test image (rows not aligned) with every channel varying and
// exactly colours distinct colours, spread over the picture.
media::RgbImage pattern(int width, int height, int colours) {
    media::RgbImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        const int c = static_cast<int>(int64_t{i} * 7919 % colours);
        image.rgb.push_back(static_cast<uint8_t>(c * 37));
        image.rgb.push_back(static_cast<uint8_t>(c >> 3 ^ 0x5A));
        image.rgb.push_back(static_cast<uint8_t>(c >> 8));
    }
    return image;
}

// Up to 256 colours go out as a palette image of the smallest bit depth, more
// as RGB; every way, the pixels come back as they went.
TEST(PngWriter, RoundTripKeepsPixels) {
    InTempDir dir;
    struct Case {
        int width, height, colours;
        int bit_depth, colour_type;  // as the file's header has them: 3 palette, 2 RGB
    };
    const Case cases[] = {
        {1, 1, 1, 1, 3},    {7, 5, 2, 1, 3},       {9, 3, 3, 2, 3},       {33, 16, 16, 4, 3},
        {33, 16, 17, 8, 3}, {720, 400, 256, 8, 3}, {720, 400, 257, 8, 2}, {720, 400, 60000, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " +
                     std::to_string(c.colours) + " colours");
        const media::RgbImage image = pattern(c.width, c.height, c.colours);
        std::string error;
        ASSERT_TRUE(media::write_png("shot.png", image, error)) << error;
        const std::vector<uint8_t> bytes = read_bytes("shot.png");
        ASSERT_GT(bytes.size(), 26u);
        EXPECT_EQ(tag(bytes, 12), "IHDR");
        EXPECT_EQ(bytes[24], c.bit_depth);
        EXPECT_EQ(bytes[25], c.colour_type);

        media::RgbImage back;
        ASSERT_TRUE(media::read_png("shot.png", back, error)) << error;
        EXPECT_EQ(back.width, c.width);
        EXPECT_EQ(back.height, c.height);
        EXPECT_TRUE(back.rgb == image.rgb);
        EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{"shot.png"});
    }
}

// An editor's picture of few colours is stored at 1, 2 or 4 bits a pixel: its
// colour numbers and palette still come back exactly.
TEST(PngReader, PaletteImagesOfEveryBitDepthGiveTheirOwnNumbers) {
    InTempDir dir;
    for (const int colours : {2, 4, 16, 256}) {
        SCOPED_TRACE(std::to_string(colours) + " colours");
        std::vector<std::array<uint8_t, 3>> palette;
        for (int i = 0; i < colours; ++i)
            palette.push_back({uint8_t(i * 4), uint8_t(255 - i), uint8_t(i * 7)});
        std::vector<uint8_t> pixels(37 * 5);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 11) % colours);
        std::string error;
        ASSERT_TRUE(media::write_indexed_png("pal.png", 37, 5, pixels, palette, error)) << error;
        media::IndexedImage back;
        ASSERT_TRUE(media::read_indexed_png("pal.png", back, error)) << error;
        EXPECT_EQ(back.width, 37);
        EXPECT_EQ(back.height, 5);
        EXPECT_TRUE(back.pixels == pixels);
        EXPECT_TRUE(back.palette == palette);
    }
}

// A colour number the palette has no entry for is refused, wherever in the
// picture it stands, and nothing is written.
TEST(PngWriter, AColourNumberOutsideThePaletteWritesNothing) {
    InTempDir dir;
    for (const size_t colours : {16u, 3u, 2u}) {
        for (const size_t at : {0u, 7u, 36u, 184u}) {
            SCOPED_TRACE(std::to_string(colours) + " colours, at " + std::to_string(at));
            std::vector<uint8_t> pixels(37 * 5, 1);
            pixels[at] = static_cast<uint8_t>(colours);
            std::string error;
            EXPECT_FALSE(media::write_indexed_png(
                "bad.png", 37, 5, pixels, std::vector<std::array<uint8_t, 3>>(colours), error));
            EXPECT_NE(error.find("outside the palette"), std::string::npos) << error;
            std::vector<uint8_t> bytes;
            const media::RowSource row = [&](int y, uint8_t* out) {
                std::copy_n(&pixels[static_cast<size_t>(y) * 37], 37, out);
            };
            EXPECT_FALSE(media::encode_indexed_png(
                37, 5, row, std::vector<std::array<uint8_t, 3>>(colours), bytes, error));
            EXPECT_FALSE(std::filesystem::exists("bad.png"));
        }
    }
}

// A palette PNG too large to read is refused from its header, and a chunk
// whose length says more than the file holds before libpng takes the memory.
TEST(PngReader, OversizedPicturesAndChunksAreRefusedCheaply) {
    InTempDir dir;
    std::vector<uint8_t> pixels(40 * 20, 1);
    const std::vector<std::array<uint8_t, 3>> palette = {{0, 0, 0}, {255, 255, 255}};
    std::string error;
    ASSERT_TRUE(media::write_indexed_png("big.png", 40, 20, pixels, palette, error)) << error;
    std::ifstream in("big.png", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    media::IndexedImage image;
    EXPECT_FALSE(media::decode_indexed_png(bytes, "big.png", 799, image, error));
    EXPECT_EQ(error, "cannot read big.png: a picture of 40x20, more than 799 pixels");
    EXPECT_EQ(image.width, 40);
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_TRUE(media::decode_indexed_png(bytes, "big.png", 800, image, error)) << error;

    // A PLTE chunk whose length field says 1.9 GB (found by png_fuzz).
    std::ifstream seed(std::string(QUAGMZ_SOURCE_DIR) + "/fuzz/seeds/png_fuzz/huge_chunk.png",
                       std::ios::binary);
    const std::vector<uint8_t> huge{std::istreambuf_iterator<char>(seed), {}};
    ASSERT_FALSE(huge.empty());
    EXPECT_FALSE(media::decode_indexed_png(huge, "huge.png", 64000, image, error));
    EXPECT_EQ(error.rfind("cannot read huge.png: ", 0), 0u) << error;
}

TEST(PngWriter, ReadsPaletteAndAlphaAsRgb) {
    InTempDir dir;
    // 3x1: red, green, blue; in RGBA the middle one half transparent.
    const uint8_t palette[] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    const uint8_t indices[] = {0, 1, 2};
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255};
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = 3;
    png.height = 1;
    png.format = PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = 3;
    ASSERT_TRUE(png_image_write_to_file(&png, "palette.png", 0, indices, 0, palette));
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = 3;
    png.height = 1;
    png.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&png, "alpha.png", 0, rgba, 0, nullptr));

    struct Case {
        const char* file;
        std::vector<uint8_t> rgb;
    };
    const Case cases[] = {
        {"palette.png", {255, 0, 0, 0, 255, 0, 0, 0, 255}},
        {"alpha.png", {255, 0, 0, 0, 0, 0, 0, 0, 255}},  // the transparent pixel is black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        media::RgbImage image;
        std::string error;
        ASSERT_TRUE(media::read_png(c.file, image, error)) << error;
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.height, 1);
        EXPECT_EQ(image.rgb, c.rgb);
    }
}

TEST(PngWriter, ReplacesAnExistingFile) {
    InTempDir dir;
    std::ofstream("shot.png") << "old contents";
    std::string error;
    ASSERT_TRUE(media::write_png("shot.png", pattern(4, 3, 12), error)) << error;
    media::RgbImage back;
    ASSERT_TRUE(media::read_png("shot.png", back, error)) << error;
    EXPECT_EQ(back.rgb, pattern(4, 3, 12).rgb);
}

// Writes that cannot succeed fail with a message naming the file and leave
// nothing behind: a missing folder, a path that is a folder (the rename fails
// after the data was written), and an image whose pixels do not fit its size.
TEST(MediaWriters, FailuresLeaveNoFile) {
    InTempDir dir;
    std::filesystem::create_directory("taken");
    const media::RgbImage bad_size{4, 4, std::vector<uint8_t>(10)};
    struct Case {
        const char* what;
        std::string path;
        bool png;
        const media::RgbImage* image;
    };
    const media::RgbImage good = pattern(4, 3, 12);
    const Case cases[] = {
        {"wav into a missing folder", "missing/out.wav", false, nullptr},
        {"png into a missing folder", "missing/out.png", true, &good},
        {"wav over a folder", "taken", false, nullptr},
        {"png over a folder", "taken", true, &good},
        {"png of the wrong size", "bad.png", true, &bad_size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const bool ok = c.png ? media::write_png(c.path, *c.image, error)
                              : media::write_wav(c.path, {1, 2, 3}, 48000, error);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{"taken"});
        EXPECT_TRUE(std::filesystem::is_empty("taken"));
    }
}

// A FIFO is written in place with the bytes a regular file would get: a
// rename would replace the node with a plain file and the reader would wait.
TEST(MediaWriters, APipeIsWrittenInPlace) {
    InTempDir dir;
    const media::RgbImage image = pattern(4, 3, 12);
    struct Case {
        const char* what;
        std::function<bool(const std::string&, std::string&)> write;
    };
    const Case cases[] = {
        {"png", [&](const std::string& path,
                    std::string& error) { return media::write_png(path, image, error); }},
        {"palette png",
         [](const std::string& path, std::string& error) {
             return media::write_indexed_png(path, 2, 1, {0, 1}, {{0, 0, 0}, {255, 255, 255}},
                                             error);
         }},
        {"wav",
         [](const std::string& path, std::string& error) {
             return media::write_wav(path, {1, 2, 3}, 48000, error);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        ASSERT_TRUE(c.write("file", error)) << error;
        ASSERT_EQ(::mkfifo("pipe", 0600), 0);
        // The reading end is open first (without blocking), so the write never waits.
        const int fd = ::open("pipe", O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(c.write("pipe", error)) << error;
        std::vector<uint8_t> received;
        uint8_t buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            received.insert(received.end(), buf, buf + n);
        ::close(fd);
        EXPECT_EQ(received, read_bytes("file"));
        EXPECT_TRUE(std::filesystem::is_fifo("pipe"));
        EXPECT_EQ(folder_listing(dir.path()), (std::vector<std::string>{"file", "pipe"}));
        std::filesystem::remove("pipe");
    }
}

TEST(PngReader, FailuresNameTheFile) {
    InTempDir dir;
    std::ofstream("not.png") << "this is not a PNG file";
    for (const std::string path : {"absent.png", "not.png"}) {
        SCOPED_TRACE(path);
        media::RgbImage image;
        std::string error;
        EXPECT_FALSE(media::read_png(path, image, error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

}  // namespace
