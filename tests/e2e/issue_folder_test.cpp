// An issue made from its folder: the tests' small issue (two sections, three
// articles, screens and intro of its own) run through its menus; a folder
// with one fault each refused by magtool check and by the build's step, with
// the same line; a new issue from magtool new that checks and builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace {
using e2e::run_program;
using e2e::split_lines;
using e2e::TempDir;
namespace fs = std::filesystem;

const fs::path kSmallIssue = fs::path(QUAGMZ_SOURCE_DIR) / "tests" / "issues" / "small";

// n characters from the 1-based column of a row of a text dump (UTF-8).
std::string cells(const std::string& row, size_t column, size_t n) {
    std::vector<std::string> chars;
    for (size_t i = 0; i < row.size();) {
        const auto b = static_cast<unsigned char>(row[i]);
        const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        chars.push_back(row.substr(i, len));
        i += len;
    }
    std::string out;
    for (size_t k = column - 1; k < column - 1 + n && k < chars.size(); ++k) out += chars[k];
    return out;
}

TEST(SmallIssue, RunsThroughItsMenusAndAnArticle) {
    const std::string files = QUAGMZ_SMALL_ISSUE_FILES_DIR;
    // After the intro: the main menu with its own rows over its own screen.
    const auto menu =
        run_program(QUAGMZ_SMALL_ISSUE_BIN, {"--display", "headless", "--issue", files, "--keys",
                                             "wait:9000 space wait:4000", "--dump-text", "-"});
    ASSERT_EQ(menu.status, 124) << menu.err;
    const auto rows = split_lines(menu.out);
    ASSERT_EQ(rows.size(), 25u) << menu.out;
    EXPECT_EQ(cells(rows[2], 30, 15), "THE SMALL ISSUE") << menu.out;
    EXPECT_EQ(cells(rows[4], 63, 17), " Stories         ") << menu.out;
    EXPECT_EQ(cells(rows[5], 65, 15), " Pictures      ") << menu.out;
    EXPECT_EQ(cells(rows[6], 67, 13), " Quit        ") << menu.out;

    // The first section, its second row, and the article under its own frame.
    const auto article =
        run_program(QUAGMZ_SMALL_ISSUE_BIN,
                    {"--display", "headless", "--issue", files, "--keys",
                     "wait:9000 space wait:4000 enter wait:300 down wait:300 enter wait:500",
                     "--dump-text", "-"});
    ASSERT_EQ(article.status, 124) << article.err;
    const auto page = split_lines(article.out);
    ASSERT_EQ(page.size(), 25u) << article.out;
    EXPECT_EQ(cells(page[1], 14, 23), "Title    Editor's Notes") << article.out;
    EXPECT_EQ(cells(page[4], 1, 28), "      Notes from the editor:") << article.out;
    EXPECT_EQ(cells(page[24], 1, 12), " Small Issue") << article.out;
}

// A copy of the small issue with one thing changed.
struct Fault {
    const char* what;
    std::function<void(const TempDir&)> make;
    std::string where;  // the line's start after the folder: "menus.txt:6: "
    std::string says;   // and what it says
};

std::string read_source(const std::string& name) {
    std::ifstream f(kSmallIssue / name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The small issue's menus.txt with one text replaced.
std::function<void(const TempDir&)> menus_with(const std::string& from, const std::string& to) {
    return [from, to](const TempDir& d) {
        std::string text = read_source("menus.txt");
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        d.write("issue/menus.txt", text.replace(at, from.size(), to));
    };
}

TEST(BrokenIssueFolders, EachFaultGetsItsLineFromTheCheckAndTheBuild) {
    std::string nine;
    for (int i = 0; i < 9; ++i) nine += "article \" Hello\" HELLO.TXT text \"Hello\" \"\"\n";
    std::string scrambled(4000, '\0');
    for (size_t i = 0; i < scrambled.size(); i += 2) {
        const bool last_column = i % 160 == 158;
        scrambled[i] = last_column ? 0 : static_cast<char>(33 + (i / 2) % 90);
        scrambled[i + 1] = last_column ? 0 : static_cast<char>(1 + (i / 2) % 15);
    }
    // The issue's own tune with its last note's articulation mistyped.
    std::string tune;
    {
        std::ifstream f(fs::path(QUAGMZ_SOURCE_DIR) / "issue" / "intro" / "song.txt",
                        std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        tune = s.str();
    }
    const size_t last_note = tune.rfind("C4:4~3");
    ASSERT_NE(last_note, std::string::npos);
    const long tune_lines = std::count(tune.begin(), tune.begin() + long(last_note), '\n') + 1;
    const Fault faults[] = {
        {"label too long", menus_with("\" Hello\"", "\" " + std::string(40, 'H') + "\""),
         "menus.txt:6: ", "is 41 characters, more than the 40 a menu row holds"},
        {"title too long", menus_with("\"Editor's Notes\"", "\"" + std::string(57, 'T') + "\""),
         "menus.txt:7: ", "is 57 characters; the viewer's frame holds 56 (row 2 from column 23)"},
        {"staircase over the picture",
         menus_with("main end 79 top 5 width 17", "main end 40 top 10 width 20"),
         "menus.txt:5: ", "covers the menu screen's picture at column 21"},
        {"staircase off the screen",
         menus_with("end 80 bottom 21 width 16", "end 80 bottom 30 width 16"),
         "menus.txt:10: ", "off the 80x25 screen"},
        {"a section over the main menu",
         menus_with("end 79 bottom 21 width 14", "end 79 bottom 6 width 14"),
         "menus.txt:6: ", "the section's row 5 runs into the main menu's"},
        {"a row narrower than its label",
         menus_with("end 79 bottom 21 width 14", "end 79 bottom 21 width 4"),
         "menus.txt:6: ", "wider than its row of the section's staircase (4)"},
        {"too many rows", menus_with("article \" Notes\"", nine + "article \" Notes\""),
         "menus.txt:16: ", "has 11 rows; a menu holds 10"},
        {"name not 8.3 upper case", menus_with("HELLO.TXT text", "Hello.txt text"),
         "menus.txt:6: ", "Hello.txt is not an upper-case 8.3 DOS name"},
        {"kind against the extension", menus_with("HELLO.TXT text", "HELLO.TXT ansi"),
         "menus.txt:6: ", "HELLO.TXT is an ansi article, whose name ends in .ANS"},
        {"an entry without its article",
         [](const TempDir& d) { fs::remove(d.path() / "issue/articles/NOTES.TXT"); },
         "menus.txt:7: ", "NOTES.TXT: no such file in articles/"},
        {"an article no entry names",
         [](const TempDir& d) { d.write("issue/articles/EXTRA.TXT", "x\r\n"); },
         "articles/EXTRA.TXT: ", "no menu entry names it"},
        {"a screen not 80x25",
         [](const TempDir& d) { d.write("issue/viewer_frame.bin", std::string(3999, '\0')); },
         "viewer_frame.bin: ", "3999 bytes; an 80x25 page of cells is 4000"},
        {"an ANSI screen that scrolls",
         [](const TempDir& d) {
             d.write("issue/menu_screen.ans", read_source("menu_screen.ans") + "\r\n\r\n\r\n");
         },
         "menu_screen.ans: ", "27 rows; the screen is 80x25 (it must not scroll)"},
        {"a screen past its reserved length",
         [&](const TempDir& d) { d.write("issue/viewer_frame.bin", scrambled); },
         "viewer_frame.bin: ", "bytes, past the 273 the reader reserves for it"},
        {"what the intro's builder refuses",
         [](const TempDir& d) { d.write("issue/intro/settings.txt", "config = 1 99 10 0\n"); },
         "intro/settings.txt:1: ", "config"},
        {"a mistyped note in the issue's tune",
         [&](const TempDir& d) {
             std::string typo = tune;
             d.write("issue/intro/song.txt", typo.replace(last_note, 6, "C4:4~13"));
         },
         "intro/song.txt:" + std::to_string(tune_lines) + ": ",
         "\"C4:4~13\": the articulation after ~ must be 0 to 10"},
        {"a line the menus do not know", menus_with("article \" Hello\"", "articel \" Hello\""),
         "menus.txt:6: ", "unknown line \"articel\""},
        {"no batch file", [](const TempDir& d) { fs::remove(d.path() / "issue/QUAGMZ.BAT"); },
         "QUAGMZ.BAT: ", "missing"},
        {"no menus", [](const TempDir& d) { fs::remove(d.path() / "issue/menus.txt"); },
         "menus.txt: ", "cannot open"},
        {"too many sections",
         menus_with("\nquit",
                    [] {
                        std::string more;
                        for (int i = 0; i < 8; ++i)
                            more +=
                                "\nsection \" More\" end 79 bottom 21 width 14\n"
                                "article \" Hello\" HELLO.TXT text \"Hello\" \"\"\n";
                        return more + "\nquit";
                    }()),
         "menus.txt:33: ", "section 10: the main menu holds 10 rows, quit included"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        TempDir d;
        fs::copy(kSmallIssue, d.path() / "issue", fs::copy_options::recursive);
        f.make(d);
        const fs::path issue = d.path() / "issue";
        const std::string expected_start = (issue / f.where).string();
        auto has_line = [&](const std::string& text) {
            for (const std::string& line : split_lines(text))
                if (line.rfind(expected_start, 0) == 0 && line.find(f.says) != std::string::npos)
                    return true;
            return false;
        };
        const auto check = run_program(QUAGMZ_MAGTOOL_BIN, {"check", issue.string()});
        EXPECT_EQ(check.status, 1);
        EXPECT_TRUE(has_line(check.out)) << expected_start << f.says << "\n"
                                         << check.out << check.err;
        const auto build =
            run_program(QUAGMZ_BUILD_ISSUE_BIN, {issue.string(), (d.path() / "out").string()});
        EXPECT_EQ(build.status, 1);
        EXPECT_TRUE(has_line(build.err)) << expected_start << f.says << "\n" << build.err;
        EXPECT_FALSE(fs::exists(d.path() / "out"));  // nothing generated
    }
}

// An entry of articles/ that cannot be read (a dangling link, a loop of links)
// is one line naming it, and the rest of the folder is still checked: here
// HELLO.TXT's tab.
TEST(BrokenIssueFolders, AnEntryThatCannotBeReadIsOneLineAndTheRestIsStillChecked) {
    const std::function<void(const fs::path&)> entries[] = {
        [](const fs::path& notes) { fs::create_symlink("/nonexistent/NOTES.TXT", notes); },
        [](const fs::path& notes) { fs::create_symlink("NOTES.TXT", notes); },
    };
    for (const auto& make : entries) {
        TempDir d;
        fs::copy(kSmallIssue, d.path() / "issue", fs::copy_options::recursive);
        const fs::path articles = d.path() / "issue/articles";
        fs::remove(articles / "NOTES.TXT");
        make(articles / "NOTES.TXT");
        d.write("issue/articles/HELLO.TXT", "Hello\tthere\r\n");
        const std::vector<std::string> expected = {(articles / "NOTES.TXT").string() + ": ",
                                                   (articles / "HELLO.TXT").string() + ": 1 tabs"};
        // The problems, then (from the build) the line that counts them.
        auto expect_lines = [&](const std::string& text, const std::string& summary) {
            std::vector<std::string> want = expected;
            if (!summary.empty()) want.push_back(summary);
            const auto lines = split_lines(text);
            ASSERT_EQ(lines.size(), want.size()) << text;
            for (size_t i = 0; i < lines.size(); ++i)
                EXPECT_EQ(lines[i].rfind(want[i], 0), 0u) << want[i] << "\n" << text;
        };
        const auto check =
            run_program(QUAGMZ_MAGTOOL_BIN, {"check", (d.path() / "issue").string()});
        EXPECT_EQ(check.status, 1);
        expect_lines(check.out, "");
        const auto build = run_program(
            QUAGMZ_BUILD_ISSUE_BIN, {(d.path() / "issue").string(), (d.path() / "out").string()});
        EXPECT_EQ(build.status, 1);
        expect_lines(build.err, "build_issue: 2 problems in ");
    }
}

// A folder received from someone else, with a link out of it to a file of
// the user's own: every tool that reads the folder refuses it with one line
// naming it, and reads it only when told to follow links.
TEST(BrokenIssueFolders, ALinkOutOfTheFolderIsRefusedUnlessFollowed) {
    TempDir d;
    fs::copy(kSmallIssue, d.path() / "issue", fs::copy_options::recursive);
    const fs::path issue = d.path() / "issue", notes = issue / "articles/NOTES.TXT";
    fs::copy_file(notes, d.path() / "secret.txt");
    fs::remove(notes);
    fs::create_symlink(d.path() / "secret.txt", notes);
    const std::string says = notes.string() + ": a link out of ";
    auto refused = [&](const e2e::RunResult& r, const std::string& text) {
        EXPECT_NE(r.status, 0);
        EXPECT_NE(text.find(says), std::string::npos) << text;
        EXPECT_NE(text.find("--follow-links"), std::string::npos) << text;
    };
    const auto check = run_program(QUAGMZ_MAGTOOL_BIN, {"check", issue.string()});
    refused(check, check.out);
    const auto build =
        run_program(QUAGMZ_BUILD_ISSUE_BIN, {issue.string(), (d.path() / "built").string()});
    refused(build, build.err);
    const fs::path packed = d.path() / "packed";
    const auto pack = run_program(QUAGMZ_MAGTOOL_BIN,
                                  {"pack", (issue / "articles").string(), "-o", packed.string()});
    refused(pack, pack.err);
    EXPECT_FALSE(fs::exists(packed / "MYSTERY."));
    const auto preview =
        run_program(QUAGMZ_MAGTOOL_BIN, {"preview", notes.string(), "--display", "headless"});
    refused(preview, preview.err);

    // A folder that is a link out is one line, whatever it holds.
    {
        TempDir other;
        fs::copy(kSmallIssue, other.path() / "issue", fs::copy_options::recursive);
        fs::rename(other.path() / "issue/articles", other.path() / "elsewhere");
        fs::create_symlink(other.path() / "elsewhere", other.path() / "issue/articles");
        const auto linked =
            run_program(QUAGMZ_MAGTOOL_BIN, {"check", (other.path() / "issue").string()});
        EXPECT_EQ(linked.status, 1);
        EXPECT_EQ(split_lines(linked.out).size(), 1u) << linked.out;
        EXPECT_NE(linked.out.find((other.path() / "issue/articles").string() + ": a link out of "),
                  std::string::npos)
            << linked.out;
    }

    // Told to, they read it.
    EXPECT_EQ(run_program(QUAGMZ_MAGTOOL_BIN, {"check", issue.string(), "--follow-links"}).status,
              0);
    EXPECT_EQ(run_program(QUAGMZ_MAGTOOL_BIN, {"pack", (issue / "articles").string(), "-o",
                                               packed.string(), "--follow-links"})
                  .status,
              0);

    // The programs: the issue's files as a link out of their folder.
    const fs::path files = d.path() / "files";
    fs::create_directories(files);
    fs::create_symlink(packed / "QUAGMZ.IDX", files / "QUAGMZ.IDX");
    fs::copy_file(packed / "MYSTERY.", files / "MYSTERY.");
    fs::copy_file(issue / "QUAGMZ.BAT", files / "QUAGMZ.BAT");
    const std::vector<std::string> run = {"--display",    "headless", "--issue",
                                          files.string(), "--keys",   "wait:9000 space wait:4000"};
    const auto reader = run_program(QUAGMZ_SMALL_ISSUE_BIN, run);
    EXPECT_EQ(reader.status, 2);
    EXPECT_NE(reader.err.find((files / "QUAGMZ.IDX").string() + ": a link out of the issue folder"),
              std::string::npos)
        << reader.err;
    const auto site = run_program(QUAGMZ_MAGTOOL_BIN,
                                  {"site", files.string(), "-o", (d.path() / "site").string()});
    EXPECT_EQ(site.status, 1);
    EXPECT_NE(site.err.find((files / "QUAGMZ.IDX").string() + ": a link out of "),
              std::string::npos)
        << site.err;
    std::vector<std::string> followed = run;
    followed.push_back("--follow-links");
    EXPECT_EQ(run_program(QUAGMZ_SMALL_ISSUE_BIN, followed).status, 124);
}

TEST(NewIssue, ChecksAndBuilds) {
    TempDir d;
    const fs::path issue = d.path() / "next";
    const auto made = run_program(QUAGMZ_MAGTOOL_BIN, {"new", issue.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const char* file : {"menus.txt", "menu_screen.bin", "viewer_frame.bin", "QUAGMZ.BAT",
                             "intro/settings.txt", "articles/README.TXT", "articles/EXAMPLE.ANS"})
        EXPECT_TRUE(fs::is_regular_file(issue / file)) << file;
    EXPECT_EQ(std::distance(fs::directory_iterator(issue / "articles"), fs::directory_iterator()),
              2);

    const auto check = run_program(QUAGMZ_MAGTOOL_BIN, {"check", issue.string()});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("4 sections, 8 articles: no problems"), std::string::npos)
        << check.out;
    // The build's three steps on it: the data, the intro's image, the files.
    EXPECT_EQ(
        run_program(QUAGMZ_BUILD_ISSUE_BIN, {issue.string(), (d.path() / "data").string()}).status,
        0);
    EXPECT_TRUE(fs::is_regular_file(d.path() / "data" / "menu_tree.cpp"));
    EXPECT_EQ(run_program(QUAGMZ_BUILD_INTRO_IMAGE_BIN,
                          {(issue / "intro").string(), (d.path() / "intro.cpp").string()})
                  .status,
              0);
    EXPECT_EQ(
        run_program(QUAGMZ_PACK_BIN, {(issue / "articles").string(), (d.path() / "files").string()})
            .status,
        0);

    // A folder that holds something already is left as it was.
    const auto again = run_program(QUAGMZ_MAGTOOL_BIN, {"new", issue.string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(split_lines(again.err).size(), 1u) << again.err;
    EXPECT_TRUE(fs::is_regular_file(issue / "articles/README.TXT"));
}

// Typos in the intro's scroll text, which the intro would draw as text or
// clamp: each one line at file:line:column from the check and the build.
TEST(NewIssue, ScrollTextTyposAreNamedWhereTheyStand) {
    TempDir d;
    const fs::path issue = d.path() / "next";
    ASSERT_EQ(run_program(QUAGMZ_MAGTOOL_BIN, {"new", issue.string()}).status, 0);
    const fs::path scroll =
        d.write("next/intro/scroll.txt", "Hello [Tq 3] world\r\n [Tc 300] and\r\n[Ts 9] [END]\r\n");
    const auto check = run_program(QUAGMZ_MAGTOOL_BIN, {"check", issue.string()});
    EXPECT_EQ(check.status, 1);
    const auto lines = split_lines(check.out);
    ASSERT_EQ(lines.size(), 3u) << check.out;
    EXPECT_EQ(lines[0].rfind(scroll.string() + ":1:7: [Tq: no command Tq", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind(scroll.string() + ":2:6: [Tc 300]: colour 300 is out of range", 0), 0u)
        << lines[1];
    EXPECT_EQ(lines[2].rfind(scroll.string() + ":3:5: [Ts 9]: speed 9 is out of range", 0), 0u)
        << lines[2];
    const auto build =
        run_program(QUAGMZ_BUILD_ISSUE_BIN, {issue.string(), (d.path() / "out").string()});
    EXPECT_EQ(build.status, 1);
    EXPECT_NE(build.err.find("colour 300 is out of range"), std::string::npos) << build.err;
}

}  // namespace

namespace {

TEST(Preview, AFileItCannotShowGetsOneLine) {
    TempDir d;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"preview", (d.path() / "NOPE.ANS").string()},
          std::vector<std::string>{"preview", d.path().string()},
          std::vector<std::string>{"preview", "--watch"}}) {
        const auto r = run_program(QUAGMZ_MAGTOOL_BIN, args);
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_EQ(split_lines(r.err).size(), 1u) << r.err;
    }
    // A bad host option is the host's to refuse, as for the programs.
    const fs::path file = d.write("A.TXT", "a\r\n");
    const auto bad = run_program(QUAGMZ_MAGTOOL_BIN, {"preview", file.string(), "--pc", "z80"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(split_lines(bad.err).size(), 1u) << bad.err;
    // Headless, as any program: the pager with the file's name for a title.
    const auto shown = run_program(QUAGMZ_MAGTOOL_BIN, {"preview", file.string(), "--display",
                                                        "headless", "--dump-text", "-"});
    EXPECT_EQ(shown.status, 124) << shown.err;
    const auto rows = split_lines(shown.out);
    ASSERT_EQ(rows.size(), 25u) << shown.out;
    EXPECT_EQ(cells(rows[1], 23, 5), "A.TXT") << shown.out;
    EXPECT_EQ(cells(rows[4], 1, 7), "      a") << shown.out;
}

}  // namespace
