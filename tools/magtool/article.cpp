#include "tools/magtool/article.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "media/cp437.h"
#include "media/png.h"
#include "pc/program_exit.h"
#include "pc/rom_fonts.h"
#include "reader/reader.h"
#include "tools/magtool/issue_files.h"

namespace magtool {

void reject_binary(const std::string& name, std::span<const uint8_t> bytes) {
    static const char* const kMagic[] = {"\177ELF", "\x89PNG", "PK\x03\x04", "GIF8", "\x1f\x8b"};
    for (const char* m : kMagic)
        if (bytes.size() >= std::strlen(m) && std::memcmp(bytes.data(), m, std::strlen(m)) == 0)
            throw Failure(name + ": a binary file, not ANSI art or text");
    const size_t n = std::min<size_t>(bytes.size(), reader::kArticleBufferBytes);
    size_t odd = 0, end = n;
    if (const void* eof = std::memchr(bytes.data(), 26, n))
        end = static_cast<const uint8_t*>(eof) - bytes.data();
    for (size_t i = 0; i < end; ++i) {
        const uint8_t b = bytes[i];
        if (b == 0 || (b < 32 && b != 8 && b != 9 && b != 10 && b != 12 && b != 13 && b != 27))
            ++odd;
    }
    if (end > 0 && odd * 10 > end)
        throw Failure(name + ": " + std::to_string(odd) + " of its first " + std::to_string(end) +
                      " bytes are control codes: not ANSI art or text");
}

Captured capture(std::span<const uint8_t> bytes) {
    pc::Pc m;
    pc::Runtime rt(m);
    auto r = std::make_unique<reader::Reader>(m, rt);
    r->ScreenBase = pc::FarPtr(pc::kTextSegment, 0);  // the screen, as Main starts it
    Captured out;
    try {
        r->CaptureArticle(bytes);
    } catch (const pc::ProgramExit&) {
        // The heap ran out: keep what was captured up to there.
        out.heap_ran_out = true;
    }
    out.bytes_read = r->BytesRead;
    for (pc::FarPtr p = r->FirstLine; !p.is_null(); p = r->Line(p).Next()) {
        Line line;
        std::copy(std::begin(r->Line(p).Cells), std::end(r->Line(p).Cells), line.begin());
        out.lines.push_back(line);
    }
    return out;
}

pc::IndexedFrame picture(const Captured& c, bool ice) {
    std::vector<uint8_t> cells;
    cells.reserve(c.lines.size() * pc::kTextRowBytes);
    for (const Line& l : c.lines) cells.insert(cells.end(), l.begin(), l.end());
    pc::TextLook look;
    look.blink_enabled = !ice;
    pc::IndexedFrame f;
    pc::render_cell_colours(cells.data(), pc::kTextColumns, static_cast<int>(c.lines.size()),
                            pc::kRomFont8x16, 16, 16, look, f);
    return f;
}

std::vector<uint8_t> picture_png(const Captured& c, bool ice, int scale, const std::string& name) {
    pc::TextLook look;
    look.blink_enabled = !ice;
    const int width = pc::kTextColumns * look.cell_width * scale;
    const int height = static_cast<int>(c.lines.size()) * 16 * scale;
    // The palette holds only the colours the pixels show, numbered in the
    // standard order, so a picture of few colours takes fewer bits a pixel.
    const auto standard = pc::standard_text_colours();
    // A cell's dots depend on its character and attribute alone, so each
    // pair that appears is drawn once, side by side, to see the colours.
    std::vector<bool> seen(65536);
    std::vector<uint8_t> distinct;
    for (const Line& l : c.lines) {
        for (size_t x = 0; x < l.size(); x += 2) {
            const size_t pair = size_t{l[x]} << 8 | l[x + 1];
            if (seen[pair]) continue;
            seen[pair] = true;
            distinct.insert(distinct.end(), {l[x], l[x + 1]});
        }
    }
    std::array<bool, 256> used{};
    if (!distinct.empty()) {
        pc::IndexedFrame drawn;
        pc::render_cell_colours(distinct.data(), static_cast<int>(distinct.size() / 2), 1,
                                pc::kRomFont8x16, 16, 16, look, drawn);
        for (const uint8_t p : drawn.pixels) used[p] = true;
    }
    std::array<uint8_t, 256> renumber{};
    std::vector<std::array<uint8_t, 3>> colours;
    for (size_t i = 0; i < standard.size(); ++i) {
        if (!used[i]) continue;
        renumber[i] = static_cast<uint8_t>(colours.size());
        colours.push_back(standard[i]);
    }
    // Each band of the picture draws its own lines of cells, one at a time.
    const auto make_rows = [&]() -> media::RowSource {
        return [&, line = pc::IndexedFrame{}, drawn = SIZE_MAX](int y, uint8_t* out) mutable {
            const size_t at = static_cast<size_t>(y / scale / 16);
            if (at != drawn) {
                pc::render_cell_colours(c.lines[at].data(), pc::kTextColumns, 1, pc::kRomFont8x16,
                                        16, 16, look, line);
                for (uint8_t& p : line.pixels) p = renumber[p];
                drawn = at;
            }
            const uint8_t* src = &line.pixels[static_cast<size_t>(y / scale % 16) * line.width];
            if (scale == 1) {
                std::copy_n(src, width, out);
            } else {
                for (int x = 0; x < width; ++x) out[x] = src[x / scale];
            }
        };
    };
    std::vector<uint8_t> bytes;
    std::string error;
    if (c.lines.empty() ||
        !media::encode_indexed_png(width, height, make_rows, colours, bytes, error, 16 * scale))
        throw Failure(name + ": " + (c.lines.empty() ? "no lines to draw" : error));
    return bytes;
}

namespace {
void append_rgb(std::string& out, const std::array<uint8_t, 3>& c) {
    out += std::to_string(c[0]) + ";" + std::to_string(c[1]) + ";" + std::to_string(c[2]);
}
}  // namespace

std::string as_text(const Captured& c) {
    const auto colours = pc::standard_text_colours();
    std::string out;
    for (const Line& l : c.lines) {
        int last = -1;
        for (int x = 0; x < pc::kTextColumns; ++x) {
            const uint8_t attr = l[x * 2 + 1];
            if (attr != last) {
                out += "\x1b[0;38;2;";
                append_rgb(out, colours[attr & 15]);
                out += ";48;2;";
                append_rgb(out, colours[(attr >> 4) & 7]);
                if (attr & 0x80) out += ";5";
                out += "m";
                last = attr;
            }
            out += media::cp437_utf8(l[x * 2]);
        }
        out += "\x1b[0m\n";
    }
    return out;
}

}  // namespace magtool
