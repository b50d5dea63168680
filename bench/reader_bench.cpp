// How long the reader takes to render an article into lines and to redraw
// the pager's window, in host time. Targets: an 18000-byte article (ANSI or
// plain text) under 100 us, one redraw under 2 us.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "reader/reader.h"

namespace {

// ANSI art of the usual kind: colour changes, shaded blocks, cursor moves.
std::string ansi_article() {
    std::string s = "\x1b[2J";
    for (int row = 0; s.size() < reader::kArticleBufferBytes - 200; ++row) {
        s += "\x1b[0;" + std::to_string(30 + row % 8) + ";" + std::to_string(40 + (row / 8) % 8) +
             "m";
        for (int i = 0; i < 30; ++i) {
            s += static_cast<char>(0xB0 + i % 4);
            if (i % 10 == 9) s += "\x1b[1;3" + std::to_string(i % 8) + "m\x1b[2C";
        }
        s += "\r\n";
    }
    s.resize(reader::kArticleBufferBytes, ' ');
    return s;
}

// Plain text of 72-column lines: 18000 bytes, about 240 lines.
std::string text_article() {
    std::string s;
    const std::string line =
        "The quick swamp fox jumps over the lazy modem, dialing at 2400 baud!!";
    while (s.size() + line.size() + 2 <= reader::kArticleBufferBytes) s += line + "\r\n";
    s.resize(reader::kArticleBufferBytes, ' ');
    return s;
}

struct Bench {
    pc::Pc m;
    pc::Runtime rt{m};
    std::unique_ptr<reader::Reader> r = std::make_unique<reader::Reader>(m, rt);
    Bench() { r->ScreenBase = pc::FarPtr(pc::kTextSegment, 0); }

    // The article as LoadArticle leaves it in the buffer.
    void load(const std::string& bytes) {
        std::copy(bytes.begin(), bytes.end(), r->ArticleBuffer.begin());
        r->BytesRead = static_cast<uint16_t>(bytes.size());
    }
    // What the viewer does from the loaded bytes to the finished list.
    void render() {
        r->PrepareRender();
        r->RenderArticle();
        r->FlushPage();
    }
    void free_all() {
        rt.free_mem(r->RenderPage, reader::kRenderPageBytes);
        r->ScreenBase = pc::FarPtr(pc::kTextSegment, 0);
        r->LeavePager();
    }
};

void render_article(benchmark::State& state, const std::string& bytes) {
    Bench b;
    b.load(bytes);
    for (auto _ : state) {
        b.render();
        benchmark::DoNotOptimize(b.r->LastLine);
        state.PauseTiming();
        b.free_all();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_RenderAnsiArticle(benchmark::State& state) {
    render_article(state, ansi_article());
}
void BM_RenderTextArticle(benchmark::State& state) {
    render_article(state, text_article());
}

void BM_PagerRedraw(benchmark::State& state) {
    Bench b;
    b.load(text_article());
    b.render();
    b.rt.free_mem(b.r->RenderPage, reader::kRenderPageBytes);
    b.r->ScreenBase = pc::FarPtr(pc::kTextSegment, 0);
    b.r->TopLine = b.r->FirstLine;
    const uint8_t kind = static_cast<uint8_t>(state.range(0));
    for (auto _ : state) {
        b.r->DrawWindow(kind);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_RenderAnsiArticle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderTextArticle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PagerRedraw)
    ->Arg(reader::KindAnsi)
    ->Arg(reader::KindText)
    ->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
