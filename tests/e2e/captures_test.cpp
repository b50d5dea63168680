// The headless run's pictures and sound: --until, --record, --screenshot-at
// and --wav on the real reader.
#include <gtest/gtest.h>

#include <filesystem>

#include "media/png.h"
#include "tests/e2e/run_program.h"

namespace {
using e2e::run_program;
using e2e::TempDir;

TEST(Captures, UntilRecordTimedShotsAndSound) {
    TempDir dir;
    const auto frames = dir.path() / "frames";
    std::filesystem::create_directories(frames);
    const auto res = run_program(
        QUAGMZ_READER_BIN,
        {"--display", "headless", "--keys", "wait:200 down", "--until", "500", "--record",
         frames.string(), "--screenshot-at", "100:" + (dir.path() / "early.png").string(),
         "--screenshot-at", "300:" + (dir.path() / "late.png").string(), "--wav",
         (dir.path() / "sound.wav").string()});
    EXPECT_EQ(res.status, 124) << res.err;
    // Frames start every 14.268 ms: 36 of them begin before 500 ms.
    size_t count = 0;
    for (const auto& e : std::filesystem::directory_iterator(frames))
        count += e.path().extension() == ".png";
    EXPECT_EQ(count, 36u);
    EXPECT_TRUE(std::filesystem::exists(frames / "frame-000001.png"));
    EXPECT_TRUE(std::filesystem::exists(frames / "frame-000036.png"));
    // Before the Down at 200 ms the bar is on " Main" (row 5), after it on " Columns" (row 6).
    media::RgbImage early, late;
    std::string error;
    ASSERT_TRUE(media::read_png((dir.path() / "early.png").string(), early, error)) << error;
    ASSERT_TRUE(media::read_png((dir.path() / "late.png").string(), late, error)) << error;
    auto bar_on_row = [](const media::RgbImage& img, int row) {
        const uint8_t* p =
            &img.rgb[((static_cast<size_t>(row - 1) * 16 + 1) * img.width + 70 * 9) * 3];
        return p[0] == 170 && p[1] == 170 && p[2] == 170;
    };
    EXPECT_TRUE(bar_on_row(early, 5));
    EXPECT_FALSE(bar_on_row(early, 6));
    EXPECT_TRUE(bar_on_row(late, 6));
    // The reader never sounds the speaker: 500 ms of silence at 48 kHz.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "sound.wav"), 44u + 24000u * 2);
}

TEST(Captures, BadCaptureOptionsGetOneLine) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--until", "soon"},
          std::vector<std::string>{"--screenshot-at", "12"},
          std::vector<std::string>{"--screenshot-at", "x:a.png"}}) {
        const auto res = run_program(QUAGMZ_READER_BIN, args);
        EXPECT_EQ(res.status, 2);
        EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), 1) << res.err;
    }
    TempDir dir;
    const auto res =
        run_program(QUAGMZ_READER_BIN, {"--display", "headless", "--keys", "esc", "--screenshot",
                                        (dir.path() / "no/such/folder/x.png").string()});
    EXPECT_EQ(res.status, 74);  // a failed output, whatever the program returned
    EXPECT_NE(res.err.find("x.png"), std::string::npos) << res.err;
}

}  // namespace
