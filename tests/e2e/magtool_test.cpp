// The editor's tool on small fixtures: every command, and the bad input each
// must turn away with one line and a non-zero status.
#include <gtest/gtest.h>

#include <filesystem>

#include "media/png.h"
#include "tests/e2e/run_program.h"

namespace {
namespace fs = std::filesystem;
using e2e::run_program;
using e2e::TempDir;

e2e::RunResult magtool(const std::vector<std::string>& args) {
    return run_program(QUAGMZ_MAGTOOL_BIN, args);
}

using e2e::lines_of;

class Magtool : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path articles = dir.path() / "articles";
    fs::path issue = dir.path() / "issue";
    void SetUp() override {
        fs::create_directories(issue);
        dir.write("articles/ONE.TXT", "Hello\r\nworld\r\n");
        dir.write("articles/TWO.ANS", std::string("\x1b[1;31mred\x1b[0m\r\n\xDB\xB0\x00\xFF", 18));
        dir.write("articles/.hidden", "not an article");
    }
};

TEST_F(Magtool, PackListExtractGiveTheBytesBack) {
    ASSERT_EQ(magtool({"pack", articles.string(), "-o", issue.string()}).status, 0);
    const auto list = magtool({"list", issue.string()});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "ONE.TXT             0     14\nTWO.ANS            14     18\n");
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    ASSERT_EQ(magtool({"extract", (issue / "QUAGMZ.IDX").string(), "-o", out.string()}).status, 0);
    EXPECT_EQ(dir.read("out/ONE.TXT"), dir.read("articles/ONE.TXT"));
    EXPECT_EQ(dir.read("out/TWO.ANS"), dir.read("articles/TWO.ANS"));
    EXPECT_FALSE(fs::exists(out / ".hidden"));
    // One article by name.
    const fs::path one = dir.path() / "one";
    fs::create_directories(one);
    ASSERT_EQ(magtool({"extract", issue.string(), "-o", one.string(), "TWO.ANS"}).status, 0);
    EXPECT_FALSE(fs::exists(one / "ONE.TXT"));
    EXPECT_EQ(dir.read("one/TWO.ANS"), dir.read("articles/TWO.ANS"));
}

TEST_F(Magtool, BrokenIssuesAreTurnedAway) {
    ASSERT_EQ(magtool({"pack", articles.string(), "-o", issue.string()}).status, 0);
    const std::string index = dir.read("issue/QUAGMZ.IDX");
    const std::string archive = dir.read("issue/MYSTERY.");
    struct Case {
        const char* what;
        std::string index, archive;
        std::string message;
    };
    std::string long_name = index;
    long_name[0] = 13;
    const Case cases[] = {
        {"truncated index", index.substr(0, 30), archive, "truncated index"},
        {"short archive", index, archive.substr(0, 20), "shorter than its records say"},
        {"name too long", long_name, archive, "name length 13"},
    };
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("issue/QUAGMZ.IDX", c.index);
        dir.write("issue/MYSTERY.", c.archive);
        for (const char* command : {"list", "extract", "check"}) {
            std::vector<std::string> args = {command, issue.string()};
            if (std::string(command) == "extract")
                args = {command, issue.string(), "-o", out.string()};
            const auto res = magtool(args);
            EXPECT_EQ(res.status, 1) << command;
            EXPECT_NE(res.err.find(c.message), std::string::npos) << command << ": " << res.err;
            EXPECT_EQ(lines_of(res.err), 1u) << res.err;
        }
        EXPECT_TRUE(fs::is_empty(out));  // nothing half-extracted
    }
    const auto missing = magtool({"list", (dir.path() / "nowhere").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nowhere"), std::string::npos);
}

TEST_F(Magtool, CheckReportsWhatAReaderWouldMeet) {
    std::string wide = std::string(75, 'w') + "\r\n";
    std::string many;
    for (int i = 0; i < 400; ++i) many += "\r\n";
    dir.write("bad/lower.txt", "x\r\n");
    dir.write("bad/WIDE.TXT", "ok\r\n" + wide);
    dir.write("bad/LF.TXT", "one\ntwo\tthree\r\n");
    dir.write("bad/EOF.ANS", std::string("art\x1a"
                                         "after",
                                         9));
    dir.write("bad/BIG.TXT", std::string(18001, 'b'));
    dir.write("bad/LONG.TXT", many);
    dir.write("bad/TOOLONGNAME.TXT", "x");
    // An ANSI editor's SAUCE record after the 1Ah: the reader shows all of it as text.
    dir.write("bad/SAUCE.ANS", "art\r\n\x1a" + ("SAUCE00" + std::string(121, ' ')));
    const auto res = magtool({"check", (dir.path() / "bad").string()});
    EXPECT_EQ(res.status, 1);
    for (const char* expected :
         {"lower.txt: name is not an upper-case 8.3 DOS name",
          "WIDE.TXT: line 2 is wider than 73 columns", "LF.TXT: 1 bare line feeds",
          "LF.TXT: 1 tabs", "EOF.ANS: byte 26 at offset 3", "BIG.TXT: 18001 bytes",
          "LONG.TXT: more lines than the reader's heap holds",
          "TOOLONGNAME.TXT: name longer than 12 characters", "SAUCE.ANS: SAUCE record at byte 6",
          "EDITOR.TXT: in the menus"}) {
        EXPECT_NE(res.out.find(expected), std::string::npos) << expected << "\n" << res.out;
    }
}

// check FILE on one article checks that article, whatever folder it lies in,
// and says so; only a file named as an index is read as one.
TEST_F(Magtool, CheckOfOneFileChecksThatArticle) {
    std::string many;
    for (int i = 0; i < 400; ++i) many += "\r\n";
    const struct {
        const char* name;
        std::string bytes;
        const char* says;  // after the path
    } cases[] = {
        {"GOOD.TXT", "fine\r\n", ": one article, no problems"},
        {"WIDE.TXT", "ok\r\n" + std::string(75, 'w') + "\r\n", ": line 2 is wider than 73"},
        {"TAB.TXT", "a\tb\r\n", ": 1 tabs"},
        {"EOF.ANS",
         std::string("art\x1a"
                     "after",
                     9),
         ": byte 26 at offset 3"},
        {"LONG.TXT", many, ": more lines than the reader's heap holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In an articles/ folder beside no index, the way an editor keeps them.
        const fs::path file = dir.write(std::string("one/articles/") + c.name, c.bytes);
        const auto res = magtool({"check", file.string()});
        EXPECT_EQ(res.status, std::string(c.name) == "GOOD.TXT" ? 0 : 1) << res.err;
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(lines_of(res.out), 1u) << res.out;
        EXPECT_EQ(res.out.rfind(file.string() + c.says, 0), 0u) << res.out;
    }
    // An index is still an index, given by its own name: its records are
    // checked against the menus.
    ASSERT_EQ(magtool({"pack", articles.string(), "-o", issue.string()}).status, 0);
    const auto index = magtool({"check", (issue / "QUAGMZ.IDX").string()});
    EXPECT_EQ(index.status, 1);
    EXPECT_NE(index.out.find("EDITOR.TXT: in the menus"), std::string::npos) << index.out;
}

TEST_F(Magtool, RenderAndInfo) {
    const fs::path png = dir.path() / "two.png";
    ASSERT_EQ(magtool({"render", (articles / "TWO.ANS").string(), "-o", png.string()}).status, 0);
    media::RgbImage image;
    std::string error;
    ASSERT_TRUE(media::read_png(png.string(), image, error)) << error;
    EXPECT_EQ(image.width, 720);
    EXPECT_EQ(image.height, 25 * 16);  // a one-screen piece: the 25 lines of its page
    // "red" in bright red: the 'r' has lit pixels of (255, 85, 85).
    bool bright_red = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 9; ++x) {
            const uint8_t* p = &image.rgb[(y * 720 + x) * 3];
            bright_red |= p[0] == 255 && p[1] == 85 && p[2] == 85;
        }
    EXPECT_TRUE(bright_red);

    const auto text = magtool({"render", (articles / "TWO.ANS").string(), "--text"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(lines_of(text.out), 25u);
    EXPECT_NE(text.out.find("\x1b[0;38;2;255;85;85;48;2;0;0;0mred"), std::string::npos);
    EXPECT_NE(text.out.find("\xE2\x96\x88\xE2\x96\x91"), std::string::npos);  // █░ as UTF-8
    const auto html = magtool({"render", (articles / "TWO.ANS").string(), "--html"});
    EXPECT_EQ(html.status, 0);
    EXPECT_NE(html.out.find("<!DOCTYPE html>"), std::string::npos);
    EXPECT_NE(html.out.find(">red<"), std::string::npos);

    // A SAUCE record's fields.
    std::string sauce = "SAUCE00" + std::string("Swamp Thing").append(24, ' ') +
                        std::string("Grainy").append(14, ' ') +
                        std::string("Paragon").append(13, ' ') + "19951031";
    sauce += std::string("\x40\x00\x00\x00\x01\x01\x50\x00\x19\x00\x00\x00\x00\x00\x00\x01", 16);
    sauce.append(22, '\0');
    ASSERT_EQ(sauce.size(), 128u);
    dir.write("s.ans", "art\r\n\x1a" + sauce);
    const auto info = magtool({"info", (dir.path() / "s.ans").string()});
    EXPECT_EQ(info.status, 0);
    for (const char* expected : {"title \"Swamp Thing\"", "author \"Grainy\"", "group \"Paragon\"",
                                 "date 19951031", "width 80", "iCE colours yes", "lines:  25"})
        EXPECT_NE(info.out.find(expected), std::string::npos) << expected << "\n" << info.out;

    // Its iCE flag: bit 7 brightens the background in the page and the
    // picture (dark grey behind red), and nothing blinks.
    dir.write("i.ans", "\x1b[5;31mX\r\n\x1a" + sauce);
    const auto ice = magtool({"render", (dir.path() / "i.ans").string(), "--html"});
    EXPECT_NE(ice.out.find("<span class=\"f4 b8\">X"), std::string::npos) << ice.out;
    EXPECT_EQ(ice.out.find(" k\""), std::string::npos);
    EXPECT_NE(ice.out.find("aria-label=\"Swamp Thing by Grainy\""), std::string::npos);
    const fs::path ice_png = dir.path() / "i.png";
    ASSERT_EQ(magtool({"render", (dir.path() / "i.ans").string(), "-o", ice_png.string()}).status,
              0);
    ASSERT_TRUE(media::read_png(ice_png.string(), image, error)) << error;
    EXPECT_EQ(std::vector<uint8_t>(image.rgb.begin(), image.rgb.begin() + 3),
              (std::vector<uint8_t>{85, 85, 85}));
}

TEST_F(Magtool, BadInputGetsOneLineAndNoOutput) {
    dir.write("bin.dat", std::string(4000, '\x01'));
    dir.write("page.bin", std::string(100, 'x'));
    const fs::path out = dir.path() / "out.png";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"render", (dir.path() / "missing.ans").string(), "-o", out.string()},
         "missing.ans: cannot open"},
        {{"render", (dir.path() / "bin.dat").string(), "-o", out.string()}, "not ANSI art or text"},
        {{"render", "/usr/bin/env", "-o", out.string()}, "a binary file"},
        {{"info", (dir.path() / "bin.dat").string()}, "bin.dat"},
        {{"crunch", (dir.path() / "page.bin").string(), "-o", out.string()}, "page.bin"},
        {{"pack", (dir.path() / "nowhere").string(), "-o", dir.path().string()}, "not a folder"},
        {{"frobnicate"}, "unknown command"},
    };
    for (const Case& c : cases) {
        const auto res = magtool(c.args);
        EXPECT_NE(res.status, 0) << c.args[0];
        EXPECT_NE(res.err.find(c.message), std::string::npos) << res.err;
        EXPECT_EQ(lines_of(res.err), 1u) << res.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(Magtool, CrunchAndUncrunchAPage) {
    std::string page(4000, '\0');
    for (int x = 0; x < 20; ++x) {
        page[x * 2] = static_cast<char>('A' + x);
        page[x * 2 + 1] = 0x1E;
    }
    dir.write("page.bin", page);
    const fs::path stream = dir.path() / "page.crn";
    const auto res = magtool(
        {"crunch", (dir.path() / "page.bin").string(), "-o", stream.string(), "--length", "40"});
    ASSERT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(fs::file_size(stream), 40u);
    ASSERT_EQ(
        magtool({"uncrunch", stream.string(), "-o", (dir.path() / "back.bin").string()}).status, 0);
    EXPECT_EQ(dir.read("back.bin"), page);
}

}  // namespace
