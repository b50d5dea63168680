// Pacing of the emulated PC: a program that waits for the start of every
// retrace (while bit 3 of 3DAh is set, then until it is set).
//  - virtual pacing: how much host time 70 000 frames of that loop take
//    (target: under one second);
//  - real time: frames per second of host time over 10 s (target: 70.09
//    within 0.5 %) and the host CPU it costs (target: under 2 % of a core).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include "pc/pc.h"
#include "pc/vga_timing.h"

namespace {

void wait_frame(pc::Pc& m) {
    while (m.in(0x3DA) & 0x08) {
    }
    while (!(m.in(0x3DA) & 0x08)) {
    }
}

uint64_t monotonic_ns() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

double cpu_seconds() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Real time as the terminal host keeps it: a wait sleeps until the host's
// clock reaches the emulated moment.
class RealTime : public pc::HostLink {
  public:
    uint64_t start = monotonic_ns();
    void key_wait(pc::Pc&, pc::KeyWait) override {}
    void wait_until(pc::Pc&, uint64_t t_ns) override {
        const uint64_t deadline = start + t_ns;
        timespec ts{static_cast<time_t>(deadline / 1'000'000'000u),
                    static_cast<long>(deadline % 1'000'000'000u)};
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
        }
    }
};

void BM_VirtualFrames(benchmark::State& state) {
    for (auto _ : state) {
        pc::Pc m;
        for (int i = 0; i < 70000; ++i) wait_frame(m);
        benchmark::DoNotOptimize(m.clock.now_ns());
    }
    state.counters["frames"] = 70000;
}
BENCHMARK(BM_VirtualFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RealTimeFrames(benchmark::State& state) {
    for (auto _ : state) {
        pc::Pc m;
        RealTime host;
        m.set_host(&host);
        wait_frame(m);
        const uint64_t host_start = monotonic_ns();
        const double cpu_start = cpu_seconds();
        const uint64_t frame_start = pc::vga_timing::frame_at(m.clock.now_ns());
        while (monotonic_ns() - host_start < 10'000'000'000ull) wait_frame(m);
        const double host_s = (monotonic_ns() - host_start) / 1e9;
        const uint64_t frames = pc::vga_timing::frame_at(m.clock.now_ns()) - frame_start;
        state.counters["fps"] = frames / host_s;
        state.counters["cpu_percent"] = 100.0 * (cpu_seconds() - cpu_start) / host_s;
    }
}
BENCHMARK(BM_RealTimeFrames)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
