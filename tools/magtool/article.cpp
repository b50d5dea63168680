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
    // pair that appears is drawn once, side by side: that shows the colours
    // the picture uses, and every row of the picture is then put together
    // from those cells' rows, nine bytes a cell, with no glyph drawn again.
    // Each cell's number among them is found through a small open-addressed
    // table (most pieces show a few hundred pairs), not a table of every pair.
    const size_t cell_count = c.lines.size() * pc::kTextColumns;
    int slot_bits = 6;
    while ((size_t{1} << slot_bits) < 2 * std::min<size_t>(cell_count, 65536)) ++slot_bits;
    const size_t slots = size_t{1} << slot_bits;
    std::vector<uint32_t> table(slots);  // a pair's number + 1 (0: free)
    std::vector<uint16_t> cell_index(cell_count);
    std::vector<uint8_t> distinct;  // character, attribute, ...
    for (size_t at = 0; at < cell_count; ++at) {
        const uint8_t* cell = &c.lines[at / pc::kTextColumns][at % pc::kTextColumns * 2];
        size_t h = ((uint32_t{cell[0]} << 8 | cell[1]) * 2654435761u) >> (32 - slot_bits);
        while (table[h] != 0 && std::memcmp(&distinct[2 * (table[h] - 1)], cell, 2) != 0)
            h = (h + 1) & (slots - 1);
        if (table[h] == 0) {
            distinct.insert(distinct.end(), {cell[0], cell[1]});
            table[h] = static_cast<uint32_t>(distinct.size() / 2);
        }
        cell_index[at] = static_cast<uint16_t>(table[h] - 1);
    }
    pc::IndexedFrame drawn;
    if (!distinct.empty())
        pc::render_cell_colours(distinct.data(), static_cast<int>(distinct.size() / 2), 1,
                                pc::kRomFont8x16, 16, 16, look, drawn);
    std::array<bool, 256> used{};
    for (const uint8_t p : drawn.pixels) used[p] = true;
    std::array<uint8_t, 256> renumber{};
    std::vector<std::array<uint8_t, 3>> colours;
    for (size_t i = 0; i < standard.size(); ++i) {
        if (!used[i]) continue;
        renumber[i] = static_cast<uint8_t>(colours.size());
        colours.push_back(standard[i]);
    }
    for (uint8_t& p : drawn.pixels) p = renumber[p];
    const int cell_width = look.cell_width;
    // Any band's rows, put together from the cells drawn above; a picture
    // scaled up has each dot widened from the row at one dot a cell column.
    const auto make_rows = [&]() -> media::RowSource {
        return [&, row = std::vector<uint8_t>(scale == 1 ? 0 : width / scale)](
                   int y, uint8_t* out) mutable {
            const size_t line = static_cast<size_t>(y / scale / 16);
            const uint8_t* cells = &drawn.pixels[static_cast<size_t>(y / scale % 16) *
                                                 static_cast<size_t>(drawn.width)];
            const uint16_t* index = &cell_index[line * pc::kTextColumns];
            uint8_t* to = scale == 1 ? out : row.data();
            for (int x = 0; x < pc::kTextColumns; ++x)
                std::memcpy(to + x * cell_width, cells + size_t{index[x]} * cell_width,
                            static_cast<size_t>(cell_width));
            if (scale != 1)
                for (int x = 0; x < width; ++x) out[x] = row[x / scale];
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
