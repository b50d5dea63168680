// Article bytes in: the renderer must keep its cursor on the page, write
// nothing outside RenderPage, end with a well-formed list, and give the same
// lines through its fast path for printable runs as byte by byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "pc/program_exit.h"
#include "reader/reader.h"

namespace {

struct Rendered {
    bool out_of_heap = false;
    std::vector<uint8_t> cells;  // every line's cells, first line first
};

// Renders the bytes on a machine of its own; whole_article picks RenderArticle
// over feeding RenderByte one byte at a time.
Rendered render(pc::Pc& m, const uint8_t* data, size_t n, bool whole_article) {
    pc::Runtime rt(m);
    auto r = std::make_unique<reader::Reader>(m, rt);
    r->ScreenBase = pc::FarPtr(pc::kTextSegment, 0);
    r->PrepareRender();
    uint8_t* slack = m.mem.span(r->RenderPage + reader::kRenderPageBytes, 6);
    std::memset(slack, 0xA5, 6);
    Rendered out;
    try {
        if (whole_article) {
            std::memcpy(r->ArticleBuffer.data(), data, n);
            r->BytesRead = static_cast<uint16_t>(n);
            if (n > 0) r->RenderArticle();
        } else {
            for (size_t i = 0; i < n; ++i) {
                r->RenderByte(data[i]);
                if (r->CursorY < 1 || r->CursorY > 25 || r->CursorX < 1) std::abort();
            }
        }
        if (r->CursorY < 1 || r->CursorY > 25 || r->CursorX < 1) std::abort();
        r->FlushPage();
    } catch (const pc::ProgramExit& e) {
        if (e.code != 203) std::abort();
        out.out_of_heap = true;
        return out;
    }
    for (int i = 0; i < 6; ++i)
        if (slack[i] != 0xA5) std::abort();
    size_t lines = 0;
    pc::FarPtr prev;
    for (pc::FarPtr p = r->FirstLine; !p.is_null(); p = r->Line(p).Next()) {
        if (!(r->Line(p).Prev() == prev)) std::abort();
        out.cells.insert(out.cells.end(), r->Line(p).Cells, r->Line(p).Cells + 160);
        prev = p;
        ++lines;
    }
    if (lines < 25 || !(prev == r->LastLine)) std::abort();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One machine for all inputs (building one per input costs more than the
    // run); the runtime and the reader start fresh each time.
    static pc::Pc m;
    const size_t n = size < reader::kArticleBufferBytes ? size : reader::kArticleBufferBytes;
    const Rendered whole = render(m, data, n, true);
    const Rendered bytewise = render(m, data, n, false);
    if (whole.out_of_heap != bytewise.out_of_heap || whole.cells != bytewise.cells) std::abort();
    return 0;
}
