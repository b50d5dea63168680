// Bytes in as a picture: its size, palette, repeat hint and bands from the
// first bytes, its colour numbers from the rest (cycled). The palette PNG's own
// encoder must give a file libpng decodes to exactly those pixels.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const int width = 1 + (data[0] | (data[1] & 3) << 8);  // 1 to 1024
    const int height = 1 + data[2] % 160;
    const int colours = 1 + data[3];
    const int repeat_rows = data[4] % 40;
    // One band, or cut into as many as the picture allows.
    constexpr size_t kBandBytes[] = {media::kPngBandBytes, 1, 97, 1000, 4096, 20000, SIZE_MAX};
    const size_t band_bytes = kBandBytes[data[4] / 40 % 7];
    data += 5;
    size -= 5;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = size == 0 ? 0 : static_cast<uint8_t>(data[i % size] % colours);
    std::vector<std::array<uint8_t, 3>> palette(static_cast<size_t>(colours));
    for (int i = 0; i < colours; ++i) palette[i] = {uint8_t(i), uint8_t(i * 7), uint8_t(255 - i)};
    std::vector<uint8_t> png;
    std::string error;
    if (!media::encode_indexed_png(width, height, pixels, palette, png, error, repeat_rows,
                                   band_bytes))
        std::abort();
    media::IndexedImage back;
    if (!media::decode_indexed_png(png, "picture.png", pixels.size(), back, error) ||
        back.width != width || back.height != height || back.pixels != pixels ||
        back.palette != palette)
        std::abort();
    return 0;
}
