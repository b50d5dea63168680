// Host time of what the window does for each displayed frame: the raster's
// picture (all of it with render_frame, only the changed rows with
// FrameRaster), the nearest-neighbour scaling of the changed rows into a
// 640x480 window (the web page's), and the window's own sharp-bilinear
// update of only the changed pixels. The load is the intro's main loop: three palette ranges
// rotating (the rows they show in are all over the picture) and a 16-row band
// moving one row a pass. Targets: a pass's FrameRaster render under 0.1 ms
// and its scaling under 0.1 ms, so that 70 passes a second cost well under
// 1.5 % of a core together.
#include <benchmark/benchmark.h>

#include <bit>
#include <memory>
#include <vector>

#include "host/core/window_layout.h"
#include "intro/band.h"
#include "intro/driver.h"
#include "intro/intro.h"
#include "intro/music.h"
#include "intro/palette_cycle.h"
#include "intro/transitions.h"
#include "pc/pc.h"
#include "pc/raster.h"

namespace {

// Mode 13h with a busy picture: the colour ranges of the issue's cycles
// (92-95, 96-100, 208-212) in about a third of its rows.
void intro_like_picture(pc::Pc& m) {
    pc::Regs r = pc::regs_ah(0x00, 0x13);
    m.interrupt(0x10, r);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint8_t c = static_cast<uint8_t>((x * 3 + y * 5) % 90);
            if (y >= 72 && y % 3 != 0 && x % 7 == 0) c = static_cast<uint8_t>(92 + (x + y) % 9);
            if (y >= 150 && x % 11 == 0) c = static_cast<uint8_t>(208 + x % 5);
            m.mem.write8(pc::FarPtr(0xA000, static_cast<uint16_t>(y * 320 + x)), c);
        }
    }
    m.out(0x3C8, 0);
    for (int i = 0; i < 256 * 3; ++i) m.out(0x3C9, static_cast<uint8_t>(i * 7 % 64));
}

// One pass of the main loop: the cycles rotate, the band moves a row.
void intro_like_pass(pc::Pc& m, int pass) {
    for (const auto& [first, last] : {std::pair{92, 95}, {96, 100}, {208, 212}}) {
        const pc::Rgb6 keep = m.vga.dac[first];
        for (int i = first; i < last; ++i) m.vga.dac[i] = m.vga.dac[i + 1];
        m.vga.dac[last] = keep;
    }
    const int top = 10 + pass % 20;
    for (int y = top; y < top + 16; ++y)
        for (int x = 8; x < 310; ++x)
            m.mem.write8(pc::FarPtr(0xA000, static_cast<uint16_t>(y * 320 + x)),
                         static_cast<uint8_t>(240 + (x / 8 + pass) % 16));
}

// The intro-like picture on a PC, drawn once by a raster.
struct IntroLike {
    pc::Pc m;
    pc::FrameRaster raster;
    IntroLike() {
        intro_like_picture(m);
        raster.render(m.vga, 0);
    }
};

void BM_RenderFrameIntroPass(benchmark::State& state) {
    pc::Pc m;
    intro_like_picture(m);
    pc::Frame f;
    int pass = 0;
    for (auto _ : state) {
        state.PauseTiming();
        intro_like_pass(m, pass++);
        state.ResumeTiming();
        pc::render_frame(m.vga, 0, f);
        benchmark::DoNotOptimize(f.rgb.data());
    }
}
BENCHMARK(BM_RenderFrameIntroPass)->Unit(benchmark::kMicrosecond);

void BM_FrameRasterIntroPass(benchmark::State& state) {
    IntroLike intro;
    auto& [m, raster] = intro;
    int pass = 0;
    size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        intro_like_pass(m, pass++);
        state.ResumeTiming();
        raster.render(m.vga, 0);
        for (uint8_t c : raster.changed_rows()) rows += c;
    }
    state.counters["changed_rows"] = benchmark::Counter(double(rows) / double(state.iterations()),
                                                        benchmark::Counter::kDefaults);
}
BENCHMARK(BM_FrameRasterIntroPass)->Unit(benchmark::kMicrosecond);

// The same render again with nothing changed (a key poll between frames).
void BM_FrameRasterUnchanged(benchmark::State& state) {
    IntroLike intro;
    auto& [m, raster] = intro;
    for (auto _ : state) {
        raster.render(m.vga, 0);
        benchmark::DoNotOptimize(raster.changed());
    }
}
BENCHMARK(BM_FrameRasterUnchanged)->Unit(benchmark::kMicrosecond);

// The changed rows of a pass scaled into a 640x480 picture, as the window
// scales them (its spans from first_output_row).
void BM_ScaleChangedRowsIntroPass(benchmark::State& state) {
    IntroLike intro;
    auto& [m, raster] = intro;
    constexpr int kW = 640, kH = 480;
    std::vector<uint32_t> out(size_t{kW} * kH);
    std::vector<host::window::RowSpan> spans;
    int pass = 0;
    for (auto _ : state) {
        state.PauseTiming();
        intro_like_pass(m, pass++);
        raster.render(m.vga, 0);
        const pc::Frame& f = raster.picture();
        spans.clear();
        for (int y = 0; y < f.height;) {
            if (!raster.changed_rows()[y]) {
                ++y;
                continue;
            }
            int end = y;
            while (end < f.height && raster.changed_rows()[end]) ++end;
            spans.push_back({host::window::first_output_row(y, f.height, kH),
                             host::window::first_output_row(end, f.height, kH)});
            y = end;
        }
        state.ResumeTiming();
        host::window::scale_picture(f, kW, kH, out.data(), kW, spans);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ScaleChangedRowsIntroPass)->Unit(benchmark::kMicrosecond);

// The same passes as the window draws them: the pixels that changed, found
// by comparing the changed rows with the picture drawn before, scaled
// sharp-bilinear into the 640x480 picture of a 720x540 window (whole
// multiples across, linear steps down).
void BM_SharpUpdateIntroPass(benchmark::State& state) {
    IntroLike intro;
    auto& [m, raster] = intro;
    constexpr int kW = 640, kH = 480;
    std::vector<uint32_t> out(size_t{kW} * kH);
    std::vector<host::window::Rect> drawn;
    host::window::SharpScaler scaler;
    scaler.update(raster.picture(), raster.changed_rows(), true, kW, kH, out.data(), kW, drawn);
    int pass = 0;
    double area = 0;
    for (auto _ : state) {
        state.PauseTiming();
        intro_like_pass(m, pass++);
        raster.render(m.vga, 0);
        state.ResumeTiming();
        scaler.update(raster.picture(), raster.changed_rows(), false, kW, kH, out.data(), kW,
                      drawn);
        benchmark::DoNotOptimize(out.data());
        for (const host::window::Rect& r : drawn) area += double(r.w) * r.h;
    }
    // The rectangles sent to the window, in pixels a pass.
    state.counters["sent_pixels"] = area / double(state.iterations());
}
BENCHMARK(BM_SharpUpdateIntroPass)->Unit(benchmark::kMicrosecond);

// The issue's own intro as its main loop leaves the screen after each pass:
// the picture copied in, the music on the timer, then pass after pass
// (three ranges cycling over the swamp, the band scrolling and bouncing).
struct IssueIntro {
    IssueIntro() {
        pc::Regs r = pc::regs_ah(0x00, 0x13);
        m.interrupt(0x10, r);
        intro::MusicReset(in.d.Music, in.d.Song);
        const pc::FarPtr handler =
            m.register_routine([this] { intro::TimerTick(m, in.d.Music, in.d.Song, in.d.Tables); });
        m.set_vector(0x1C, handler);
        intro::LoadPicturePalette(in);
        intro::SeamData seams = in.seams();
        intro::CopyBlanked(m, seams);
        intro::SetupFont(in);
        for (int i = 0; i < 70; ++i) pass();  // the band in full
        raster.render(m.vga, 0);
    }
    void pass() {
        intro::CycleTick(m, in.d.Slots, in.d.ColourScratch);
        intro::ScrollStep(in);
        intro::BounceStep(in);
        intro::ComposeBand(in);
    }
    pc::Pc m;
    intro::Intro in{m, intro::start_intro(m, intro::kBuiltResources)};
    pc::FrameRaster raster;
};

// What the 14 ms between two frames of a window do to the caches: other
// work's memory in them instead.
void evict_caches() {
    static std::vector<uint8_t> other(size_t{32} << 20);
    for (size_t i = 0; i < other.size(); i += 64) ++other[i];
    benchmark::DoNotOptimize(other.data());
}

// The raster's render after each pass of the issue's intro, with the
// caches warm (argument 0) or as a window's frame finds them (1).
void BM_FrameRasterIssueIntro(benchmark::State& state) {
    auto intro = std::make_unique<IssueIntro>();
    const bool cold = state.range(0) != 0;
    size_t rows = 0, pixels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        intro->pass();
        if (cold) evict_caches();
        state.ResumeTiming();
        intro->raster.render(intro->m.vga, 0);
        state.PauseTiming();
        for (uint8_t c : intro->raster.changed_rows()) rows += c;
        for (uint64_t w : intro->raster.changed_pixels()) pixels += std::popcount(w);
        state.ResumeTiming();
    }
    state.counters["changed_rows"] = double(rows) / double(state.iterations());
    state.counters["changed_pixels"] = double(pixels) / double(state.iterations());
}
BENCHMARK(BM_FrameRasterIssueIntro)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The window's update of its 640x480 picture after each pass, given the
// raster's changed rows (first argument 0) or its changed pixels too (1),
// the caches warm (second argument 0) or cold (1).
void BM_SharpUpdateIssueIntro(benchmark::State& state) {
    auto intro = std::make_unique<IssueIntro>();
    const bool by_pixel = state.range(0) != 0, cold = state.range(1) != 0;
    constexpr int kW = 640, kH = 480;
    std::vector<uint32_t> out(size_t{kW} * kH);
    std::vector<host::window::Rect> drawn;
    host::window::SharpScaler scaler;
    const pc::FrameRaster& raster = intro->raster;
    scaler.update(raster.picture(), raster.changed_rows(), true, kW, kH, out.data(), kW, drawn);
    double area = 0;
    for (auto _ : state) {
        state.PauseTiming();
        intro->pass();
        intro->raster.render(intro->m.vga, 0);
        if (cold) evict_caches();
        state.ResumeTiming();
        scaler.update(raster.picture(), raster.changed_rows(), false, kW, kH, out.data(), kW, drawn,
                      by_pixel ? &raster.changed_pixels() : nullptr);
        benchmark::DoNotOptimize(out.data());
        for (const host::window::Rect& r : drawn) area += double(r.w) * r.h;
    }
    state.counters["sent_pixels"] = area / double(state.iterations());
}
BENCHMARK(BM_SharpUpdateIssueIntro)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

// A reader's page while its cursor blinks: one phase to the next.
void BM_FrameRasterTextCursorPhase(benchmark::State& state) {
    pc::Pc m;
    for (int i = 0; i < 80 * 25; ++i)
        m.mem.write16(pc::FarPtr(0xB800, static_cast<uint16_t>(i * 2)),
                      static_cast<uint16_t>(0x1E00 | ('A' + i % 26)));
    pc::FrameRaster raster;
    uint64_t frame = 0;
    for (auto _ : state) {
        frame += 8;
        raster.render(m.vga, frame);
        benchmark::DoNotOptimize(raster.changed());
    }
}
BENCHMARK(BM_FrameRasterTextCursorPhase)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
