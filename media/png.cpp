#include "media/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <latch>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "media/deflate.h"
#include "util/atomic_file.h"
#include "util/input_file.h"

namespace media {
namespace {

// libpng reports an error here and jumps back to encode()'s setjmp.
struct PngFailure {
    char message[200] = "";
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// The image as palette indices, one byte a pixel, when it has at most 256
// colours (every VGA picture does); colours are numbered as they first appear.
struct Indexed {
    std::vector<png_color> palette;
    std::vector<uint8_t> pixels;
};

bool index_colours(const RgbImage& image, Indexed& out) {
    constexpr size_t kSlots = 1024;  // open addressing, at most a quarter full
    std::vector<uint32_t> keys(kSlots);
    std::vector<int> slot_index(kSlots, -1);
    const size_t count = image.rgb.size() / 3;
    out.palette.clear();
    out.pixels.resize(count);
    uint32_t last_key = 0xFFFFFFFF;
    uint8_t last_index = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &image.rgb[i * 3];
        const uint32_t key = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        if (key != last_key) {
            size_t h = (key * 2654435761u) >> 22;
            while (slot_index[h] >= 0 && keys[h] != key) h = (h + 1) % kSlots;
            if (slot_index[h] < 0) {
                if (out.palette.size() == 256) return false;
                keys[h] = key;
                slot_index[h] = static_cast<int>(out.palette.size());
                out.palette.push_back(png_color{p[0], p[1], p[2]});
            }
            last_key = key;
            last_index = static_cast<uint8_t>(slot_index[h]);
        }
        out.pixels[i] = last_index;
    }
    return true;
}

int palette_bit_depth(size_t colours) {
    return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
}

// libpng's output goes to memory, so the file is written once, through the
// project's one output path.
void on_png_write(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        grown = false;  // jumping out of the handler itself would skip its cleanup
    }
    if (!grown) png_error(png, "out of memory");
}

void on_png_flush(png_structp) {}  // libpng's default would fflush the buffer as a FILE

// Encodes image into out, as a palette image when indexed is given. Only plain
// locals live across the setjmp, so the jump back skips no destructors.
bool encode(std::vector<uint8_t>& out, const RgbImage& image, const Indexed* indexed,
            PngFailure& failure) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, on_png_write, on_png_flush);
    // zlib's fastest level; the Up filter turns the repeated rows of glyphs
    // and doubled scan lines into zeros.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    const auto width = static_cast<png_uint_32>(image.width);
    const auto height = static_cast<png_uint_32>(image.height);
    const uint8_t* rows = image.rgb.data();
    size_t stride = static_cast<size_t>(image.width) * 3;
    if (indexed) {
        png_set_IHDR(png, info, width, height, palette_bit_depth(indexed->palette.size()),
                     PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                     PNG_FILTER_TYPE_BASE);
        png_set_PLTE(png, info, indexed->palette.data(), static_cast<int>(indexed->palette.size()));
        rows = indexed->pixels.data();
        stride = static_cast<size_t>(image.width);
    } else {
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    }
    png_write_info(png, info);
    if (indexed) png_set_packing(png);  // one index a byte in, packed to the bit depth
    for (int y = 0; y < image.height; ++y) png_write_row(png, rows + y * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png(const std::string& path, const RgbImage& image, std::string& error) {
    auto fail = [&](const std::string& why) {
        error = "cannot write " + path + ": " + why;
        return false;
    };
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) {
        return fail("image is not width x height RGB pixels");
    }
    Indexed indexed;
    const bool few_colours = index_colours(image, indexed);
    std::vector<uint8_t> bytes;
    PngFailure failure;
    if (!encode(bytes, image, few_colours ? &indexed : nullptr, failure))
        return fail(failure.message[0] ? failure.message : "libpng could not start");
    return util::write_file_atomically(path, bytes, error);
}

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    put32(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    put32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(size + 4))));
}

// Whether every colour number of a row is below count. For a palette of a
// power of two the row's bytes are ORed eight at a time and tested once.
bool colours_inside(const uint8_t* src, int width, size_t count) {
    static_assert(std::endian::native == std::endian::little, "pixel i is byte i of a word");
    if (count >= 256) return true;
    if ((count & (count - 1)) == 0) {
        uint64_t any = 0;
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            uint64_t w;
            std::memcpy(&w, src + x, 8);
            any |= w;
        }
        for (; x < width; ++x) any |= src[x];
        const uint64_t high = (0xFFull & ~(count - 1)) * 0x0101010101010101ull;
        return (any & high) == 0;
    }
    for (int x = 0; x < width; ++x)
        if (src[x] >= count) return false;
    return true;
}

}  // namespace

namespace {

// Row y's colour numbers packed to the bit depth after the row's filter
// byte, type 0 on every row: for a palette image the differences other
// filters take are between colour numbers, not colours, and only make the
// glyphs' repeats harder to find. False when a number is outside the palette.
bool pack_row(const uint8_t* src, int width, int depth, size_t colours,
              std::vector<uint8_t>& line) {
    if (!colours_inside(src, width, colours)) return false;
    std::fill(line.begin(), line.end(), 0);
    uint8_t* dst = line.data() + 1;
    if (depth == 8) {
        std::memcpy(dst, src, static_cast<size_t>(width));
    } else if (depth == 4) {
        int x = 0;
#if defined(__SSE2__)
        // Sixteen pairs at a time: in each 16-bit lane (pixels p0, p1)
        // p0 << 4 | p1, then the lanes packed to bytes.
        const __m128i high_nibble = _mm_set1_epi16(0x00F0);
        for (; x + 32 <= width; x += 32, dst += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x + 16));
            const __m128i pa = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(a, 4), high_nibble),
                                            _mm_srli_epi16(a, 8));
            const __m128i pb = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(b, 4), high_nibble),
                                            _mm_srli_epi16(b, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(pa, pb));
        }
#endif
        for (; x + 8 <= width; x += 8, dst += 4) {
            // Eight numbers below 16 in a word, byte i pixel i: each even
            // byte becomes its pixel's nibble pair, then the even bytes close up.
            uint64_t w;
            std::memcpy(&w, src + x, 8);
            uint64_t t = ((w << 4) | (w >> 8)) & 0x00FF00FF00FF00FFull;
            t = (t | (t >> 8)) & 0x0000FFFF0000FFFFull;
            t = (t | (t >> 16)) & 0xFFFFFFFFull;
            const uint32_t four = static_cast<uint32_t>(t);
            std::memcpy(dst, &four, 4);
        }
        for (; x + 1 < width; x += 2) *dst++ = static_cast<uint8_t>(src[x] << 4 | src[x + 1]);
        if (x < width) *dst = static_cast<uint8_t>(src[x] << 4);
    } else {
        // Eight numbers of one or two bits in a word, byte i pixel i, close
        // up pair by pair as at four bits: each step halves the lanes and
        // doubles the bits in each, the first pixel the highest.
        int x = 0;
        if (depth == 2) {
            for (; x + 8 <= width; x += 8, dst += 2) {
                uint64_t w;
                std::memcpy(&w, src + x, 8);
                uint64_t t = ((w << 2) | (w >> 8)) & 0x00FF00FF00FF00FFull;
                t = ((t << 4) | (t >> 16)) & 0x000000FF000000FFull;
                dst[0] = static_cast<uint8_t>(t);
                dst[1] = static_cast<uint8_t>(t >> 32);
            }
        } else {
            for (; x + 8 <= width; x += 8, ++dst) {
                uint64_t w;
                std::memcpy(&w, src + x, 8);
                uint64_t t = ((w << 1) | (w >> 8)) & 0x00FF00FF00FF00FFull;
                t = ((t << 2) | (t >> 16)) & 0x000000FF000000FFull;
                t = (t << 4) | (t >> 32);
                *dst = static_cast<uint8_t>(t);
            }
        }
        // The last few, shifted in from the high bits down.
        const int per_byte = depth == 2 ? 4 : 8;
        for (int k = 0; x < width; ++x, ++k)
            dst[k / per_byte] |= static_cast<uint8_t>(src[x] << (8 - depth * (k % per_byte + 1)));
    }
    return true;
}

// The most bands a picture is cut into, and so the most threads it takes,
// and the fewest it is cut into at all.
constexpr size_t kMaxBands = 8;
constexpr size_t kMinBands = 4;
constexpr size_t kMaxBandedBytes = size_t{32} << 20;

// One band of the picture's rows, compressed on its own.
struct Band {
    int first = 0;                      // the first row the band codes
    int end = 0;                        // past its last
    std::vector<uint8_t> bytes;         // a picture of one band: its whole zlib stream
    std::unique_ptr<ZlibEncoder> zlib;  // of many: the band's parse, coded with the others
    uint32_t check = 1;                 // its rows' adler32
    size_t size = 0;                    // and their bytes
    bool outside_palette = false;
    std::exception_ptr thrown;
};

// How the rows are coded: the palette's bit depth, a packed row's bytes with
// its filter byte, and the character cells' height in rows (0 for none).
struct RowLayout {
    int depth = 8;
    size_t stride = 0;
    int cell_rows = 0;
};

RowLayout row_layout(int width, size_t colours, int repeat_rows) {
    RowLayout layout;
    layout.depth = palette_bit_depth(colours);
    const int per_byte = 8 / layout.depth;
    const size_t row_bytes = (static_cast<size_t>(width) + per_byte - 1) / per_byte;
    layout.stride = row_bytes + 1;
    layout.cell_rows = repeat_rows > 2 && repeat_rows <= 32 ? repeat_rows : 0;
    return layout;
}

// Where a row's matches are looked for first: the byte before (a run of
// one colour, whose distance costs no extra bits: of two matches as long
// the nearer is taken, so a blank run is coded at distance 1 rather than a
// row up, 2-8% smaller files), the row just above, two rows up (dithered
// art, doubled scan lines) and the row of the cell above, where a text
// picture repeats.
std::vector<uint32_t> repeat_distances(const RowLayout& layout) {
    const auto repeat = static_cast<uint32_t>(std::min<size_t>(layout.stride, UINT32_MAX / 32));
    std::vector<uint32_t> repeats = {1, repeat, 2 * repeat};
    if (layout.cell_rows) repeats.push_back(repeat * layout.cell_rows);
    return repeats;
}

// Bands of at least band_bytes, cut between lines of cells; each also reads
// the window's worth of rows above it, which its matches reach into as one
// stream's would, so the cut costs only a few bytes. Fewer than kMinBands do
// not pay for the threads' start and the fresh memory each band's encoder
// touches (a picture of two or of three bands took longer; bands of 32 KiB
// made a text article of 142 lines, cut in six, 1.8 times as fast, its file
// the same size, where 64 KiB left it whole). A band holds its symbols
// until all are coded, so a picture of more than kMaxBandedBytes streams
// through one band instead, a few rows held.
std::vector<Band> cut_bands(int height, const RowLayout& layout, size_t band_bytes) {
    const size_t total = layout.stride * static_cast<size_t>(height);
    const size_t fit = band_bytes == 0 || total > kMaxBandedBytes ? 1 : total / band_bytes;
    const int wanted = fit < kMinBands ? 1 : static_cast<int>(std::min<size_t>(fit, kMaxBands));
    const int unit = layout.cell_rows ? layout.cell_rows : 1;
    const int band_rows = ((height + wanted - 1) / wanted + unit - 1) / unit * unit;
    std::vector<Band> bands;
    for (int y = 0; y < height; y += band_rows) {
        Band b;
        b.first = y;
        b.end = std::min(height, y + band_rows);
        bands.push_back(std::move(b));
    }
    return bands;
}

// One band's rows packed and parsed, after the rows of the window above it
// primed the encoder; a picture of one band is compressed whole, as a
// stream, with no more than a few rows held.
void compress_band(Band& b, const RowSource& row, int width, const RowLayout& layout,
                   size_t colours, const std::vector<uint32_t>& repeats, bool alone) {
    const int window_rows = static_cast<int>((32768 + layout.stride - 1) / layout.stride);
    std::vector<uint8_t> pixels(static_cast<size_t>(width));
    std::vector<uint8_t> line(layout.stride);
    b.zlib = alone ? std::make_unique<ZlibEncoder>(b.bytes, repeats)
                   : std::make_unique<ZlibEncoder>(repeats, ZlibEncoder::Band{});
    ZlibEncoder& zlib = *b.zlib;
    for (int y = std::max(0, b.first - window_rows); y < b.end; ++y) {
        row(y, pixels.data());
        if (!pack_row(pixels.data(), width, layout.depth, colours, line)) {
            b.outside_palette = true;
            return;
        }
        if (y < b.first) {
            zlib.prime(line.data(), line.size());
        } else {
            zlib.write(line.data(), line.size());
        }
    }
    zlib.finish();
    b.check = zlib.check();
    b.size = layout.stride * static_cast<size_t>(b.end - b.first);
}

// compress(k) for every band k, taken in turn by this thread and up to one
// more a core; what a band throws is kept in it. Each band is the same
// whichever thread codes it, so the file is the same on any machine. The
// threads start together once all are made: a thread's stack is mapped under
// the lock that the page faults of threads already at work take too, and
// making one then waits for them (milliseconds, not tens of microseconds, on
// a virtual machine).
void compress_on_cores(std::vector<Band>& bands, const std::function<void(size_t)>& compress) {
    std::atomic<size_t> next{0};
    std::latch made(1);
    const auto work = [&] {
        made.wait();
        for (size_t k; (k = next.fetch_add(1)) < bands.size();) {
            try {
                compress(k);
            } catch (...) {
                bands[k].thrown = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    helpers.reserve(std::min(bands.size(), cores));
    for (size_t t = 1; t < std::min(bands.size(), cores); ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the ones there take the rest
        }
    }
    made.count_down();
    work();
    for (std::thread& t : helpers) t.join();
}

// The file: signature, header, palette, and one zlib stream of the bands
// joined (its header, their blocks, and the check value of all the rows).
void put_png(int width, int height, int depth, const std::vector<std::array<uint8_t, 3>>& palette,
             const std::vector<Band>& bands, std::vector<uint8_t>& out) {
    out.clear();
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), signature, signature + sizeof signature);
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {static_cast<uint8_t>(depth), 3, 0, 0, 0});
    put_chunk(out, "IHDR", header.data(), header.size());
    std::vector<uint8_t> plte;
    for (const auto& c : palette) plte.insert(plte.end(), c.begin(), c.end());
    put_chunk(out, "PLTE", plte.data(), plte.size());
    if (bands.size() == 1) {
        put_chunk(out, "IDAT", bands[0].bytes.data(), bands[0].bytes.size());
    } else {
        // The bands' symbols coded as one stream, its check made of theirs.
        std::vector<uint8_t> stream = {0x78, 0xDA};
        uint32_t check = 1;
        std::vector<ZlibEncoder*> parsed;
        for (const Band& b : bands) {
            parsed.push_back(b.zlib.get());
            check = static_cast<uint32_t>(
                adler32_combine(check, b.check, static_cast<z_off_t>(b.size)));
        }
        ZlibEncoder::code_bands(stream, parsed);
        put32(stream, check);
        put_chunk(out, "IDAT", stream.data(), stream.size());
    }
    put_chunk(out, "IEND", nullptr, 0);
}

}  // namespace

bool encode_indexed_png(int width, int height, const std::vector<uint8_t>& pixels,
                        const std::vector<std::array<uint8_t, 3>>& palette,
                        std::vector<uint8_t>& out, std::string& error, int repeat_rows,
                        size_t band_bytes) {
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height) {
        error = "image is not width x height colour numbers with a palette of 1 to 256";
        return false;
    }
    // The rows are in memory, so every band reads them through the same source.
    const RowSource row = [&](int y, uint8_t* to) {
        std::memcpy(to, &pixels[static_cast<size_t>(y) * width], static_cast<size_t>(width));
    };
    return encode_indexed_png(
        width, height, [&] { return row; }, palette, out, error, repeat_rows, band_bytes);
}

bool encode_indexed_png(int width, int height, const RowSource& row,
                        const std::vector<std::array<uint8_t, 3>>& palette,
                        std::vector<uint8_t>& out, std::string& error, int repeat_rows) {
    // One source asked for every row in order: one band.
    return encode_indexed_png(
        width, height, [&] { return row; }, palette, out, error, repeat_rows, SIZE_MAX);
}

bool encode_indexed_png(int width, int height, const RowSourceMaker& make_rows,
                        const std::vector<std::array<uint8_t, 3>>& palette,
                        std::vector<uint8_t>& out, std::string& error, int repeat_rows,
                        size_t band_bytes) {
    if (width <= 0 || height <= 0 || palette.empty() || palette.size() > 256) {
        error = "image is not width x height colour numbers with a palette of 1 to 256";
        return false;
    }
    const RowLayout layout = row_layout(width, palette.size(), repeat_rows);
    const std::vector<uint32_t> repeats = repeat_distances(layout);
    std::vector<Band> bands = cut_bands(height, layout, band_bytes);
    std::vector<RowSource> sources;
    for (size_t k = 0; k < bands.size(); ++k) sources.push_back(make_rows());
    compress_on_cores(bands, [&](size_t k) {
        compress_band(bands[k], sources[k], width, layout, palette.size(), repeats,
                      bands.size() == 1);
    });
    for (const Band& b : bands) {
        if (b.thrown) std::rethrow_exception(b.thrown);
        if (b.outside_palette) {
            error = "a colour number outside the palette";
            return false;
        }
    }
    put_png(width, height, layout.depth, palette, bands, out);
    return true;
}

bool write_indexed_png(const std::string& path, int width, int height,
                       const std::vector<uint8_t>& pixels,
                       const std::vector<std::array<uint8_t, 3>>& palette, std::string& error) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!encode_indexed_png(width, height, pixels, palette, bytes, why)) {
        error = "cannot write " + path + ": " + why;
        return false;
    }
    return util::write_file_atomically(path, bytes, error);
}

bool read_png(const std::string& path, RgbImage& image, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    auto fail = [&] {
        error = "cannot read " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    };
    if (!png_image_begin_read_from_file(&png, path.c_str())) return fail();
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png), 0);  // black under any alpha
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return fail();
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb = std::move(rgb);
    return true;
}

namespace {
// libpng reads the file's bytes from memory through this.
struct MemoryInput {
    std::span<const uint8_t> bytes;
    size_t at = 0;
};

// Whether every chunk up to IEND lies within the bytes. libpng takes memory
// for a chunk as its length field says before reading it (gigabytes for a
// damaged sPLT), so a chunk that claims more than the file holds is refused
// here first.
bool chunks_fit(std::span<const uint8_t> bytes) {
    size_t at = 8;  // the signature, which libpng checks
    while (at + 8 <= bytes.size()) {
        const size_t length = size_t{bytes[at]} << 24 | size_t{bytes[at + 1]} << 16 |
                              size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (length > bytes.size() - at - 8 || bytes.size() - at - 8 - length < 4) return false;
        if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) return true;
        at += 12 + length;
    }
    return true;  // cut short between chunks: libpng says so
}

void on_png_read(png_structp png, png_bytep data, size_t length) {
    auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (length > in->bytes.size() - in->at) png_error(png, "the file ends early");
    std::memcpy(data, in->bytes.data() + in->at, length);
    in->at += length;
}
}  // namespace

bool read_indexed_png(const std::string& path, IndexedImage& image, std::string& error) {
    std::vector<uint8_t> bytes;
    // Any picture a VGA mode shows, with room to spare.
    constexpr util::InputKind kPicture{"a picture", 16u << 20};
    if (!util::read_input_file(path, kPicture, bytes, error)) return false;
    return decode_indexed_png(bytes, path, size_t{1} << 24, image, error);
}

bool decode_indexed_png(std::span<const uint8_t> bytes, const std::string& name, size_t max_pixels,
                        IndexedImage& image, std::string& error) {
    image = IndexedImage{};
    if (!chunks_fit(bytes)) {
        error = "cannot read " + name + ": a chunk runs past the end of the file";
        return false;
    }
    PngFailure failure;
    MemoryInput input{bytes};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Set before the jump point, so they are not changed between setjmp and longjmp.
    IndexedImage* const result = &image;
    std::string* const message = &error;
    bool ok = false;
    if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &input, on_png_read);
        // What a compressed text or profile chunk may unpack to (its own bytes
        // are within the file, checked above).
        png_set_chunk_malloc_max(png, 1u << 20);
        png_read_info(png, info);
        const size_t width = png_get_image_width(png, info);
        const size_t height = png_get_image_height(png, info);
        result->width = static_cast<int>(width);
        result->height = static_cast<int>(height);
        png_colorp colours = nullptr;
        int colour_count = 0;
        if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
            png_get_bit_depth(png, info) > 8 ||
            png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ||
            png_get_PLTE(png, info, &colours, &colour_count) == 0) {
            *message = "cannot read " + name + ": not a palette PNG";
        } else if (width * height > max_pixels) {
            // libpng limits each side to 2^31, so the product cannot wrap.
            *message = "cannot read " + name + ": a picture of " + std::to_string(width) + "x" +
                       std::to_string(height) + ", more than " + std::to_string(max_pixels) +
                       " pixels";
        } else {
            png_set_packing(png);  // 1, 2 and 4 bits a pixel come as one byte each
            result->pixels.assign(width * height, 0);
            for (size_t y = 0; y < height; ++y)
                png_read_row(png, &result->pixels[y * width], nullptr);
            result->palette.clear();
            for (int i = 0; i < colour_count; ++i)
                result->palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
            ok = true;
        }
    } else if (png == nullptr || info == nullptr) {
        *message = "cannot read " + name + ": out of memory";
    } else {
        *message = "cannot read " + name + ": " + failure.message;
    }
    png_destroy_read_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr,
                            nullptr);
    if (!ok) result->pixels.clear(), result->palette.clear();
    return ok;
}

}  // namespace media
