// Host time of the intro on the resource image:
//  - one pass of the main loop (CycleTick, ScrollStep, BounceStep,
//    ComposeBand) in mode 13h; the retrace waits jump the emulated clock, so
//    the pass is the intro's own work and the emulated devices' (target:
//    under 50 us);
//  - one step of each transition and pre-effect: the routine runs whole and
//    the "step" counter gives its time divided by its steps.
#include <benchmark/benchmark.h>

#include <memory>

#include "intro/band.h"
#include "intro/driver.h"
#include "intro/intro.h"
#include "intro/music.h"
#include "intro/palette_cycle.h"
#include "intro/transitions.h"

namespace {

// A machine with the image loaded, the timer hooked for the music,
// the given video mode set and the band's font set up, as the driver leaves
// things before its main loop.
struct IntroRun {
    explicit IntroRun(uint8_t mode) {
        pc::Regs r = pc::regs_ah(0x00, mode);
        m.interrupt(0x10, r);
        intro::MusicReset(in.d.Music, in.d.Song);
        const pc::FarPtr handler = m.register_routine([this] {
            intro::DataBlock& d = in.d;
            intro::TimerTick(m, d.Music, d.Song, d.Tables);
        });
        m.set_vector(0x1C, handler);
        if (mode == 0x13) {
            intro::LoadPicturePalette(in);
            intro::SetupFont(in);
        }
    }
    void pass() {
        intro::CycleTick(m, in.d.Slots, in.d.ColourScratch);
        intro::ScrollStep(in);
        intro::BounceStep(in);
        intro::ComposeBand(in);
    }

    pc::Pc m;
    intro::Intro in{m, intro::start_intro(m, intro::kBuiltResources)};
};

void BM_MainLoopPass(benchmark::State& state) {
    auto run = std::make_unique<IntroRun>(0x13);
    const uint64_t start_ns = run->m.clock.now_ns();
    for (auto _ : state) run->pass();
    state.counters["emulated_ms"] =
        benchmark::Counter((run->m.clock.now_ns() - start_ns) / 1e6 / state.iterations());
}
BENCHMARK(BM_MainLoopPass)->Unit(benchmark::kMicrosecond);

// A whole seam routine per iteration, reported per step.
using Seam = void (*)(pc::Pc&, intro::SeamData&);
void BM_Seam(benchmark::State& state, Seam effect, uint8_t mode, int steps) {
    auto run = std::make_unique<IntroRun>(mode);
    intro::SeamData seams = run->in.seams();
    for (auto _ : state) effect(run->m, seams);
    state.counters["step"] = benchmark::Counter(
        steps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_Seam, RowsUp, intro::RowsUp, 0x13, 200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seam, RowsDown, intro::RowsDown, 0x13, 200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seam, ColumnsLeft, intro::ColumnsLeft, 0x13, 320)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seam, ColumnsRight, intro::ColumnsRight, 0x13, 320)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seam, RowsInward, intro::RowsInward, 0x13, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seam, RowsOutward, intro::RowsOutward, 0x13, 100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seam, ColumnsInward, intro::ColumnsInward, 0x13, 160)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seam, ColumnsOutward, intro::ColumnsOutward, 0x13, 160)
    ->Unit(benchmark::kMillisecond);
// CopyBlanked is one step; FadeIn's 64 include its blacking and copy.
BENCHMARK_CAPTURE(BM_Seam, CopyBlanked, intro::CopyBlanked, 0x13, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seam, FadeIn, intro::FadeIn, 0x13, 64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seam, PreFadeText, intro::PreFadeText, 0x03, 64)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seam, PreShiftRight, intro::PreShiftRight, 0x03, 8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seam, PreShiftLeft, intro::PreShiftLeft, 0x03, 8)
    ->Unit(benchmark::kMillisecond);

// 64 fade steps, 63 of them followed by a main-loop pass.
void BM_FadeOutRunning(benchmark::State& state) {
    auto run = std::make_unique<IntroRun>(0x13);
    for (auto _ : state) intro::FadeOutRunning(run->in);
    state.counters["step"] = benchmark::Counter(
        64, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FadeOutRunning)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
