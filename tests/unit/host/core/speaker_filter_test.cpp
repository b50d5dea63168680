// The speaker as the window and the page play it: the volume, and the cone's
// low-pass against the tests' own RC model and its known figures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host/core/window_layout.h"
#include "tests/fixtures/speaker_rc.h"

namespace {
using testing_support::speaker_cone;

TEST(SpeakerFilter, VolumeScalesAndTheEdgesAreRounded) {
    std::vector<int16_t> square;
    for (int i = 0; i < 480; ++i) square.push_back(i % 48 < 24 ? 8000 : -8000);  // 1 kHz
    struct Case {
        int volume;
        int plateau;
    } cases[] = {{50, 8000}, {100, 16000}, {25, 4000}, {0, 0}};
    for (const Case& c : cases) {
        host::window::SpeakerFilter filter(c.volume);
        std::vector<int16_t> out;
        filter.process(square, out);
        ASSERT_EQ(out.size(), square.size());
        // Settled at the end of each half period; the first sample after an
        // edge is part of the way there, not all of it.
        EXPECT_NEAR(out[23 + 48], c.plateau, 2) << "volume " << c.volume;
        EXPECT_NEAR(out[47 + 48], -c.plateau, 2) << "volume " << c.volume;
        if (c.volume > 0) {
            EXPECT_GT(out[48], 0);
            EXPECT_LT(out[48], c.plateau);
            EXPECT_LT(out[24 + 48], c.plateau);
            EXPECT_GT(out[24 + 48], -c.plateau);
        }
    }
}

// A step through an RC low-pass at 8 kHz sampled at 48 kHz reaches
// 1 - e^(-n pi / 3) of its height after n samples.
TEST(SpeakerFilter, AStepRisesAsAnRcLowPassAtEightKilohertz) {
    const std::vector<int16_t> step(6, 10000);
    std::vector<int16_t> out;
    host::window::SpeakerFilter(50).process(step, out);
    const int want[] = {6491, 8769, 9568, 9848};
    for (size_t n = 0; n < std::size(want); ++n) EXPECT_NEAR(out[n], want[n], 1) << "sample " << n;
    EXPECT_EQ(speaker_cone(step), out) << "the tests' own model";
}

// The model agrees with the filter sample for sample on a tone at each
// volume, and tells a filter of another cutoff from it.
TEST(SpeakerFilter, ItsCutoffIsTheModelsAndAnotherIsTold) {
    std::vector<int16_t> square;
    for (int i = 0; i < 4800; ++i) square.push_back(i % 110 < 55 ? 9000 : -9000);  // 436 Hz
    auto largest_difference = [&](int volume, double cutoff_hz) {
        std::vector<int16_t> out;
        host::window::SpeakerFilter(volume, cutoff_hz).process(square, out);
        const std::vector<int16_t> want = speaker_cone(square, volume);
        int most = 0;
        for (size_t i = 0; i < out.size(); ++i) most = std::max(most, std::abs(out[i] - want[i]));
        return most;
    };
    for (const int volume : {25, 50, 100}) {
        SCOPED_TRACE(volume);
        EXPECT_LE(largest_difference(volume, host::window::SpeakerFilter::kCutoffHz), 1);
        EXPECT_GT(largest_difference(volume, 6000), 100);
        EXPECT_GT(largest_difference(volume, 11000), 100);
    }
}

}  // namespace
