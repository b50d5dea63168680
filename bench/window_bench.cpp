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

#include <vector>

#include "host/core/window_layout.h"
#include "pc/pc.h"
#include "pc/raster.h"

namespace {

// Mode 13h with a busy picture: the colour ranges of the cycles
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
