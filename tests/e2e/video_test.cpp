// The videos the headless host writes, read back with libavformat: their
// pictures against the headless screenshots of the same run, their sound
// against its WAV, their timestamps against the VGA's frame clock.
#ifdef QUAGMZ_HAVE_VIDEO
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "host/record/layout.h"
#include "media/png.h"
#include "pc/vga_timing.h"
#include "tests/e2e/run_program.h"
#include "tests/e2e/video_decode.h"

namespace {

namespace fs = std::filesystem;
using e2e::run_program;

std::string issue_dir() {
    return QUAGMZ_ISSUE_FILES_DIR;
}

uint64_t ms_ns(uint64_t ms) {
    return ms * 1'000'000;
}

std::vector<int16_t> read_wav(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const size_t data = bytes.find("data");
    std::vector<int16_t> samples;
    if (data == std::string::npos) return samples;
    samples.resize((bytes.size() - data - 8) / 2);
    std::memcpy(samples.data(), bytes.data() + data + 8, samples.size() * 2);
    return samples;
}

media::RgbImage read_png(const fs::path& path) {
    media::RgbImage image;
    std::string error;
    EXPECT_TRUE(media::read_png(path.string(), image, error)) << error;
    return image;
}

// 320x200 at 1600x1200: every pixel a block of 5 x 6, by nearest neighbour.
std::vector<uint8_t> blocks(const media::RgbImage& shot, int w, int h) {
    std::vector<uint8_t> out(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(
                &out[(size_t(y) * w + x) * 3],
                &shot.rgb[(size_t(y * shot.height / h) * shot.width + x * shot.width / w) * 3], 3);
    return out;
}

// The picture as the video's scaler draws it at w x h, as RGB.
std::vector<uint8_t> sharp(const media::RgbImage& shot, int w, int h) {
    host::video::Scaler scaler(w, h);
    scaler.scale(pc::Frame{shot.width, shot.height, shot.rgb});
    std::vector<uint8_t> out;
    for (const uint32_t p : scaler.pixels()) {
        out.push_back(static_cast<uint8_t>(p >> 16));
        out.push_back(static_cast<uint8_t>(p >> 8));
        out.push_back(static_cast<uint8_t>(p));
    }
    return out;
}

// A GIF frame: nearest neighbour at 640x480, a text picture without each
// cell's ninth column.
std::vector<uint8_t> gif_picture(const media::RgbImage& shot) {
    std::vector<uint8_t> out(640 * 480 * 3);
    for (int y = 0; y < 480; ++y) {
        const int sy = (2 * y + 1) * shot.height / 960;
        for (int x = 0; x < 640; ++x) {
            const int sx = shot.width == 720 ? x / 8 * 9 + x % 8 : (2 * x + 1) * shot.width / 1280;
            std::memcpy(&out[(size_t(y) * 640 + x) * 3],
                        &shot.rgb[(size_t(sy) * shot.width + sx) * 3], 3);
        }
    }
    return out;
}

// BT.709 limited-range luma, as the standard gives it.
std::vector<uint8_t> luma(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> y(rgb.size() / 3);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = static_cast<uint8_t>(std::lround(
            16 +
            219 * (0.2126 * rgb[i * 3] + 0.7152 * rgb[i * 3 + 1] + 0.0722 * rgb[i * 3 + 2]) / 255));
    return y;
}

// The first displayed frame of a clip from from_ms.
uint64_t first_frame(uint32_t from_ms) {
    return pc::vga_timing::frame_at(ms_ns(from_ms));
}

// A run of a program cut into a clip, with screenshots at moments inside it.
struct Clip {
    const char* name;
    std::string program;
    std::vector<std::string> args;  // keys, --until
    uint32_t from_ms, to_ms;
    std::vector<uint32_t> shots_ms;
    bool text;      // the screenshots show text mode (else mode 13h)
    bool sounding;  // the clip's sound is not silence
};

void PrintTo(const Clip& c, std::ostream* os) {
    *os << c.name;
}

std::vector<Clip> clips() {
    return {
        {"IntroPrompt", QUAGMZ_INTRO_BIN, {"--until", "400"}, 50, 250, {100, 200}, true, false},
        {"IntroPicture",
         QUAGMZ_INTRO_BIN,
         {"--until", "6300"},
         5950,
         6150,
         {6000, 6100},
         false,
         true},
        {"ReaderArticle",
         QUAGMZ_READER_BIN,
         {"--issue", issue_dir(), "--keys", "wait:300 enter wait:500 enter wait:700 pgdn",
          "--until", "2600"},
         2350,
         2550,
         {2400, 2500},
         true,
         false},
        {"ShowcaseTune",
         QUAGMZ_SHOWCASE_BIN,
         {"--until", "7300"},
         7000,
         7200,
         {7050, 7150},
         false,
         true},
    };
}

// Runs clip into folder with --video FILE (and its WAV and screenshots).
void run_clip(const Clip& c, const fs::path& folder, const std::string& video,
              const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--display",    "headless",
                                     "--video",      (folder / video).string(),
                                     "--video-from", std::to_string(c.from_ms),
                                     "--video-to",   std::to_string(c.to_ms),
                                     "--wav",        (folder / "run.wav").string()};
    for (const uint32_t ms : c.shots_ms) {
        args.push_back("--screenshot-at");
        args.push_back(std::to_string(ms) + ":" +
                       (folder / (std::to_string(ms) + ".png")).string());
    }
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), extra.begin(), extra.end());
    const e2e::RunResult r = run_program(c.program, args);
    ASSERT_EQ(r.status, 124) << r.err;
    ASSERT_TRUE(r.err.empty()) << r.err;
}

class VideoClip : public ::testing::TestWithParam<Clip> {};

// Lossless: every frame at a screenshot's moment is that screenshot scaled,
// pixel for pixel, and the sound is the WAV's samples of the clip exactly.
TEST_P(VideoClip, MkvHoldsTheRunsFramesAndSamplesExactly) {
    const Clip& c = GetParam();
    e2e::TempDir dir;
    run_clip(c, dir.path(), "clip.mkv");
    const uint64_t k0 = first_frame(c.from_ms);
    std::set<size_t> wanted;
    for (const uint32_t ms : c.shots_ms) wanted.insert(pc::vga_timing::frame_at(ms_ns(ms)) - k0);
    e2e::DecodedVideo v;
    std::string error;
    ASSERT_TRUE(e2e::decode_video((dir.path() / "clip.mkv").string(), v, error, [&](size_t i) {
        return wanted.count(i) > 0;
    })) << error;
    EXPECT_EQ(v.video_codec, "ffv1");
    EXPECT_EQ(v.audio_codec, "flac");
    EXPECT_EQ(v.pixel_format, "bgr0");
    ASSERT_EQ(v.width, 1600);
    ASSERT_EQ(v.height, 1200);
    // Every frame that starts before the clip's end, each stamped with its
    // own start rounded to Matroska's milliseconds.
    const uint64_t frames = pc::vga_timing::frame_at(ms_ns(c.to_ms) - 1) + 1 - k0;
    ASSERT_EQ(v.pts.size(), frames);
    for (size_t i = 0; i < v.pts.size(); ++i) {
        const double ms =
            double(pc::vga_timing::frame_start_ns(k0 + i) - pc::vga_timing::frame_start_ns(k0)) /
            1e6;
        EXPECT_LE(std::abs(double(v.pts[i]) - ms), 0.5) << "frame " << i;
    }
    ASSERT_EQ(v.pictures.size(), c.shots_ms.size());
    for (size_t i = 0; i < c.shots_ms.size(); ++i) {
        const media::RgbImage shot =
            read_png(dir.path() / (std::to_string(c.shots_ms[i]) + ".png"));
        ASSERT_EQ(shot.width, c.text ? 720 : 320);
        const std::vector<uint8_t> expected =
            c.text ? sharp(shot, 1600, 1200) : blocks(shot, 1600, 1200);
        EXPECT_TRUE(v.pictures[i] == expected) << "at " << c.shots_ms[i] << " ms";
    }
    const std::vector<int16_t> wav = read_wav(dir.path() / "run.wav");
    const uint64_t n0 = host::video::sample_at_or_after(pc::vga_timing::frame_start_ns(k0));
    const uint64_t n1 = uint64_t{c.to_ms} * 48;
    ASSERT_LE(n1, wav.size());
    EXPECT_EQ(v.sample_rate, 48000);
    EXPECT_EQ(v.channels, 1);
    ASSERT_EQ(v.samples.size(), n1 - n0);
    EXPECT_TRUE(std::equal(v.samples.begin(), v.samples.end(), wav.begin() + ptrdiff_t(n0)));
    EXPECT_EQ(std::any_of(v.samples.begin(), v.samples.end(), [](int16_t s) { return s != 0; }),
              c.sounding);
}

// Lossy: the same frames within 40 dB of the screenshots, in luma (the
// pictures' colour is 4:2:0, whose chroma blocks straddle the 5-pixel-wide
// pixels and the glyphs' edges), tagged as the BT.709 they are.
TEST_P(VideoClip, Mp4AndWebmStayCloseToTheRunsFrames) {
    const Clip& c = GetParam();
    for (const char* name : {"clip.mp4", "clip.webm"}) {
        e2e::TempDir dir;
        run_clip(c, dir.path(), name);
        const uint64_t k0 = first_frame(c.from_ms);
        std::set<size_t> wanted;
        for (const uint32_t ms : c.shots_ms)
            wanted.insert(pc::vga_timing::frame_at(ms_ns(ms)) - k0);
        e2e::DecodedVideo v;
        std::string error;
        ASSERT_TRUE(e2e::decode_video((dir.path() / name).string(), v, error,
                                      [&](size_t i) { return wanted.count(i) > 0; }, true))
            << error;
        const bool mp4 = std::string(name) == "clip.mp4";
        EXPECT_EQ(v.video_codec, mp4 ? "h264" : "vp9");
        EXPECT_EQ(v.audio_codec, mp4 ? "aac" : "opus");
        EXPECT_EQ(v.pixel_format, "yuv420p");
        EXPECT_EQ(v.colour_space, "bt709");
        EXPECT_EQ(v.colour_range, "tv");
        if (mp4) {
            EXPECT_EQ(v.profile, 100);  // High
            EXPECT_EQ(v.level, 50);     // 5.0: 1600x1200 at 70 Hz
            // MP4 keeps the frame clock exactly: a frame is 1796/125875 s.
            EXPECT_EQ(v.time_base_num, 1);
            EXPECT_EQ(v.time_base_den, 125875);
            for (size_t i = 0; i < v.pts.size(); ++i)
                EXPECT_EQ(v.pts[i] - v.pts[0], int64_t(i) * 1796);
        }
        ASSERT_EQ(v.pictures.size(), c.shots_ms.size()) << name;
        for (size_t i = 0; i < c.shots_ms.size(); ++i) {
            const media::RgbImage shot =
                read_png(dir.path() / (std::to_string(c.shots_ms[i]) + ".png"));
            const std::vector<uint8_t> expected =
                luma(c.text ? sharp(shot, 1600, 1200) : blocks(shot, 1600, 1200));
            EXPECT_GE(e2e::psnr(expected, v.pictures[i]), 40.0)
                << name << " at " << c.shots_ms[i] << " ms";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, VideoClip, ::testing::ValuesIn(clips()),
                         [](const auto& info) { return std::string(info.param.name); });

// Where each note of a tune starts: the first sample above threshold after
// at least 2 ms below a tenth of it.
std::vector<double> onsets(const std::vector<int16_t>& s, double start_s) {
    std::vector<double> out;
    constexpr int kThreshold = 3000, kQuiet = 300, kGap = 96;
    int quiet = kGap;
    for (size_t i = 0; i < s.size(); ++i) {
        const int a = std::abs(int{s[i]});
        if (a >= kThreshold && quiet >= kGap) out.push_back(start_s + double(i) / 48000);
        quiet = a < kQuiet ? quiet + 1 : (a >= kThreshold ? 0 : quiet);
    }
    return out;
}

TEST(Video, LossySoundKeepsTheTunesOnsetsWithinAMillisecond) {
    e2e::TempDir dir;
    for (const char* name : {"tune.mp4", "tune.webm"}) {
        const auto r = run_program(
            QUAGMZ_SHOWCASE_BIN,
            {"--display", "headless", "--until", "7000", "--video-from", "5000", "--video",
             (dir.path() / name).string(), "--wav", (dir.path() / "tune.wav").string()});
        ASSERT_EQ(r.status, 124) << r.err;
        e2e::DecodedVideo v;
        std::string error;
        ASSERT_TRUE(e2e::decode_video((dir.path() / name).string(), v, error)) << error;
        const std::vector<int16_t> wav = read_wav(dir.path() / "tune.wav");
        const double t0 = double(pc::vga_timing::frame_start_ns(first_frame(5000))) / 1e9;
        const uint64_t n0 =
            host::video::sample_at_or_after(pc::vga_timing::frame_start_ns(first_frame(5000)));
        const std::vector<double> want = onsets(
            std::vector<int16_t>(wav.begin() + ptrdiff_t(n0), wav.end()), double(n0) / 48000);
        const std::vector<double> got = onsets(v.samples, t0 + v.audio_start_s);
        ASSERT_GE(want.size(), 5u) << "the tune plays in the clip";
        ASSERT_EQ(got.size(), want.size()) << name;
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 0.001) << name << " note " << i;
    }
}

// A minute through text mode (the prompt, the reader) and mode 13h (the
// intro): every frame's time, from the VGA's own clock, with nothing drifting
// (in a GIF, every second frame in hundredths); and at a 60 Hz display's rate
// the frame on show at each refresh.
TEST(Video, AMinuteOfFramesKeepsTheFrameClock) {
    e2e::TempDir dir;
    for (const uint32_t fps : {0u, 60u}) {
        const fs::path gif = dir.path() / ("run" + std::to_string(fps) + ".gif");
        std::vector<std::string> args = {"--display", "headless",        "--issue", issue_dir(),
                                         "--keys",    "wait:4000 space", "--until", "60000",
                                         "--video",   gif.string()};
        // Screenshots at moments well inside a frame, to find those frames in the GIF.
        const std::vector<uint32_t> shots = {300, 315, 3000, 3015, 3500, 3515, 59000, 59015};
        for (const uint32_t ms : shots) {
            args.push_back("--screenshot-at");
            args.push_back(std::to_string(ms) + ":" +
                           (dir.path() / (std::to_string(ms) + ".png")).string());
        }
        if (fps != 0) {
            args.push_back("--video-fps");
            args.push_back(std::to_string(fps));
        }
        const auto r = run_program(QUAGMZ_QUAGMZ_BIN, args);
        ASSERT_EQ(r.status, 124) << r.err;
        // Slot j of the clip is at the frame's start (or refresh j), and the
        // GIF keeps the even ones, each at its own time in hundredths.
        std::vector<int64_t> want;
        std::map<size_t, uint32_t> picture_at;  // GIF frame: screenshot
        for (uint64_t j = 0;; j += 2) {
            const uint64_t t =
                fps == 0 ? pc::vga_timing::frame_start_ns(j) : j * 1'000'000'000 / fps;
            if (t >= ms_ns(60000)) break;
            want.push_back(std::llround(double(t) / 1e7));
            for (const uint32_t ms : shots) {
                const uint64_t next = fps == 0 ? pc::vga_timing::frame_start_ns(j + 1)
                                               : (j + 1) * 1'000'000'000 / fps;
                if (t <= ms_ns(ms) && ms_ns(ms) < next &&
                    pc::vga_timing::frame_at(t) == pc::vga_timing::frame_at(ms_ns(ms)))
                    picture_at[want.size() - 1] = ms;
            }
        }
        e2e::DecodedVideo v;
        std::string error;
        ASSERT_TRUE(e2e::decode_video(gif.string(), v, error, [&](size_t i) {
            return picture_at.count(i) > 0;
        })) << error;
        EXPECT_EQ(v.pts, want) << "at " << fps << " Hz";
        ASSERT_EQ(v.pictures.size(), picture_at.size());
        size_t i = 0;
        for (const auto& [index, ms] : picture_at) {
            const media::RgbImage shot = read_png(dir.path() / (std::to_string(ms) + ".png"));
            EXPECT_TRUE(v.pictures[i++] == gif_picture(shot))
                << "GIF frame " << index << ", " << ms << " ms";
        }
    }
}

TEST(Video, TwoRunsWriteTheSameBytes) {
    e2e::TempDir dir;
    for (const char* ext : {".mkv", ".mp4", ".webm", ".gif"}) {
        std::string bytes[2];
        for (int run = 0; run < 2; ++run) {
            const fs::path out = dir.path() / (std::to_string(run) + ext);
            const auto r =
                run_program(QUAGMZ_SHOWCASE_BIN, {"--display", "headless", "--until", "3000",
                                                  "--video-from", "2800", "--video", out.string()});
            ASSERT_EQ(r.status, 124) << r.err;
            std::ifstream in(out, std::ios::binary);
            bytes[run].assign((std::istreambuf_iterator<char>(in)), {});
        }
        EXPECT_FALSE(bytes[0].empty()) << ext;
        EXPECT_TRUE(bytes[0] == bytes[1]) << ext;
    }
}

TEST(Video, BadOptionsGetOneLineEach) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--video", "clip.avi"}, "unknown video format \"clip.avi\""},
        {{"--video", "clip"}, "unknown video format"},
        {{"--video-size", "800x600"}, "bad --video-size \"800x600\""},
        {{"--video-size", "1600x1201"}, "bad --video-size"},
        {{"--video-size", "3200"}, "bad --video-size"},
        {{"--video-from", "2000", "--video-to", "1000"},
         "--video-to 1000 must be after --video-from 2000"},
        {{"--video-from", "500", "--video-to", "500"}, "must be after"},
        {{"--video-fps", "0"}, "bad --video-fps"},
        {{"--video-from", "soon"}, "bad --video-from"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--display", "headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run_program(QUAGMZ_INTRO_BIN, args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// A video that cannot be written is the run's one line and status 74; the
// run's other outputs are written, and nothing is left behind.
TEST(Video, AFileThatCannotBeWrittenIsTold) {
    e2e::TempDir dir;
    const fs::path missing = dir.path() / "no-such-folder" / "clip.mp4";
    const auto r = run_program(
        QUAGMZ_INTRO_BIN, {"--display", "headless", "--until", "300", "--video", missing.string(),
                           "--wav", (dir.path() / "run.wav").string()});
    EXPECT_EQ(r.status, 74);
    EXPECT_NE(r.err.find("cannot write " + missing.string()), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(fs::exists(dir.path() / "run.wav"));
    // A clip whose start the run never reaches has no frame to write.
    const auto late =
        run_program(QUAGMZ_INTRO_BIN, {"--display", "headless", "--until", "300", "--video-from",
                                       "5000", "--video", (dir.path() / "late.mkv").string()});
    EXPECT_EQ(late.status, 74);
    EXPECT_NE(late.err.find("no frame was shown"), std::string::npos) << late.err;
    EXPECT_FALSE(fs::exists(dir.path() / "late.mkv"));
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u);  // the WAV
}

}  // namespace
#endif
