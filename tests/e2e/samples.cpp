#include "tests/e2e/samples.h"

#include <algorithm>
#include <cstdlib>

#include "tests/fixtures/speaker_rc.h"

namespace e2e {
namespace {

constexpr int kLoud = 2000;

std::vector<int16_t> samples_from(const std::string& bytes, size_t at) {
    std::vector<int16_t> out;
    for (size_t i = at; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<int16_t>(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    return out;
}

size_t first_loud(const std::vector<int16_t>& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) > kLoud) return i;
    return s.size();
}

size_t last_loud(const std::vector<int16_t>& s) {
    for (size_t i = s.size(); i > 0; --i)
        if (std::abs(s[i - 1]) > kLoud) return i - 1;
    return 0;
}

}  // namespace

std::vector<int16_t> wav_samples(const std::string& bytes) {
    const size_t at = bytes.find("data");
    return at == std::string::npos ? std::vector<int16_t>{} : samples_from(bytes, at + 8);
}

std::vector<int16_t> raw_samples(const std::string& bytes) {
    return samples_from(bytes, 0);
}

double measured_hz(const std::vector<int16_t>& s, size_t from, size_t to) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at =
                static_cast<double>(i - 1) + static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * 48000.0 / (last - first) : 0;
}

bool stretch_found(const std::vector<int16_t>& got, size_t from, size_t length,
                   const std::vector<int16_t>& want, size_t want_from, size_t want_to) {
    if (from + length > got.size()) return false;
    want_to = std::min(want_to, want.size());
    for (size_t at = want_from; at + length <= want_to; ++at) {
        size_t i = 0;
        while (i < length && std::abs(got[from + i] - want[at + i]) <= 2) ++i;
        if (i == length) return true;
    }
    return false;
}

std::string two_notes_played(const std::vector<int16_t>& wav, const std::vector<int16_t>& got) {
    const std::vector<int16_t> want = testing_support::speaker_cone(wav);
    const size_t w0 = first_loud(want), g0 = first_loud(got);
    if (w0 >= want.size()) return "the headless WAV holds no sound";
    if (g0 >= got.size()) return "the device played no sound";
    const size_t w1 = last_loud(want), g1 = last_loud(got);
    if (g1 <= g0 + 9600) return "the device played less than a fifth of a second";
    // A stretch of each note as the device played it is in the filtered WAV,
    // sample for sample. (A host too slow for real time, as under the
    // sanitizers, drops or pads the sound between such stretches.) Each note
    // lasts 14400 samples.
    constexpr size_t kStretch = 2400;
    auto found_in_note = [&](size_t first, bool forward) {
        for (size_t k = 0; k < 10; ++k) {
            if (!forward && first < k * 1200) break;
            const size_t from = forward ? first + k * 1200 : first - k * 1200;
            if (stretch_found(got, from, kStretch, want, w0, w1 + 1)) return true;
        }
        return false;
    };
    if (!found_in_note(g0, true)) return "the first note is not the headless one filtered";
    if (!found_in_note(g1 + 1 - kStretch, false))
        return "the second note is not the headless one filtered";
    // Both notes, as long as they were, then silence.
    const long played = static_cast<long>(g1 - g0), written = static_cast<long>(w1 - w0);
#if defined(__SANITIZE_ADDRESS__)
    const long slack = written / 4;
#else
    const long slack = 4800;  // within 0.1 s: a busy host may pad a gap
#endif
    if (std::abs(played - written) > slack)
        return "the device played " + std::to_string(played) + " samples of sound, the WAV holds " +
               std::to_string(written);
    return {};
}

std::string tune_played(const std::vector<int16_t>& wav, const std::vector<int16_t>& got,
                        size_t seconds, size_t needed) {
    const std::vector<int16_t> want = testing_support::speaker_cone(wav);
    size_t g0 = 0;
    while (g0 < got.size() && std::abs(got[g0]) <= kLoud) ++g0;
    if (g0 + seconds * 48000 >= got.size())
        return "the device played less than " + std::to_string(seconds) + " seconds of the tune";
    // Stretches of a tenth of a second, one a second, each found sample for
    // sample in the filtered WAV; each second is given ten places to show one
    // whole stretch, as a moment of a dry device may fall anywhere.
    constexpr size_t kStretch = 4800;
    auto found_in_second = [&](size_t second) {
        for (size_t k = 0; k < 10; ++k)
            if (stretch_found(got, g0 + 1200 + second * 48000 + k * kStretch, kStretch, want))
                return true;
        return false;
    };
    size_t matched = 0;
    for (size_t second = 0; second < seconds; ++second) matched += found_in_second(second) ? 1 : 0;
    if (matched < needed)
        return std::to_string(matched) + " of " + std::to_string(seconds) +
               " seconds of the tune are the headless WAV filtered";
    return {};
}

}  // namespace e2e
