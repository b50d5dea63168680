// The sound the tests read back: samples of WAVs and of what an audio device
// played, a tone's pitch, and what the device played found in the tests' own
// model of the speaker (tests/fixtures/speaker_rc.h) applied to a headless WAV.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// 16-bit samples of a WAV's data chunk, or of a headerless file (SDL's disk
// audio driver writes one).
std::vector<int16_t> wav_samples(const std::string& bytes);
std::vector<int16_t> raw_samples(const std::string& bytes);

// Rising zero crossings per second over samples [from, to), interpolated.
double measured_hz(const std::vector<int16_t>& s, size_t from, size_t to);

// Whether got[from, from + length) is somewhere in want[want_from, want_to)
// sample for sample (within 2, the rounding of two filters).
bool stretch_found(const std::vector<int16_t>& got, size_t from, size_t length,
                   const std::vector<int16_t>& want, size_t want_from = 0,
                   size_t want_to = SIZE_MAX);

// The device played the two notes of the tests' tone program whose headless
// WAV is wav, through the speaker: empty, or what is wrong. A busy host may
// let the device run dry for a moment anywhere, so each note is given several
// places to show one whole stretch.
std::string two_notes_played(const std::vector<int16_t>& wav, const std::vector<int16_t>& played);

// The device played seconds of the tune whose headless WAV is wav, through
// the speaker, from its first loud sample: at least `needed` of `seconds`
// show a tenth of a second sample for sample; empty, or what is wrong.
std::string tune_played(const std::vector<int16_t>& wav, const std::vector<int16_t>& played,
                        size_t seconds, size_t needed);

}  // namespace e2e
