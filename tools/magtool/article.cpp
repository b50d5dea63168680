#include "tools/magtool/article.h"

#include <algorithm>
#include <memory>

#include "media/cp437.h"
#include "pc/program_exit.h"
#include "pc/rom_fonts.h"
#include "reader/reader.h"

namespace magtool {

Captured capture(std::span<const uint8_t> bytes) {
    pc::Machine m;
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

pc::IndexedFrame picture(const Captured& c) {
    std::vector<uint8_t> cells;
    cells.reserve(c.lines.size() * pc::kTextRowBytes);
    for (const Line& l : c.lines) cells.insert(cells.end(), l.begin(), l.end());
    pc::IndexedFrame f;
    pc::render_cell_colours(cells.data(), pc::kTextColumns, static_cast<int>(c.lines.size()),
                            pc::kRomFont8x16, 16, 16, pc::TextLook{}, f);
    return f;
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

std::string as_html(const Captured& c, const std::string& title) {
    const auto colours = pc::standard_text_colours();
    auto css = [&](int i) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", colours[i][0], colours[i][1],
                      colours[i][2]);
        return std::string(buf);
    };
    std::string escaped_title;
    for (char ch : title) {
        if (ch == '<')
            escaped_title += "&lt;";
        else if (ch == '>')
            escaped_title += "&gt;";
        else if (ch == '&')
            escaped_title += "&amp;";
        else
            escaped_title += ch;
    }
    std::string out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                      escaped_title +
                      "</title>\n<style>body{background:#000;margin:1em}pre{font-family:monospace;"
                      "line-height:1;margin:0}@keyframes b{50%{color:transparent}}.k{animation:b "
                      "0.9s step-end infinite}";
    for (int i = 0; i < 16; ++i) out += ".f" + std::to_string(i) + "{color:" + css(i) + "}";
    for (int i = 0; i < 8; ++i) out += ".b" + std::to_string(i) + "{background:" + css(i) + "}";
    out += "</style></head><body><pre>";
    for (const Line& l : c.lines) {
        int x = 0;
        while (x < pc::kTextColumns) {
            const uint8_t attr = l[x * 2 + 1];
            out += "<span class=\"f" + std::to_string(attr & 15) + " b" +
                   std::to_string((attr >> 4) & 7) + ((attr & 0x80) ? " k" : "") + "\">";
            for (; x < pc::kTextColumns && l[x * 2 + 1] == attr; ++x) {
                const uint8_t ch = l[x * 2];
                if (ch == '<')
                    out += "&lt;";
                else if (ch == '>')
                    out += "&gt;";
                else if (ch == '&')
                    out += "&amp;";
                else
                    out += media::cp437_utf8(ch);
            }
            out += "</span>";
        }
        out += "\n";
    }
    out += "</pre></body></html>\n";
    return out;
}

}  // namespace magtool
