// The speaker as a headless run records it: the WAV of a program that plays
// 440 Hz and then 880 Hz through the timer and port 61h.
#include <gtest/gtest.h>

#include "tests/e2e/run_program.h"
#include "tests/e2e/samples.h"

namespace {
using e2e::measured_hz;
using e2e::run_program;
using e2e::TempDir;

TEST(Sound, TheWavOfA440HzToneMeasures440Hz) {
    TempDir dir;
    const auto wav = dir.path() / "tone.wav";
    const auto res = run_program(QUAGMZ_TONE_BIN, {"--display", "headless", "--wav", wav.string()});
    ASSERT_EQ(res.status, 0) << res.err;
    const std::string bytes = dir.read("tone.wav");
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    const std::vector<int16_t> samples = e2e::wav_samples(bytes);
    // Silence for the first 0.2 s, then 0.3 s of each note.
    for (size_t i = 0; i < 9000; ++i) ASSERT_EQ(samples[i], 0) << i;
    EXPECT_NEAR(measured_hz(samples, 11000, 23000), 440.0, 440.0 * 0.005);
    EXPECT_NEAR(measured_hz(samples, 26000, 38000), 880.0, 880.0 * 0.005);
}

}  // namespace
