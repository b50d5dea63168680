// The speaker's sound, measured on the samples: pitch from the zero
// crossings, onsets and silences at their samples, the phase across a pitch
// change, timing over a long run, and what is left of inaudible tones.
#include "pc/speaker_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "pc/pit.h"

namespace {

using pc::SpeakerChange;
using pc::SpeakerSound;

constexpr uint64_t kSecondNs = 1'000'000'000;
constexpr uint64_t kMsNs = 1'000'000;  // exactly 48 samples

std::vector<int16_t> render(const std::vector<SpeakerChange>& changes, uint64_t until_ns) {
    SpeakerSound s;
    for (const SpeakerChange& c : changes) s.change(c);
    std::vector<int16_t> out;
    s.render_until(until_ns, out);
    return out;
}

// Where the signal crosses zero, in samples, from the cubic through the four
// samples around each sign change; offset is added to each.
std::vector<double> zero_crossings(const std::vector<int16_t>& s, double offset = 0) {
    std::vector<double> at;
    for (size_t n = 1; n < s.size(); ++n) {
        const double a = s[n - 1], b = s[n];
        if (!((a < 0 && b >= 0) || (a > 0 && b <= 0))) continue;
        double x = a / (a - b);  // straight-line estimate, refined below
        if (n >= 2 && n + 1 < s.size()) {
            const double p0 = s[n - 2], p3 = s[n + 1];
            // The Lagrange cubic through p0, a, b, p3 at -1, 0, 1, 2, solved by bisection.
            auto cubic = [&](double t) {
                return -p0 * t * (t - 1) * (t - 2) / 6 + a * (t + 1) * (t - 1) * (t - 2) / 2 -
                       b * (t + 1) * t * (t - 2) / 2 + p3 * (t + 1) * t * (t - 1) / 6;
            };
            double lo = 0, hi = 1;
            for (int i = 0; i < 40; ++i) {
                const double mid = (lo + hi) / 2;
                ((cubic(mid) < 0) == (a < 0) ? lo : hi) = mid;
            }
            x = (lo + hi) / 2;
        }
        at.push_back(offset + static_cast<double>(n - 1) + x);
    }
    return at;
}

double measured_hz(const std::vector<int16_t>& s) {
    const std::vector<double> at = zero_crossings(s);
    if (at.size() < 3) return 0;
    const double half_cycles = static_cast<double>(at.size() - 1);
    return half_cycles / 2 * SpeakerSound::kSampleRate / (at.back() - at.front());
}

double rms(const std::vector<int16_t>& s) {
    double sum = 0;
    for (const int16_t v : s) sum += static_cast<double>(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

// Amplitude of the component at freq_hz, through a Hann window.
double amplitude_at(const std::vector<int16_t>& s, double freq_hz) {
    const double w = 2 * std::numbers::pi * freq_hz / SpeakerSound::kSampleRate;
    double re = 0, im = 0;
    const double n_total = static_cast<double>(s.size());
    for (size_t n = 0; n < s.size(); ++n) {
        const double hann =
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) / n_total);
        re += s[n] * hann * std::cos(w * static_cast<double>(n));
        im += s[n] * hann * std::sin(w * static_cast<double>(n));
    }
    return std::hypot(re, im) * 4 / n_total;
}

// The ideal square's k-th edge after it starts, in samples: k half periods of
// divisor PIT clocks, computed exactly.
double ideal_edge(uint64_t k, uint64_t divisor) {
    const uint64_t num = k * divisor * SpeakerSound::kSampleRate, den = 2 * pc::kPitHz;
    return static_cast<double>(num / den) +
           static_cast<double>(num % den) / static_cast<double>(den);
}

TEST(SpeakerSound, PitchFollowsTheDivisor) {
    struct Case {
        uint16_t divisor;
        double freq_hz;
    };
    const Case cases[] = {{2712, 440}, {1193, 1000}, {62798, 19}, {36156, 33}, {0, 18.2065}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor);
        const std::vector<int16_t> s = render({{0, true, c.divisor}}, kSecondNs);
        ASSERT_EQ(s.size(), 48000u);
        EXPECT_NEAR(measured_hz(s), c.freq_hz, c.freq_hz * 0.005);
        EXPECT_NEAR(rms(s), SpeakerSound::kAmplitude, SpeakerSound::kAmplitude * 0.02);
    }
}

TEST(SpeakerSound, SilentWhenNotSounding) {
    const std::vector<SpeakerChange> cases[] = {
        {},
        {{0, false, 2712}},
        {{0, false, 1193}, {10 * kMsNs, false, 100}, {20 * kMsNs, false, 0}},
    };
    for (const auto& changes : cases) {
        const std::vector<int16_t> s = render(changes, 100 * kMsNs);
        ASSERT_EQ(s.size(), 4800u);
        EXPECT_EQ(s, std::vector<int16_t>(4800, 0));
    }
}

// A tone switched on at a whole sample is the tone from time 0, moved by
// exactly that many samples, with silence before it.
TEST(SpeakerSound, SwitchOnAtASampleShiftsTheTone) {
    const std::vector<int16_t> from_zero = render({{0, true, 2712}}, 100 * kMsNs);
    const std::vector<int16_t> later = render({{10 * kMsNs, true, 2712}}, 110 * kMsNs);
    ASSERT_EQ(later.size(), from_zero.size() + 480);
    EXPECT_EQ(std::vector<int16_t>(later.begin(), later.begin() + 480),
              std::vector<int16_t>(480, 0));
    EXPECT_EQ(std::vector<int16_t>(later.begin() + 480, later.end()), from_zero);
}

// Between samples: nothing before the switch-on, then the high half at once.
TEST(SpeakerSound, SwitchOnBetweenSamplesStartsAtTheNextSample) {
    for (const uint64_t on_ns : {uint64_t{20'843'750} /* sample 1000.5 */, uint64_t{20'833'334}}) {
        SCOPED_TRACE(on_ns);
        const std::vector<int16_t> s = render({{on_ns, true, 2712}}, 30 * kMsNs);
        const size_t first = 1001;  // the first sample after on_ns
        for (size_t n = 0; n < first; ++n) ASSERT_EQ(s[n], 0) << n;
        for (size_t n = first + 4; n < first + 50; ++n) EXPECT_GT(s[n], 6000) << n;
    }
}

// After switch-off the edge's tail dies away within its length, then exact zeros.
TEST(SpeakerSound, SwitchOffEndsInExactSilence) {
    for (const uint16_t divisor : {2712, 1193, 60}) {
        SCOPED_TRACE(divisor);
        const uint64_t off_ns = 50 * kMsNs + 7'777;
        const std::vector<int16_t> s =
            render({{0, true, divisor}, {off_ns, false, divisor}}, 100 * kMsNs);
        const size_t first_after = 2401;  // off_ns is sample 2400.37
        EXPECT_GT(rms(std::vector<int16_t>(s.begin(), s.begin() + first_after)), 5000);
        for (size_t n = first_after + SpeakerSound::kEdgeSamples; n < s.size(); ++n) {
            ASSERT_EQ(s[n], 0) << n;
        }
    }
}

// A new count takes over when the current half-cycle ends: the edges keep
// their places, the next half-cycles have the new length, no edge is added.
TEST(SpeakerSound, PitchChangeKeepsThePhase) {
    constexpr uint64_t kOld = 1193, kNew = 2386;  // 1000 Hz, then 500 Hz
    // The 20th edge is at 479.9 samples (9 998 475 ns); changes during its
    // half-cycle, just before it and at the start of the next one.
    for (const uint64_t change_ns :
         {uint64_t{9'700'000}, uint64_t{9'997'000}, uint64_t{10'000'000}}) {
        SCOPED_TRACE(change_ns);
        const std::vector<int16_t> s =
            render({{0, true, kOld}, {change_ns, true, kNew}}, 40 * kMsNs);
        // Edge 20 is the last of the old count when the change comes before
        // it, else edge 21 is.
        const uint64_t last_old = change_ns < 9'998'475 ? 20 : 21;
        std::vector<double> ideal;
        for (uint64_t k = 1; k <= last_old; ++k) ideal.push_back(ideal_edge(k, kOld));
        while (ideal.back() < 1800) ideal.push_back(ideal.back() + ideal_edge(1, kNew));
        // Half a new half-cycle past the last edge, well clear of any crossing.
        const double cutoff = ideal.back() + ideal_edge(1, kNew) / 2;
        std::vector<double> crossings = zero_crossings(s);
        std::erase_if(crossings, [&](double at) { return at > cutoff; });

        ASSERT_EQ(crossings.size(), ideal.size());
        const double delay = crossings[0] - ideal[0];  // the band-limited edge's own lag
        EXPECT_GT(delay, 0);
        EXPECT_LT(delay, 4);
        for (size_t i = 0; i < ideal.size(); ++i)
            EXPECT_NEAR(crossings[i] - ideal[i], delay, 0.05) << i;
    }
}

// Ten minutes of 1000 Hz rendered a frame at a time, as a host does: exactly
// 28 800 000 samples. Edge 1 193 182 of this tone falls exactly on sample
// 28 632 000 (596.5 s), so once that edge's tail has passed, the tone from
// there on is the tone from time 0, sample for sample.
TEST(SpeakerSound, NoDriftOverTenMinutes) {
    constexpr uint64_t kDivisor = 1193, kEnd = 600 * kSecondNs, kFrameNs = 14'268'000;
    constexpr uint64_t kRepeatFrom = 28'632'000 + SpeakerSound::kEdgeSamples;
    SpeakerSound s;
    s.change({0, true, kDivisor});
    std::vector<int16_t> frame, late;
    for (uint64_t t = kFrameNs;; t += kFrameNs) {
        frame.clear();
        const uint64_t start = s.samples_rendered();
        s.render_until(std::min(t, kEnd), frame);
        ASSERT_EQ(s.samples_rendered(), start + frame.size());
        for (uint64_t n = std::max(start, kRepeatFrom); n < s.samples_rendered(); ++n) {
            late.push_back(frame[n - start]);
        }
        if (t >= kEnd) break;
    }
    EXPECT_EQ(s.samples_rendered(), 28'800'000u);

    const std::vector<int16_t> early = render({{0, true, kDivisor}}, 4 * kSecondNs);
    ASSERT_EQ(late.size(), 28'800'000 - kRepeatFrom);
    EXPECT_TRUE(std::equal(late.begin(), late.end(), early.begin() + SpeakerSound::kEdgeSamples));
}

// Tones above the Nyquist frequency leave (almost) nothing; a tone just below
// 20 kHz keeps its fundamental without audible aliases of its harmonics.
TEST(SpeakerSound, AboveNyquistIsSuppressed) {
    const double audible = rms(render({{0, true, 2712}}, 200 * kMsNs));
    for (const uint16_t divisor : {1, 2, 3, 10, 30, 40, 49}) {
        SCOPED_TRACE(divisor);
        EXPECT_LT(rms(render({{0, true, divisor}}, 200 * kMsNs)), audible * 0.01);
    }

    constexpr uint16_t kDivisor = 60;
    const double f0 = double{pc::kPitHz} / kDivisor;  // 19 886 Hz
    const std::vector<int16_t> s = render({{0, true, kDivisor}}, kSecondNs);
    const double fundamental = amplitude_at(s, f0);
    EXPECT_GT(fundamental, SpeakerSound::kAmplitude * 0.5);
    // Odd harmonics folded back below Nyquist; an unfiltered square has them
    // at 1/3, 1/5, ... of the fundamental.
    for (const int harmonic : {3, 5, 7, 9, 11}) {
        SCOPED_TRACE(harmonic);
        const double h = harmonic * f0;
        const double folded =
            std::abs(h - SpeakerSound::kSampleRate * std::round(h / SpeakerSound::kSampleRate));
        EXPECT_LT(amplitude_at(s, folded), fundamental * 1e-3) << folded << " Hz";
    }
}

// An inaudible count silences the tone at the end of its half-cycle; an
// audible one brings it back at once, on its high half.
TEST(SpeakerSound, PitchChangesIntoAndOutOfTheInaudible) {
    const std::vector<int16_t> s =
        render({{0, true, 2712}, {5 * kMsNs, true, 20}, {50 * kMsNs, true, 2712}}, 60 * kMsNs);
    // The half-cycle running at 5 ms (240 samples) ends with edge 5, at 272.7.
    const size_t edge = static_cast<size_t>(std::ceil(ideal_edge(5, 2712)));
    EXPECT_GT(s[edge - 10], 6000);
    for (size_t n = edge + SpeakerSound::kEdgeSamples; n < 2400; ++n) ASSERT_EQ(s[n], 0) << n;
    for (size_t n = 2404; n < 2450; ++n) EXPECT_GT(s[n], 6000) << n;
}

// The same changes give the same samples however the rendering is split and
// whenever the changes are handed over before their time.
TEST(SpeakerSound, SamplesDoNotDependOnHowRenderingIsSplit) {
    const std::vector<SpeakerChange> changes = {
        {1'234'567, true, 2712}, {3'000'001, true, 1193}, {7'654'321, false, 1193},
        {7'700'000, true, 60},   {9'000'000, true, 0},    {12'345'678, false, 0},
    };
    const std::vector<int16_t> whole = render(changes, 20 * kMsNs);

    SpeakerSound s;
    std::vector<int16_t> pieces;
    size_t next = 0;
    for (uint64_t t = 0; t <= 20 * kMsNs; t += 333'333) {
        while (next < changes.size() && changes[next].time_ns < t + 500'000)
            s.change(changes[next++]);
        s.render_until(t, pieces);
    }
    s.render_until(20 * kMsNs, pieces);
    EXPECT_EQ(pieces, whole);
}

TEST(SpeakerSound, RendersTheSamplesBeforeTheTime) {
    struct Case {
        uint64_t t_ns;
        uint64_t samples;
    };
    // Sample n is at n / 48000 s: 20 833.3 ns apart.
    const Case cases[] = {{0, 0},      {1, 1},          {20'833, 1},       {20'834, 2},
                          {kMsNs, 48}, {kMsNs + 1, 49}, {kSecondNs, 48000}};
    for (const Case& c : cases) {
        SpeakerSound s;
        std::vector<int16_t> out;
        s.render_until(c.t_ns, out);
        EXPECT_EQ(s.samples_rendered(), c.samples) << c.t_ns;
        EXPECT_EQ(out.size(), c.samples) << c.t_ns;
    }
}

}  // namespace
