// PNG files of the screen: 8-bit RGB, written fast (screenshots, not archives),
// and read back as RGB for comparing screenshots.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace media {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, top row first
};

// Writes image as an RGB PNG through util::write_file_atomically: a regular
// file appears whole or not at all, a device or FIFO is written in place. On
// failure sets error to one line naming the file.
bool write_png(const std::string& path, const RgbImage& image, std::string& error);

// Writes a palette PNG straight from colour numbers (one byte a pixel, each
// below palette.size(), at most 256 colours), with the same guarantees.
bool write_indexed_png(const std::string& path, int width, int height,
                       const std::vector<uint8_t>& pixels,
                       const std::vector<std::array<uint8_t, 3>>& palette, std::string& error);

// The same palette PNG in memory: colour type 3 at the palette's bit depth
// (1, 2, 4 or 8), every row unfiltered, one zlib stream (media/deflate.h). A
// picture of character cells comes out smaller given repeat_rows, the cells'
// height in rows (up to 32), where each row repeats the row a cell above. A
// picture of at least four times band_bytes (its packed rows), up to 32 MiB,
// is cut into four to eight bands of whole cells, parsed side by side on the
// machine's cores and coded as one stream; the file is the same on any
// machine. On failure sets error to one line.
constexpr size_t kPngBandBytes = 32 * 1024;
bool encode_indexed_png(int width, int height, const std::vector<uint8_t>& pixels,
                        const std::vector<std::array<uint8_t, 3>>& palette,
                        std::vector<uint8_t>& out, std::string& error, int repeat_rows = 0,
                        size_t band_bytes = kPngBandBytes);
// The same with the rows asked for one at a time: row(y, out) writes row y's
// width colour numbers to out. A tall picture is never held whole, so it
// costs no more memory than a few rows.
using RowSource = std::function<void(int y, uint8_t* out)>;
// Asked once a band, on the calling thread, for the band's own source, which
// is then called from one thread with the band's rows top first (a band
// starts with rows above its own, which its matches may reach back into).
using RowSourceMaker = std::function<RowSource()>;
bool encode_indexed_png(int width, int height, const RowSourceMaker& make_rows,
                        const std::vector<std::array<uint8_t, 3>>& palette,
                        std::vector<uint8_t>& out, std::string& error, int repeat_rows = 0,
                        size_t band_bytes = kPngBandBytes);
// One source for all the rows, each asked once, top first, on this thread:
// one band.
bool encode_indexed_png(int width, int height, const RowSource& row,
                        const std::vector<std::array<uint8_t, 3>>& palette,
                        std::vector<uint8_t>& out, std::string& error, int repeat_rows = 0);

// Reads an 8-bit RGB, RGBA, grey or palette PNG as RGB; alpha is composited
// onto black. On failure sets error to one line naming the file.
bool read_png(const std::string& path, RgbImage& image, std::string& error);

// A palette PNG's own colour numbers and palette, exactly as stored (1 to 8
// bits a pixel, one byte each here). On failure, or for any other kind of PNG, sets error to one
// line naming the file.
struct IndexedImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;                  // width * height, top row first
    std::vector<std::array<uint8_t, 3>> palette;  // as many entries as the file has
};
bool read_indexed_png(const std::string& path, IndexedImage& image, std::string& error);
// The same from a file's bytes, already read (name is for the messages). A
// picture of more than max_pixels is refused from its header, before any
// memory is taken for it. On failure the pixels and palette are empty; width
// and height are the header's once it was read (0 before).
bool decode_indexed_png(std::span<const uint8_t> bytes, const std::string& name, size_t max_pixels,
                        IndexedImage& image, std::string& error);

}  // namespace media
