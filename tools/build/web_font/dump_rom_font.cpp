// dump_rom_font OUT.json: the emulated VGA's 8x16 ROM font as the web font
// builder reads it: for every CP437 code its Unicode code point (the hosts'
// table), whether the ninth dot repeats the eighth, and its 16 row bytes.
// The same data the raster draws from, so the web font cannot drift from it.
#include <cstdio>
#include <string>

#include "media/cp437.h"
#include "pc/raster.h"
#include "pc/rom_fonts.h"
#include "util/atomic_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dump_rom_font OUT.json\n");
        return 2;
    }
    std::string out = "{\"cell_height\": 16, \"glyphs\": [\n";
    for (int code = 0; code < 256; ++code) {
        const auto ch = static_cast<uint8_t>(code);
        out += "{\"code\": " + std::to_string(code) +
               ", \"unicode\": " + std::to_string(media::cp437_to_unicode(ch)) +
               ", \"repeats_eighth_dot\": " + (pc::repeats_eighth_dot(ch) ? "true" : "false") +
               ", \"rows\": [";
        for (int row = 0; row < 16; ++row)
            out += (row ? ", " : "") + std::to_string(pc::kRomFont8x16[code * 16 + row]);
        out += code < 255 ? "]},\n" : "]}\n";
    }
    out += "]}\n";
    std::string error;
    if (!util::write_file_atomically(
            argv[1], std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size()), error)) {
        std::fprintf(stderr, "dump_rom_font: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
