// The issue as DOS started it: its batch file on one PC, headless. The
// prompt the intro is typed at, the intro's phases, a key typed during its
// fade-out reaching the reader, and a folder with no batch file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "media/png.h"
#include "tests/e2e/run_program.h"

namespace {
using e2e::run_program;
using e2e::split_lines;
using e2e::TempDir;
namespace fs = std::filesystem;

media::RgbImage picture(const fs::path& png) {
    media::RgbImage image;
    std::string error;
    EXPECT_TRUE(media::read_png(png.string(), image, error)) << error;
    return image;
}

// How many pixels of the picture have exactly this colour.
int pixels_of(const media::RgbImage& image, uint8_t r, uint8_t g, uint8_t b) {
    int n = 0;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        n += image.rgb[i] == r && image.rgb[i + 1] == g && image.rgb[i + 2] == b;
    return n;
}

TEST(Quagmz, FromThePromptThroughTheIntroToTheReader) {
    TempDir dir;
    // The space ends the band at 9 s; the Down comes during the fade-out,
    // which reads no keys, and is the reader's first key; Esc quits it.
    const auto res = run_program(
        QUAGMZ_QUAGMZ_BIN,
        {"--display", "headless", "--issue", QUAGMZ_ISSUE_FILES_DIR, "--keys",
         "wait:9000 space wait:300 down wait:3000 esc", "--screenshot-at", "200:prompt.png",
         "--screenshot-at", "3000:band.png", "--screenshot-at", "12200:menu.png", "--dump-text",
         "text.txt", "--dump-attrs", "attrs.txt", "--dump-cursor", "cursor.txt"},
        dir.path());
    EXPECT_EQ(res.status, 0) << res.err;
    // What DOS wrote to standard output: the echoed command, the intro's CR.
    EXPECT_EQ(res.out, "\r\nC:\\QUAGMZ>intro\r\n\r");

    // At 200 ms: the text screen with the prompt and the command, in full
    // light grey (the fade has not begun).
    const media::RgbImage prompt = picture(dir.path() / "prompt.png");
    ASSERT_EQ(prompt.width, 720);
    EXPECT_GT(pixels_of(prompt, 170, 170, 170), 150);
    // At 3 s the intro's picture in mode 13h; at 12.2 s the reader's menus.
    EXPECT_EQ(picture(dir.path() / "band.png").width, 320);
    EXPECT_EQ(picture(dir.path() / "menu.png").width, 720);

    // The Down moved the main menu's highlight to its second row (bright
    // white on light grey from column 59 of row 6).
    const std::vector<std::string> attrs = split_lines(dir.read("attrs.txt"));
    ASSERT_EQ(attrs.size(), 25u);
    EXPECT_EQ(attrs[5].substr(58 * 2, 2), "7F");
    EXPECT_NE(attrs[4].substr(56 * 2, 2), "7F");
    // The reader's last screen stays, as DOS leaves it, the cursor below it.
    const std::vector<std::string> text = split_lines(dir.read("text.txt"));
    ASSERT_EQ(text.size(), 25u);
    EXPECT_NE(text[4].find("Main"), std::string::npos);
    EXPECT_EQ(dir.read("cursor.txt"), "1 24 visible\n");
}

TEST(Quagmz, AMissingBatchFileOrProgramIsABadCommand) {
    TempDir dir;
    // Named, since a folder without the issue's files is passed over for the build's issue.
    const auto res =
        run_program(QUAGMZ_QUAGMZ_BIN, {"--display", "headless", "--issue", dir.path().string()});
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out, "Bad command or file name\r\n");
}

}  // namespace
