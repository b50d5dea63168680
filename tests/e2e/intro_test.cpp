// The real intro and showcase binaries, headless: the text screen they leave,
// the keys they leave behind, the band and the palette cycling in the
// recorded frames, and each intro's tune in the speaker's WAV.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "media/png.h"
#include "pc/raster.h"
#include "tests/e2e/run_program.h"
#include "tests/e2e/samples.h"
#include "tools/build/intro_image/resources.h"

namespace {
using e2e::measured_hz;
using e2e::run_program;
using e2e::TempDir;
namespace fs = std::filesystem;

const std::string kIssue = std::string(QUAGMZ_SOURCE_DIR) + "/issue/intro/";
const std::string kShowcase = std::string(QUAGMZ_SOURCE_DIR) + "/showcase/";
constexpr int kBandRows = 34;

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The words of one "key = value" line of a settings file.
std::vector<int> setting(const std::string& path, const std::string& key) {
    std::istringstream in(read_text(path));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string k, eq;
        if (!(words >> k >> eq) || k != key || eq != "=") continue;
        std::vector<int> values;
        for (int v; words >> v;) values.push_back(v);
        return values;
    }
    return {};
}

// The issue's picture as the DAC shows it, and what its settings say about
// the band and the cycled ranges.
struct IssueLook {
    media::IndexedImage picture;
    std::array<std::array<uint8_t, 3>, 256> shown{};
    std::vector<std::pair<int, int>> ranges;  // cycled entries, first and last
    int band_colour = 0, below_band = 0, left = 0, right = 0, step = 0;

    void load() {
        std::string error;
        static intro::PictureBlock block;
        ASSERT_TRUE(intro_tools::parse_picture_grid(read_text(kIssue + "picture.pix"),
                                                    "picture.pix", block, error))
            << error;
        picture.width = 320;
        picture.height = 200;
        picture.pixels.assign(&block.Pixels[0][0], &block.Pixels[0][0] + sizeof block.Pixels);
        for (size_t i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                shown[i][c] = pc::dac_to_8bit(block.Palette[i * 3 + size_t(c)]);
        const std::string s = kIssue + "settings.txt";
        for (int k = 0; k < 16; ++k) {
            const auto v = setting(s, "cycle." + std::to_string(k));
            if (v.size() != 4 || v[3] == 2) continue;
            ASSERT_EQ(v[3], 0) << "the checks below follow ranges cycled toward their last entry";
            ASSERT_LE(v[2], 1) << "the checks below follow ranges rotated on every pass";
            ranges.emplace_back(v[0], v[1]);
        }
        ASSERT_FALSE(ranges.empty());
        // A rotation is told by the colours moving: a range's entries must differ.
        for (const auto& [first, last] : ranges)
            for (int a = first; a <= last; ++a)
                for (int b = a + 1; b <= last; ++b) ASSERT_NE(shown[a], shown[b]) << a << " " << b;
        band_colour = setting(s, "band.colour").at(0);
        below_band = setting(s, "band.bottom").at(0) + kBandRows;
        left = setting(s, "band.left").at(0);
        right = setting(s, "band.right").at(0);
        step = setting(s, "band.step").at(0);
        // A glyph pixel is told by its colour: no pixel of the picture may show it.
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            ASSERT_NE(shown[picture.pixels[i]], shown[band_colour]) << "pixel " << i;
    }
    bool cycled(int index) const {
        return std::any_of(ranges.begin(), ranges.end(),
                           [&](const auto& r) { return index >= r.first && index <= r.second; });
    }
    const uint8_t* at(const media::RgbImage& f, size_t pixel) const { return &f.rgb[pixel * 3]; }
    // Every pixel below the band's reach that no cycling touches shows the picture's colour.
    bool shows_picture(const media::RgbImage& f) const {
        if (f.width != 320 || f.height != 200) return false;
        for (size_t i = size_t(below_band) * 320; i < picture.pixels.size(); ++i) {
            const uint8_t p = picture.pixels[i];
            if (!cycled(p) && std::memcmp(at(f, i), shown[p].data(), 3) != 0) return false;
        }
        return true;
    }
    // 0: the ranges stand still; 1: each moved one entry toward its last; -1: anything else.
    int rotation(const media::RgbImage& before, const media::RgbImage& after) const {
        int moved = 0, still = 0;
        for (const auto& [first, last] : ranges) {
            for (int e = first; e <= last; ++e) {
                const int from = e == first ? last : e - 1;
                const size_t p = pixel_of(e), q = pixel_of(from);
                if (std::memcmp(at(after, p), at(before, q), 3) == 0) ++moved;
                if (std::memcmp(at(after, p), at(before, p), 3) == 0) ++still;
            }
        }
        int count = 0;
        for (const auto& [first, last] : ranges) count += last - first + 1;
        return still == count ? 0 : moved == count ? 1 : -1;
    }
    // A pixel of that entry that the band never covers.
    size_t pixel_of(int entry) const {
        for (size_t i = size_t(below_band) * 320; i < picture.pixels.size(); ++i)
            if (picture.pixels[i] == entry) return i;
        ADD_FAILURE() << "the picture has no pixel of entry " << entry << " below the band";
        return 0;
    }
    std::vector<bool> glyphs(const media::RgbImage& f) const {
        std::vector<bool> mask(size_t(below_band) * 320);
        for (size_t i = 0; i < mask.size(); ++i)
            mask[i] = std::memcmp(at(f, i), shown[band_colour].data(), 3) == 0;
        return mask;
    }
    // The rows the band moved by when after is before one step to the left; none when it is not.
    std::optional<int> band_step(const std::vector<bool>& before,
                                 const std::vector<bool>& after) const {
        for (int dy = -1; dy <= 1; ++dy) {
            bool same = true;
            for (int y = 0; y < below_band && same; ++y)
                for (int x = left; x < right - step && same; ++x) {
                    const int from = y - dy;
                    const bool was =
                        from >= 0 && from < below_band && before[size_t(from) * 320 + x + step];
                    same = after[size_t(y) * 320 + x] == was;
                }
            if (same) return dy;
        }
        return std::nullopt;
    }
};

std::vector<media::RgbImage> read_frames(const fs::path& dir) {
    std::vector<media::RgbImage> frames;
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", n);
        if (!fs::exists(dir / name)) break;
        media::RgbImage f;
        std::string error;
        EXPECT_TRUE(media::read_png((dir / name).string(), f, error)) << error;
        frames.push_back(std::move(f));
    }
    return frames;
}

// Runs the issue's intro headless with the key script and more options,
// recording every displayed frame into DIR/frames; the run's result.
e2e::RunResult recorded_run(const TempDir& dir, const std::string& keys,
                            std::vector<std::string> more) {
    const fs::path frames_dir = dir.path() / "frames";
    fs::create_directories(frames_dir);
    std::vector<std::string> args = {"--display", "headless", "--keys",
                                     keys,        "--record", frames_dir.string()};
    args.insert(args.end(), more.begin(), more.end());
    return run_program(QUAGMZ_INTRO_BIN, args, dir.path());
}

// The whole picture in (the in-transition's last columns), then the first
// faded frame: indices into frames.
std::pair<size_t, size_t> picture_shown(const IssueLook& look,
                                        const std::vector<media::RgbImage>& frames) {
    size_t in = 0;
    while (in < frames.size() && !look.shows_picture(frames[in])) ++in;
    size_t fade = in;
    while (fade < frames.size() && look.shows_picture(frames[fade])) ++fade;
    EXPECT_LT(fade, frames.size()) << "no fade after the picture";
    return {in, fade};
}

TEST(Intro, HelpNamesTheHostOptions) {
    const auto res = run_program(QUAGMZ_INTRO_BIN, {"--help"});
    EXPECT_EQ(res.status, 0) << res.err;
    for (const char* option :
         {"usage: intro", "--display", "--keys", "--dump-keys", "--record", "--wav"})
        EXPECT_NE(res.out.find(option), std::string::npos) << option;
}

TEST(Intro, BothEndOnTheExitLineInTextMode) {
    std::string exit_line = read_text(kIssue + "exit.txt");
    exit_line = exit_line.substr(0, exit_line.find_first_of("\r\n"));
    ASSERT_EQ(exit_line.size(), 64u);
    for (const char* program : {QUAGMZ_INTRO_BIN, QUAGMZ_SHOWCASE_BIN}) {
        SCOPED_TRACE(program);
        TempDir dir;
        const auto res = run_program(
            program,
            {"--display", "headless", "--keys", "wait:6500 space", "--dump-text", "text.txt",
             "--dump-attrs", "attrs.txt", "--dump-cursor", "cursor.txt", "--dump-keys", "keys.txt"},
            dir.path());
        EXPECT_EQ(res.status, 0) << res.err;
        EXPECT_EQ(res.out, "\r");
        std::istringstream text(dir.read("text.txt"));
        std::vector<std::string> rows;
        for (std::string row; std::getline(text, row);) rows.push_back(row);
        ASSERT_EQ(rows.size(), 25u);
        EXPECT_EQ(rows[0], exit_line + std::string(16, ' '));
        for (size_t r = 1; r < rows.size(); ++r)
            EXPECT_EQ(rows[r], std::string(80, ' ')) << "row " << r;
        std::string attrs = dir.read("attrs.txt");
        attrs.erase(std::remove(attrs.begin(), attrs.end(), '\n'), attrs.end());
        std::string light_grey;
        for (int i = 0; i < 25 * 80; ++i) light_grey += "07";
        EXPECT_EQ(attrs, light_grey);
        EXPECT_EQ(dir.read("cursor.txt").substr(0, 4), "1 1 ");
        EXPECT_EQ(dir.read("keys.txt"), "") << "the ending key is read";
    }
}

TEST(Intro, AKeyDuringTheInTransitionGivesOnePassBeforeTheFade) {
    IssueLook look;
    ASSERT_NO_FATAL_FAILURE(look.load());
    TempDir dir;
    // On the ISA PC, whose in-transition takes two frames a step, 3 s is
    // still inside it.
    const auto res =
        recorded_run(dir, "wait:3000 space", {"--pc", "isa", "--screenshot-at", "3000:key.png"});
    ASSERT_EQ(res.status, 0) << res.err;
    media::RgbImage at_key;
    std::string error;
    ASSERT_TRUE(media::read_png((dir.path() / "key.png").string(), at_key, error)) << error;
    EXPECT_EQ(at_key.width, 320) << "the key comes after the switch to graphics";
    EXPECT_FALSE(look.shows_picture(at_key)) << "the key comes before the picture is all in";

    const auto frames = read_frames(dir.path() / "frames");
    const auto [in, fade] = picture_shown(look, frames);
    // One pass shows nothing of the band yet (its first character enters
    // right of the drawn columns), but every pass rotates the cycled ranges
    // once (see the next test): after the wipe's last columns come its own
    // last rotation and that of the one pass.
    int rotations = 0;
    for (size_t k = in + 1; k < fade; ++k) {
        const int r = look.rotation(frames[k - 1], frames[k]);
        EXPECT_GE(r, 0) << "frame " << k + 1;
        rotations += r;
    }
    EXPECT_EQ(rotations, 2);
}

TEST(Intro, TheBandStepsLeftAndTheRangesRotateOncePerPass) {
    IssueLook look;
    ASSERT_NO_FATAL_FAILURE(look.load());
    TempDir dir;
    // Three keys at one moment: the first ends the band, the others stay.
    const auto res = recorded_run(dir, "wait:7000 a+b+c", {"--dump-keys", "keys.txt"});
    ASSERT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out, "\r");
    EXPECT_EQ(dir.read("keys.txt"), "30 62\n2E 63\n");

    const auto frames = read_frames(dir.path() / "frames");
    const auto [in, fade] = picture_shown(look, frames);
    int steps = 0, rotations = 0, up = 0, down = 0;
    std::vector<bool> before;
    for (size_t k = in; k < fade; ++k) {
        const std::vector<bool> mask = look.glyphs(frames[k]);
        const bool any = std::find(mask.begin(), mask.end(), true) != mask.end();
        if (!before.empty()) {
            const int r = look.rotation(frames[k - 1], frames[k]);
            EXPECT_GE(r, 0) << "frame " << k + 1;
            rotations += r;
            if (mask != before) {
                const auto dy = look.band_step(before, mask);
                ASSERT_TRUE(dy) << "frame " << k + 1 << " is not the band of frame " << k
                                << " one step left";
                ++steps;
                up += *dy < 0;
                down += *dy > 0;
            }
        }
        // Counted from the first frame with glyphs: before that a pass shows nothing of the band.
        if (any || !before.empty()) before = mask;
    }
    EXPECT_GE(steps, 20);
    EXPECT_GT(up, 0);
    EXPECT_GT(down, 0);
    EXPECT_NEAR(rotations, steps, 1);
}

// The pace of the band: on the default PC a pass of the main loop fits one
// frame, so every frame shows the band one step further left and every cycled
// range rotated once; on the ISA PC the rotations outlast the retrace and a
// pass takes two frames, each change coming every second frame.
TEST(Intro, TheBandAndTheRangesMoveEveryFrameOnTheDefaultPcAndEverySecondOnIsa) {
    IssueLook look;
    ASSERT_NO_FATAL_FAILURE(look.load());
    // The ISA PC's in-transition takes twice as long: its key comes later.
    const struct {
        std::vector<std::string> pc;
        const char* keys;
        size_t frames_per_pass;
    } cases[] = {{{}, "wait:6000 space", 1}, {{"--pc", "isa"}, "wait:9500 space", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pc.empty() ? "default" : c.pc[1]);
        TempDir dir;
        const auto res = recorded_run(dir, c.keys, c.pc);
        ASSERT_EQ(res.status, 0) << res.err;
        const auto frames = read_frames(dir.path() / "frames");
        const auto [in, fade] = picture_shown(look, frames);
        // The frames at which the band stepped and the ranges rotated, from
        // the first frame with glyphs on (on the default PC the wipe's last
        // step and the first pass share a retrace, which rotates twice).
        std::vector<size_t> steps, rotations;
        std::vector<bool> before;
        for (size_t k = in; k < fade; ++k) {
            const std::vector<bool> mask = look.glyphs(frames[k]);
            if (!before.empty()) {
                const int r = look.rotation(frames[k - 1], frames[k]);
                ASSERT_GE(r, 0) << "frame " << k + 1;
                if (r == 1) rotations.push_back(k);
            }
            if (!before.empty() && mask != before) {
                ASSERT_TRUE(look.band_step(before, mask))
                    << "frame " << k + 1 << " is not the band of frame " << k << " one step left";
                steps.push_back(k);
            }
            if (!before.empty() || std::find(mask.begin(), mask.end(), true) != mask.end())
                before = mask;
        }
        ASSERT_GE(steps.size(), 100u);
        ASSERT_GE(rotations.size(), 100u);
        for (const auto* changes : {&steps, &rotations})
            for (size_t i = 1; i < changes->size(); ++i)
                ASSERT_EQ((*changes)[i] - (*changes)[i - 1], c.frames_per_pass)
                    << "frame " << (*changes)[i] + 1;
    }
}

// The first notes of a song file, as the player takes them: frequency in Hz
// and the ticks the tone sounds and the note lasts.
struct Note {
    int hz;
    int sound_ticks, ticks;
};
std::vector<Note> first_notes(const std::string& song, size_t count) {
    const std::map<std::string, int> semitones = {
        {"C", 1},  {"C#", 2}, {"Db", 2},  {"D", 3},   {"D#", 4}, {"Eb", 4},
        {"E", 5},  {"F", 6},  {"F#", 7},  {"Gb", 7},  {"G", 8},  {"G#", 9},
        {"Ab", 9}, {"A", 10}, {"A#", 11}, {"Bb", 11}, {"B", 12}};
    const int octave_base[9] = {33, 65, 131, 262, 523, 1047, 2093, 4186, 8372};
    std::vector<Note> notes;
    int articulation = 0;
    std::istringstream in(song);
    for (std::string line; std::getline(in, line) && notes.size() < count;) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("articulation", 0) == 0)
            articulation = std::stoi(line.substr(line.find('=') + 1));
        if (line.find('=') != std::string::npos) continue;
        std::istringstream tokens(line);
        for (std::string t; tokens >> t && notes.size() < count;) {
            const std::string pitch = t.substr(0, t.find(':'));
            const size_t tilde = t.find('~');
            const int a =
                tilde == std::string::npos ? articulation : std::stoi(t.substr(tilde + 1));
            const int ticks =
                static_cast<int>(std::lround(std::stod(t.substr(t.find(':') + 1)) * 48)) / 48;
            if (pitch == "R") {
                notes.push_back({0, 0, ticks});
                continue;
            }
            const int ratio = static_cast<int>(std::floor(
                10000 *
                std::pow(2.0, (semitones.at(pitch.substr(0, pitch.size() - 1)) - 1) / 12.0)));
            notes.push_back(
                {octave_base[pitch.back() - '0'] * ratio / 10000, ticks * (10 - a) / 10, ticks});
        }
    }
    return notes;
}

// Each intro's WAV holds its song: the first notes' pitches and lengths.
struct Tune {
    const char* name;
    const char* program;
    std::string song;
    size_t notes;
    const char* keys;
};

void PrintTo(const Tune& t, std::ostream* os) {
    *os << t.name;
}

class IntroTune : public ::testing::TestWithParam<Tune> {};

INSTANTIATE_TEST_SUITE_P(
    Intro, IntroTune,
    ::testing::Values(Tune{"Showcase", QUAGMZ_SHOWCASE_BIN, kShowcase + "song.txt", 12,
                           "wait:8500 space"},
                      // The issue's tune starts with the band, after the picture's wipe.
                      Tune{"Issue", QUAGMZ_INTRO_BIN, kIssue + "song.txt", 24, "wait:12000 space"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(IntroTune, TheWavPlaysTheSongsFirstNotes) {
    const Tune& t = GetParam();
    const std::vector<Note> notes = first_notes(read_text(t.song), t.notes);
    ASSERT_EQ(notes.size(), t.notes);
    TempDir dir;
    const auto res = run_program(
        t.program, {"--display", "headless", "--keys", t.keys, "--wav", "tune.wav"}, dir.path());
    ASSERT_EQ(res.status, 0) << res.err;
    const std::string bytes = dir.read("tune.wav");
    ASSERT_GT(bytes.size(), 44u);
    const std::vector<int16_t> samples = e2e::wav_samples(bytes);
    // The tune starts on a timer tick and every note on a later one. A tick
    // that falls in a block copy to video memory (up to 6 ms) comes at its
    // end, so every stretch measured keeps clear of both ends of a note.
    const auto onset =
        std::find_if(samples.begin(), samples.end(), [](int16_t v) { return v != 0; });
    ASSERT_NE(onset, samples.end()) << "no sound";
    const double tick = 65536.0 / 1193180.0 * 48000.0;  // samples a timer tick
    double start = static_cast<double>(onset - samples.begin());
    for (size_t n = 0; n < notes.size(); ++n) {
        SCOPED_TRACE("note " + std::to_string(n + 1));
        const Note& note = notes[n];
        const double end = start + note.sound_ticks * tick, margin = (end - start) * 0.15;
        ASSERT_LT(start + note.ticks * tick, static_cast<double>(samples.size()));
        if (note.hz != 0) {
            const double hz = 1193180.0 / (1193180 / note.hz);  // through the PIT's whole divisor
            EXPECT_NEAR(measured_hz(samples, size_t(start + margin), size_t(end - margin)), hz,
                        hz * 0.001);
        }
        // The note's silent tenths, once the speaker has settled.
        for (size_t i = size_t(end + 480); i < size_t(start + note.ticks * tick - 300); ++i)
            ASSERT_EQ(samples[i], 0) << "sample " << i;
        start += note.ticks * tick;
    }
}

}  // namespace
