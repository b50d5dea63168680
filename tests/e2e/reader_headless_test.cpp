// The real reader binary, headless, driven by key scripts through its menus,
// an article and out again; checked by its screen dumps and exit status.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/e2e/run_program.h"

namespace {
using e2e::run_program;
using e2e::TempDir;

std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The characters of a UTF-8 line from column (1-based), assuming the part
// looked at is ASCII.
std::string cols(const std::string& line, size_t from, size_t n) {
    return line.substr(from - 1, n);
}

class ReaderHeadless : public ::testing::Test {
  protected:
    TempDir dir;
    std::filesystem::path issue = dir.path() / "issue";

    void SetUp() override {
        std::string news;
        for (int i = 1; i <= 60; ++i) news += "News line " + std::to_string(i) + "\r\n";
        dir.write("articles/NEWS.TXT", news);
        dir.write("articles/LOGO.ANS", "\x1b[2J\x1b[1;33;44mLOGO\x1b[0m\r\n\x1b[5;10Hat five");
        std::filesystem::create_directories(issue);
        const auto packed =
            run_program(QUAGMZ_PACK_BIN, {(dir.path() / "articles").string(), issue.string()});
        ASSERT_EQ(packed.status, 0) << packed.err;
    }

    struct Screens {
        int status;
        std::vector<std::string> text;
        std::vector<std::string> attrs;
        std::string cursor;
        std::string err;
        std::string bin;  // the page's 4000 bytes
        // The character code in a cell, 1-based.
        uint8_t ch(int column, int row) const {
            return static_cast<uint8_t>(bin.at(((row - 1) * 80 + column - 1) * 2));
        }
    };
    Screens run(const std::string& keys) {
        const auto res = run_program(
            QUAGMZ_READER_BIN,
            {"--display", "headless", "--issue", issue.string(), "--keys", keys, "--dump-text",
             (dir.path() / "text").string(), "--dump-attrs", (dir.path() / "attrs").string(),
             "--dump-cursor", (dir.path() / "cursor").string(), "--dump-bin",
             (dir.path() / "bin").string()});
        return {res.status,
                split_lines(dir.read("text")),
                split_lines(dir.read("attrs")),
                dir.read("cursor"),
                res.err,
                dir.read("bin")};
    }
};

TEST_F(ReaderHeadless, ThroughMenuSectionArticleAndQuit) {
    // Main menu, first showing.
    Screens s = run("");
    EXPECT_EQ(s.status, 124);
    ASSERT_EQ(s.text.size(), 25u);
    ASSERT_EQ(s.attrs.size(), 25u);
    EXPECT_EQ(cols(s.attrs[4], 2 * 57 - 1, 2), "7F");
    EXPECT_EQ(s.cursor, "1 1 hidden\n");

    // Section 1, third row: the news, a text article of 61 lines.
    s = run("enter down down enter");
    EXPECT_EQ(s.status, 124);
    EXPECT_NE(s.text[1].find("Scene News and Rumours"), std::string::npos);
    EXPECT_NE(s.text[2].find("Zed Zero"), std::string::npos);
    EXPECT_NE(s.text[4].find("      News line 1 "), std::string::npos) << s.text[4];
    EXPECT_NE(s.text[23].find("News line 20 "), std::string::npos);

    s = run("enter down down enter pgdn");
    EXPECT_NE(s.text[4].find("      News line 20 "), std::string::npos) << s.text[4];

    s = run("enter down down enter pgdn end");
    EXPECT_NE(s.text[4].find("News line 42 "), std::string::npos) << s.text[4];
    EXPECT_NE(s.text[22].find("News line 60 "), std::string::npos);

    s = run("enter down down enter pgdn end home");
    EXPECT_NE(s.text[4].find("News line 1 "), std::string::npos);

    // Esc leaves the article with the section as it was, the same row lit.
    s = run("enter down down enter pgdn end home esc");
    EXPECT_EQ(s.status, 124);
    EXPECT_EQ(cols(s.attrs[17], 2 * 64 - 1, 2), "7F");  // " Scene News" on row 18
    EXPECT_EQ(cols(s.attrs[4], 2 * 57 - 1, 2), "7F");   // the main entry stays lit

    // Esc out of the section, down to Quit, Enter.
    s = run("enter down down enter pgdn end home esc esc up enter");
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.cursor, "1 24 visible\n");
    EXPECT_EQ(cols(s.attrs[8], 2 * 65 - 1, 2), "7F");   // Quit lit as it was chosen
    EXPECT_EQ(cols(s.attrs[17], 2 * 64 - 1, 2), "07");  // the section's rows erased
}

TEST_F(ReaderHeadless, AnsiArticleInFullWidth) {
    const Screens s = run("enter down enter");
    EXPECT_EQ(cols(s.text[4], 1, 4), "LOGO");
    EXPECT_EQ(cols(s.attrs[4], 1, 2), "1E");  // bright brown on blue
    EXPECT_EQ(cols(s.text[8], 10, 7), "at five");
    for (int x = 23; x <= 32; ++x) EXPECT_EQ(s.ch(x, 3), ' ') << x;  // an empty author
}

TEST_F(ReaderHeadless, MissingArticleShowsTheFrameOverAnEmptyWindow) {
    const Screens s = run("down enter enter");  // CODERS.TXT is not in this issue
    EXPECT_EQ(s.status, 124);
    EXPECT_NE(s.text[1].find("Coder's Corner"), std::string::npos);
    for (int row = 5; row <= 24; ++row)
        EXPECT_EQ(cols(s.attrs[row - 1], 13, 146), std::string(146, '0'));
}

TEST_F(ReaderHeadless, CtrlBreakAndRepeatability) {
    const Screens a = run("down enter wait:250 down ctrl-break");
    EXPECT_EQ(a.status, 255);
    EXPECT_EQ(cols(a.text[0], 1, 2), "^C");
    EXPECT_EQ(a.cursor, "1 2 visible\n");
    const Screens b = run("down enter wait:250 down ctrl-break");
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.attrs, b.attrs);
}

TEST_F(ReaderHeadless, BadOptionsGetOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--keys", "up sideways"}, "unknown key in key script: \"sideways\""},
        {{"--keys", "wait:soon"}, "bad wait"},
        // A script's own bytes come back escaped: none may drive the terminal.
        {{"--keys", "a\x01\x1b[31mX"}, "unknown key in key script: \"a\\x01\\x1b[31mX\""},
        {{"--keys", "wait:\x1b]0;title\a"}, "bad wait in key script: \"wait:\\x1b]0;title\\x07\""},
        {{"--display", "paper"}, "unknown display"},
        {{"--frobnicate"}, "unknown option"},
        {{"--dump-text"}, "needs a value"},
        {{"--issue", "/nonexistent/folder"}, "cannot change to issue folder"},
        {{"--issue", "/nonexistent/\x1b[2J"},
         "cannot change to issue folder /nonexistent/\\x1b[2J"},
        {{"--\x1b[2J"}, "unknown option"},
    };
    for (const Case& c : cases) {
        const auto res = run_program(QUAGMZ_READER_BIN, c.args);
        EXPECT_EQ(res.status, 2);
        EXPECT_NE(res.err.find(c.message), std::string::npos) << res.err;
        EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), 1) << res.err;
        EXPECT_EQ(std::count_if(res.err.begin(), res.err.end(),
                                [](unsigned char c) { return c < 0x20 && c != '\n'; }),
                  0)
            << res.err;
    }
}

}  // namespace
