// The issue as DOS started it: its batch file on one PC, headless. The
// prompt the intro is typed at, the intro's phases, a key typed during its
// fade-out reaching the reader, and the batch file's commands and messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "media/png.h"
#include "tests/e2e/run_program.h"

namespace {
using e2e::run_program;
using e2e::TempDir;
namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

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
    const std::vector<std::string> attrs = lines_of(dir.read("attrs.txt"));
    ASSERT_EQ(attrs.size(), 25u);
    EXPECT_EQ(attrs[5].substr(58 * 2, 2), "7F");
    EXPECT_NE(attrs[4].substr(56 * 2, 2), "7F");
    // The reader's last screen stays, as DOS leaves it, the cursor below it.
    const std::vector<std::string> text = lines_of(dir.read("text.txt"));
    ASSERT_EQ(text.size(), 25u);
    EXPECT_NE(text[4].find("Main"), std::string::npos);
    EXPECT_EQ(dir.read("cursor.txt"), "1 24 visible\n");
}

// A batch file of the editor's own: each command the interpreter knows, a
// mistyped one, and the exit code of the last program.
TEST(Quagmz, TheBatchFileCommands) {
    TempDir dir;

    fs::copy_file(fs::path(QUAGMZ_ISSUE_FILES_DIR) / "QUAGMZ.IDX", dir.path() / "QUAGMZ.IDX");
    fs::copy_file(fs::path(QUAGMZ_ISSUE_FILES_DIR) / "MYSTERY.", dir.path() / "MYSTERY.");
    dir.write("QUAGMZ.BAT",
              "@echo off\r\n"
              "rem nothing to see\r\n"
              "echo Hello from the swamp\r\n"
              "echo.\r\n"
              "intor\r\n"
              "goto later\r\n"
              "echo skipped\r\n"
              ":later\r\n"
              "echo\r\n"
              "intro\r\n"
              "if errorlevel 1 echo the intro failed\r\n"
              "if not errorlevel 1 echo the intro ended well\r\n"
              "echo on\r\n"
              "reader\r\n");
    const auto res = run_program(
        QUAGMZ_QUAGMZ_BIN, {"--display", "headless", "--keys", "space wait:9000 esc"}, dir.path());
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out,
              "Hello from the swamp\r\n"
              "\r\n"
              "Bad command or file name\r\n"
              "ECHO is off\r\n"
              "\r"  // the intro's own
              "the intro ended well\r\n"
              "\r\nC:\\QUAGMZ>reader\r\n");
}

// Ctrl-Break at a pause: the batch file's next line asks; y ends the run,
// n goes on.
TEST(Quagmz, CtrlBreakAtAPauseAsksToTerminateTheBatchJob) {
    struct Case {
        const char* answer;
        int status;
        const char* out;
    } cases[] = {
        {"y", 255, "Press any key to continue . . .\r\n^C\r\nTerminate batch job (Y/N)? y\r\n"},
        {"n", 0,
         "Press any key to continue . . .\r\n^C\r\nTerminate batch job (Y/N)? n\r\nafter\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TempDir dir;
        dir.write("QUAGMZ.BAT", "@echo off\r\npause\r\necho after\r\n");

        const auto res = run_program(QUAGMZ_QUAGMZ_BIN,
                                     {"--display", "headless", "--keys",
                                      std::string("wait:500 ctrl-break wait:500 ") + c.answer},
                                     dir.path());
        EXPECT_EQ(res.status, c.status) << res.err;
        EXPECT_EQ(res.out, c.out);
    }
}

// What a batch file echoes reaches the process's standard output as UTF-8,
// each control code as the glyph the PC's screen shows for it, never as a
// byte that would set the user's terminal's title or colours.
TEST(Quagmz, StandardOutputCarriesNoControlSequence) {
    TempDir dir;
    dir.write("QUAGMZ.BAT", "@echo off\r\necho \x1b]0;owned\a\x1b[31mred\x82\tx\r\n");
    const auto res = run_program(QUAGMZ_QUAGMZ_BIN, {"--display", "headless"}, dir.path());
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out, "\u2190]0;owned\u2022\u2190[31mred\u00e9\tx\r\n");
}

// A batch file that loops for ever (GOTO back to a label, or through an IF)
// runs at the PC's pace like any program: --until ends it, and so does
// Ctrl-Break answered with y.
TEST(Quagmz, ABatchFileThatLoopsForEverEndsWithUntilOrCtrlBreak) {
    for (const char* loop : {"@echo off\r\n:a\r\ngoto a\r\n",
                             "@echo off\r\n:a\r\nrem x\r\nif errorlevel 0 goto a\r\n"}) {
        SCOPED_TRACE(loop);
        TempDir dir;
        dir.write("QUAGMZ.BAT", loop);
        const auto until = run_program(QUAGMZ_QUAGMZ_BIN,
                                       {"--display", "headless", "--until", "2000"}, dir.path());
        EXPECT_EQ(until.status, 124) << until.err;
        const auto broken = run_program(
            QUAGMZ_QUAGMZ_BIN,
            {"--display", "headless", "--keys", "wait:500 ctrl-break wait:300 y"}, dir.path());
        EXPECT_EQ(broken.status, 255) << broken.err;
        EXPECT_EQ(broken.out, "^C\r\nTerminate batch job (Y/N)? y\r\n");
    }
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
