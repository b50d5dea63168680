// The article pager: the frame, the title and author, and a window of 20
// lines of the captured article moved with Home, End, Up, Down, PgUp, PgDn.
#include "pc/scan_codes.h"
#include "reader/reader.h"

namespace reader {
namespace {
using pc::key_char::kEsc;
}  // namespace

void Reader::RunPager(uint8_t Kind, const Text& Title, const Text& Author) {
    OpenPager(Title, Author);
    TopLine = FirstLine;
    DrawWindow(Kind);
    PagerKeys(Kind);
}

void Reader::OpenPager(const Text& Title, const Text& Author) {
    rt_.clear_screen();
    rt_.free_mem(RenderPage, kRenderPageBytes);
    RenderPage = pc::FarPtr();
    ScreenBase = pc::FarPtr(pc::kTextSegment, 0);
    DrawViewerFrame();
    CurAttr = 15;
    SetPos(23, 2);
    WriteText(Title);
    SetPos(23, 3);
    WriteText(Author);
}

void Reader::DrawWindow(uint8_t Kind) {
    const uint16_t column_offset = Kind == KindAnsi ? 0 : (kTextArticleScreenColumn - 1) * 2;
    const uint16_t bytes = Kind == KindAnsi ? pc::kTextRowBytes : kTextArticleColumns * 2;
    pc::FarPtr line = TopLine;
    for (uint8_t r = 1; r <= WindowRows; ++r) {
        const uint16_t row_offset = static_cast<uint16_t>((WindowTop + r - 2) * pc::kTextRowBytes);
        const LineNode& node = Line(line);
        m_.mem.copy_in(ScreenBase + static_cast<uint16_t>(row_offset + column_offset), node.Cells,
                       bytes);
        line = node.Next();
    }
}

// The line n steps after p, or null when the list ends before.
pc::FarPtr Reader::LineAfter(pc::FarPtr p, uint8_t n) {
    for (uint8_t i = 0; i < n && !p.is_null(); ++i) p = Line(p).Next();
    return p;
}

void Reader::PagerKeys(uint8_t Kind) {
    for (;;) {
        while (!rt_.key_pressed()) {
        }
        const uint8_t key = rt_.read_key();
        if (key == kEsc) return;
        if (key != 0) continue;
        switch (rt_.read_key()) {
            case pc::scan::kHome:
                TopLine = FirstLine;
                DrawWindow(Kind);
                break;
            case pc::scan::kUp:
                if (const pc::FarPtr prev = Line(TopLine).Prev(); !prev.is_null()) {
                    TopLine = prev;
                    DrawWindow(Kind);
                }
                break;
            case pc::scan::kPgUp:
                for (uint8_t i = 0; i < WindowRows && !(TopLine == FirstLine); ++i)
                    TopLine = Line(TopLine).Prev();
                DrawWindow(Kind);
                break;
            case pc::scan::kEnd:
                TopLine = LastLine;
                for (uint8_t i = 0; i < WindowRows - 1 && !(TopLine == FirstLine); ++i)
                    TopLine = Line(TopLine).Prev();
                DrawWindow(Kind);
                break;
            case pc::scan::kDown:
                if (!LineAfter(TopLine, WindowRows).is_null()) {
                    TopLine = Line(TopLine).Next();
                    DrawWindow(Kind);
                }
                break;
            case pc::scan::kPgDn:
                for (uint8_t i = 0; i < WindowRows - 1; ++i) {
                    const pc::FarPtr next = Line(TopLine).Next();
                    if (next.is_null() || LineAfter(TopLine, WindowRows).is_null()) break;
                    TopLine = next;
                }
                DrawWindow(Kind);
                break;
            default:
                break;
        }
    }
}

void Reader::LeavePager() {
    pc::FarPtr p = FirstLine;
    while (!p.is_null()) {
        const pc::FarPtr next = Line(p).Next();
        rt_.free_mem(p, sizeof(LineNode));
        p = next;
    }
    FirstLine = pc::FarPtr();
    LastLine = pc::FarPtr();
    TopLine = pc::FarPtr();
    m_.mem.copy_in(ScreenBase, SavedScreen.data(), kRenderPageBytes);
}

}  // namespace reader
