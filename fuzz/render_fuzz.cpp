// Article bytes in: the renderer must keep its cursor on the page, write
// nothing outside RenderPage, and end with a well-formed list.
#include <cstdint>
#include <memory>
#include <cstdlib>

#include "pc/program_exit.h"
#include "reader/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One machine for all inputs (building one per input costs more than the
    // run); the runtime and the reader start fresh each time.
    static pc::Machine m;
    pc::Runtime rt(m);
    auto r = std::make_unique<reader::Reader>(m, rt);
    r->ScreenBase = pc::FarPtr(pc::kTextSegment, 0);
    r->PrepareRender();
    uint8_t* slack = m.mem.span(r->RenderPage + reader::kRenderPageBytes, 6);
    for (int i = 0; i < 6; ++i) slack[i] = 0xA5;
    const size_t n = size < reader::kArticleBufferBytes ? size : reader::kArticleBufferBytes;
    try {
        for (size_t i = 0; i < n; ++i) {
            r->RenderByte(data[i]);
            if (r->CursorY < 1 || r->CursorY > 25 || r->CursorX < 1) std::abort();
        }
        r->FlushPage();
    } catch (const pc::ProgramExit& e) {
        if (e.code != 203) std::abort();
        return 0;
    }
    for (int i = 0; i < 6; ++i)
        if (slack[i] != 0xA5) std::abort();
    size_t lines = 0;
    pc::FarPtr prev;
    for (pc::FarPtr p = r->FirstLine; !p.is_null(); p = r->Line(p).Next()) {
        if (!(r->Line(p).Prev() == prev)) std::abort();
        prev = p;
        ++lines;
    }
    if (lines < 25 || !(prev == r->LastLine)) std::abort();
    return 0;
}
