// Keys arrive at their time, as the keyboard's interrupt stores them, whatever
// the program is doing; a key script is a patient typist.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace {
using e2e::run_program;
using e2e::split_lines;
using e2e::TempDir;

TEST(KeyTiming, AKeyTypedWhileTheIntroIsNotReadingStaysInTheBuffer) {
    TempDir dir;
    // The space ends the band; the x comes during the fade-out, which reads
    // no keys, and is left for whatever runs next.
    const auto res = run_program(QUAGMZ_INTRO_BIN,
                                 {"--display", "headless", "--keys", "wait:7000 space wait:500 x",
                                  "--dump-keys", "keys.txt"},
                                 dir.path());
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(dir.read("keys.txt"), "2D 78\n");
}

TEST(KeyTiming, SixteenKeysAtOneMomentLeaveFifteenAndTheBiosBeeps) {
    TempDir dir;
    std::string keys = "wait:200 a";
    for (char c = 'b'; c <= 'p'; ++c) keys += std::string("+") + c;
    const auto res = run_program(QUAGMZ_INTRO_BIN,
                                 {"--display", "headless", "--keys", keys, "--until", "1000",
                                  "--dump-keys", "keys.txt", "--wav", "sound.wav"},
                                 dir.path());
    EXPECT_EQ(res.status, 124) << res.err;
    const std::vector<std::string> left = split_lines(dir.read("keys.txt"));
    ASSERT_EQ(left.size(), 15u);
    EXPECT_EQ(left.front(), "1E 61");  // a
    EXPECT_EQ(left.back(), "18 6F");   // o: the p found the buffer full
    // The beep: the intro itself is silent until its tune starts.
    const std::string wav = dir.read("sound.wav");
    ASSERT_GT(wav.size(), 44u);
    bool sound = false;
    for (size_t i = 44; i + 1 < wav.size() && !sound; i += 2)
        sound = wav[i] != 0 || wav[i + 1] != 0;
    EXPECT_TRUE(sound);
}

TEST(KeyTiming, FortyKeysWithoutWaitsAllReachTheReader) {
    TempDir dir;
    std::string text;
    for (int i = 1; i <= 100; ++i) text += "Line " + std::to_string(i) + "\r\n";
    dir.write("articles/EDITOR.TXT", text);
    ASSERT_EQ(
        run_program(QUAGMZ_PACK_BIN, {(dir.path() / "articles").string(), dir.path().string()})
            .status,
        0);
    std::string keys = "enter enter";
    for (int i = 0; i < 40; ++i) keys += " down";
    const auto res = run_program(
        QUAGMZ_READER_BIN, {"--display", "headless", "--keys", keys, "--dump-text", "text.txt"},
        dir.path());
    EXPECT_EQ(res.status, 124) << res.err;
    const std::vector<std::string> screen = split_lines(dir.read("text.txt"));
    ASSERT_GE(screen.size(), 5u);
    EXPECT_EQ(screen[4].substr(0, 13), "      Line 41") << "row 5 after 40 lines down";
}

}  // namespace
