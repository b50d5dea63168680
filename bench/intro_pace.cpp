// Displayed frames per pass of every intro loop that is paced by the retrace,
// on every machine of pc::timing, for the resource image this binary is
// built with: the README's table. Each loop runs on a fresh machine, as the
// driver runs it, and the retrace starts that pass during each of its passes
// are counted on the emulated clock; nothing here reads the host's time.
//
// Also printed: how far into the 64 us retrace the work between a loop's two
// retrace waits reaches, which is the margin a pass of one frame has.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "intro/band.h"
#include "intro/driver.h"
#include "intro/intro.h"
#include "intro/music.h"
#include "intro/palette_cycle.h"
#include "intro/primitives.h"
#include "intro/transitions.h"
#include "pc/vga_timing.h"

namespace {
namespace vt = pc::vga_timing;

// Retrace starts at or before t: a displayed frame ends at each.
uint64_t retraces(uint64_t t_ns) {
    const uint64_t k = vt::frame_at(t_ns);
    return t_ns >= vt::retrace_start_ns(k) ? k + 1 : k;
}
// Time since the last retrace start.
uint64_t into_retrace(uint64_t t_ns) {
    const uint64_t k = vt::frame_at(t_ns);
    const uint64_t start =
        t_ns >= vt::retrace_start_ns(k) ? vt::retrace_start_ns(k) : vt::retrace_start_ns(k - 1);
    return t_ns - start;
}

// "n" when frames is n per step, else the whole: "133 in 200 steps".
std::string over_steps(uint64_t frames, int steps) {
    if (frames % steps == 0) return std::to_string(frames / steps);
    return std::to_string(frames) + " in " + std::to_string(steps) + " steps";
}

// A machine with the image loaded, the timer hooked for the music, the video
// mode set and, in mode 13h, the picture's palette and the band's font, as
// the driver leaves things before the loop measured.
struct Run {
    Run(const pc::timing::Costs& costs, uint8_t mode) : m(costs) {
        pc::Regs r = pc::regs_ah(0x00, mode);
        m.interrupt(0x10, r);
        in = std::make_unique<intro::Intro>(m, intro::start_intro(m, intro::kBuiltResources));
        intro::MusicReset(in->d.Music, in->d.Song);
        m.set_vector(0x1C, m.register_routine([this] {
            intro::TimerTick(m, in->d.Music, in->d.Song, in->d.Tables);
        }));
        if (mode == 0x13) {
            intro::LoadPicturePalette(*in);
            intro::SetupFont(*in);
        }
        start = m.clock.now_ns();
    }
    uint64_t frames() const { return retraces(m.clock.now_ns()) - retraces(start); }

    pc::Pc m;
    std::unique_ptr<intro::Intro> in;
    uint64_t start = 0;
};

struct Row {
    std::string phase;
    std::string frames;   // per pass
    std::string retrace;  // how far the work between the waits reaches into the retrace
};

std::string us(uint64_t ns) {
    char s[32];
    std::snprintf(s, sizeof s, "%.1f us", ns / 1000.0);
    return s;
}
std::string of_retrace(uint64_t ns) {
    char s[48];
    std::snprintf(s, sizeof s, "%s (%.0f%%)", us(ns).c_str(), 100.0 * ns / vt::kRetraceNs);
    return s;
}
// Frames per pass as "n" when every pass took n, else the passes by frames.
std::string per_pass(const std::map<uint64_t, int>& histogram) {
    if (histogram.size() == 1) return std::to_string(histogram.begin()->first);
    std::string s;
    for (const auto& [frames, passes] : histogram)
        s += (s.empty() ? "" : ", ") + std::to_string(frames) + " (" + std::to_string(passes) +
             " passes)";
    return s;
}

// Passes of more than one frame, as runs of the scroll text they ended in.
struct SlowRun {
    uint64_t frames = 0;
    int first = 0, last = 0, passes = 0;
};

// The main loop: CycleTick, ScrollStep, BounceStep, ComposeBand, the key
// test, until the scroll text has been read once to its end mark.
void main_loop(const pc::timing::Costs& costs, std::vector<Row>& rows, std::vector<SlowRun>& slow,
               std::string& text) {
    Run run(costs, 0x13);
    intro::Intro& in = *run.in;
    text.assign(reinterpret_cast<const char*>(in.d.ScrollText));
    std::map<uint64_t, int> histogram;
    // The furthest a pass of one frame reaches; with none, the nearest any does.
    uint64_t reach_one = 0, reach_any = ~0ull;
    bool started = false;
    for (;;) {
        const uint64_t before = retraces(run.m.clock.now_ns());
        intro::CycleTick(run.m, in.d.Slots, in.d.ColourScratch);
        intro::ScrollStep(in);
        intro::BounceStep(in);
        // ComposeBand's wait is one status read when the retrace is still on.
        const uint64_t at_wait = into_retrace(run.m.clock.now_ns()) + costs.port_access_ns;
        intro::ComposeBand(in);
        pc::Regs poll = pc::regs_ah(0x01);
        run.m.interrupt(0x16, poll);
        const uint64_t frames = retraces(run.m.clock.now_ns()) - before;
        ++histogram[frames];
        if (frames == 1) reach_one = std::max(reach_one, at_wait);
        reach_any = std::min(reach_any, at_wait);
        const int at = in.d.TextIndex == 0xFFFF ? 0 : in.d.TextIndex;  // 0xFFFF: before the start
        if (frames > 1) {
            if (slow.empty() || slow.back().frames != frames || at > slow.back().last + 8)
                slow.push_back({frames, at, at, 0});
            slow.back().last = std::max(slow.back().last, at);
            ++slow.back().passes;
        }
        if (in.d.TextIndex == 0xFFFF && started) break;  // the end mark: read once
        started = started || in.d.TextIndex != 0xFFFF;
    }
    rows.push_back({"main loop pass (band step, CycleTick)", per_pass(histogram),
                    of_retrace(reach_one != 0 ? reach_one : reach_any)});
}

// A seam routine whole: its frames over its steps, exact when they divide.
using Seam = void (*)(pc::Pc&, intro::SeamData&);
void seam(const pc::timing::Costs& costs, const char* name, Seam effect, uint8_t mode, int steps,
          std::vector<Row>& rows, uint64_t reach_ns) {
    Run run(costs, mode);
    intro::SeamData s = run.in->seams();
    effect(run.m, s);
    rows.push_back(
        {name, over_steps(run.frames(), steps), reach_ns != 0 ? of_retrace(reach_ns) : "-"});
}

// How far CycleTick's rotations reach into the retrace its wait began, and
// the wipe's second wait with them.
uint64_t cycle_reach(const pc::timing::Costs& costs) {
    Run run(costs, 0x13);
    intro::CycleTick(run.m, run.in->d.Slots, run.in->d.ColourScratch);
    return into_retrace(run.m.clock.now_ns()) + costs.port_access_ns;
}
// How far a fade step's palette write reaches into the retrace of its wait.
uint64_t fade_reach(const pc::timing::Costs& costs) {
    Run run(costs, 0x13);
    intro::SeamData s = run.in->seams();
    intro::FadeOutStep(run.m, s);
    return into_retrace(run.m.clock.now_ns()) + costs.port_access_ns;
}

// FadeOutRunning's steps, each a fade step and, but for the last, a band
// pass (its order, with the frames counted from one fade step to the next).
void fade_out_running(const pc::timing::Costs& costs, std::vector<Row>& rows) {
    Run run(costs, 0x13);
    intro::Intro& in = *run.in;
    intro::SeamData s = in.seams();
    std::map<uint64_t, int> histogram;
    uint64_t last = 0;
    for (int step = 0; step < 64; ++step) {
        intro::FadeOutStep(run.m, s);
        const uint64_t now = retraces(run.m.clock.now_ns());
        if (step > 0) ++histogram[now - last];
        last = now;
        if (step == 63) break;
        intro::CycleTick(run.m, in.d.Slots, in.d.ColourScratch);
        intro::ScrollStep(in);
        intro::BounceStep(in);
        intro::ComposeBand(in);
    }
    rows.push_back({"fade-out step with the band (FadeOutRunning)", per_pass(histogram),
                    of_retrace(fade_reach(costs))});
}

}  // namespace

int main() {
    std::vector<std::vector<Row>> by_machine;
    std::vector<std::vector<SlowRun>> slow_by_machine;
    std::string text;
    for (const pc::timing::NamedMachine& machine : pc::timing::kMachines) {
        const pc::timing::Costs& c = *machine.costs;
        std::vector<Row> rows;
        std::vector<SlowRun> slow;
        main_loop(c, rows, slow, text);
        const uint64_t cycle = cycle_reach(c);
        seam(c, "wipe step (RowsUp, RowsDown)", intro::RowsUp, 0x13, 200, rows, cycle);
        seam(c, "wipe step (ColumnsLeft, ColumnsRight)", intro::ColumnsRight, 0x13, 320, rows,
             cycle);
        seam(c, "wipe step (RowsInward, RowsOutward)", intro::RowsOutward, 0x13, 100, rows, cycle);
        seam(c, "wipe step (ColumnsInward, ColumnsOutward)", intro::ColumnsOutward, 0x13, 160, rows,
             cycle);
        seam(c, "fade-in step (FadeIn)", intro::FadeIn, 0x13, 64, rows, 0);
        seam(c, "text fade step (PreFadeText)", intro::PreFadeText, 0x03, 64, rows, 0);
        fade_out_running(c, rows);
        by_machine.push_back(rows);
        slow_by_machine.push_back(slow);
    }

    std::printf("| loop |");
    for (const auto& machine : pc::timing::kMachines)
        std::printf(" %s: frames per pass |", machine.name);
    for (const auto& machine : pc::timing::kMachines)
        std::printf(" %s: retrace used |", machine.name);
    std::printf("\n|---|");
    for (size_t i = 0; i < 2 * std::size(pc::timing::kMachines); ++i) std::printf("---|");
    std::printf("\n");
    for (size_t r = 0; r < by_machine[0].size(); ++r) {
        std::printf("| %s |", by_machine[0][r].phase.c_str());
        for (const auto& rows : by_machine) std::printf(" %s |", rows[r].frames.c_str());
        for (const auto& rows : by_machine) std::printf(" %s |", rows[r].retrace.c_str());
        std::printf("\n");
    }
    for (size_t i = 0; i < slow_by_machine.size(); ++i) {
        std::printf("\n%s: main-loop passes of more than one frame, by the text they ended in:\n",
                    pc::timing::kMachines[i].name);
        for (const SlowRun& r : slow_by_machine[i]) {
            const int from = std::max(0, r.first - 4);
            std::string around = text.substr(size_t(from), size_t(r.last - from + 1));
            std::replace(around.begin(), around.end(), '\n', ' ');
            std::replace(around.begin(), around.end(), '\r', ' ');
            if (around.size() > 100)
                around = around.substr(0, 48) + " ... " + around.substr(around.size() - 48);
            std::printf("  %llu frames, %d passes, text %d-%d: \"%s\"\n",
                        static_cast<unsigned long long>(r.frames), r.passes, r.first, r.last,
                        around.c_str());
        }
    }
    return 0;
}
