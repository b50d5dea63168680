// magtool site on the packed issue: what the folder holds, and that bad
// input leaves one line and no folder, and an old site or a stranger's
// folder exactly as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "media/png.h"
#include "reader/reader.h"
#include "tests/e2e/run_program.h"

namespace {
namespace fs = std::filesystem;
using e2e::run_program;
using e2e::TempDir;

e2e::RunResult magtool(const std::vector<std::string>& args) {
    return run_program(QUAGMZ_MAGTOOL_BIN, args);
}

const fs::path kIssue = QUAGMZ_ISSUE_FILES_DIR;

std::string as_html(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    return out;
}

// The names in a folder, recursively, with each file's bytes.
std::map<std::string, std::string> contents(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::ifstream f(e.path(), std::ios::binary);
        out[fs::relative(e.path(), dir).string()] =
            std::string(std::istreambuf_iterator<char>(f), {});
    }
    return out;
}

TEST(Site, HoldsEveryArticleOfTheMenusWithItsPicturesTextAndFile) {
    TempDir dir;
    const fs::path out = dir.path() / "site";
    const auto res = magtool({"site", kIssue.string(), "-o", out.string()});
    ASSERT_EQ(res.status, 0) << res.err;
    ASSERT_EQ(
        magtool({"extract", kIssue.string(), "-o", (dir.path() / "original").string()}).status, 0);
    const auto files = contents(out);
    const std::string& index = files.at("index.html");
    size_t order = 0;
    for (const reader::Section& s : reader::Sections) {
        for (uint8_t i = 0; i < s.Count; ++i) {
            const reader::ArticleEntry& a = s.Articles[i];
            SCOPED_TRACE(a.FileName);
            // Titles in the menus' order, each with its author.
            const size_t at = index.find(">" + as_html(a.Title) + "</a>");
            ASSERT_NE(at, std::string::npos);
            EXPECT_GT(at, order);
            order = at;
            if (a.Author[0]) {
                EXPECT_NE(index.find(as_html(a.Author), at), std::string::npos);
            }
            std::string stem;
            for (const char* c = a.FileName; *c; ++c)
                stem += *c == '.' ? '-' : static_cast<char>(std::tolower(*c));
            EXPECT_TRUE(files.count(stem + ".html"));
            EXPECT_TRUE(files.count(stem + ".txt"));
            EXPECT_EQ(files.at("files/" + std::string(a.FileName)),
                      dir.read("original/" + std::string(a.FileName)));
            const bool ansi = a.Kind == reader::KindAnsi;
            EXPECT_EQ(files.count(stem + ".png"), ansi ? 1u : 0u);
            if (ansi) {
                media::RgbImage one, two;
                std::string error;
                ASSERT_TRUE(media::read_png((out / (stem + ".png")).string(), one, error)) << error;
                ASSERT_TRUE(media::read_png((out / (stem + "@2x.png")).string(), two, error))
                    << error;
                ASSERT_EQ(two.width, one.width * 2);
                ASSERT_EQ(two.height, one.height * 2);
                for (int y = 0; y < two.height; y += 7)
                    for (int x = 0; x < two.width; x += 5)
                        ASSERT_EQ(
                            0, std::memcmp(&two.rgb[(size_t(y) * two.width + x) * 3],
                                           &one.rgb[(size_t(y / 2) * one.width + x / 2) * 3], 3));
            }
        }
    }
    // The first article's plain text is its own words, as UTF-8.
    const std::string editor = files.at("editor-txt.txt");
    EXPECT_EQ(editor.find("\r"), std::string::npos);
    EXPECT_NE(editor.back(), ' ');
    EXPECT_TRUE(files.count("fonts/qmz-vga9.woff2"));
    EXPECT_NE(files.at("fonts/LICENCE.txt").find("Dmitry Bolkhovityanov"), std::string::npos);
    // The icon every page names: 32x32, black above and below the art's 4:3
    // screen, which shows more than one colour of it, none the art lacks.
    media::RgbImage icon, art;
    std::string error;
    ASSERT_TRUE(media::read_png((out / "favicon.png").string(), icon, error)) << error;
    ASSERT_EQ(icon.width, 32);
    ASSERT_EQ(icon.height, 32);
    for (const auto& [name, bytes] : files)
        if (name.ends_with(".html"))
            EXPECT_NE(bytes.find("<link rel=\"icon\" href=\"favicon.png\""), std::string::npos)
                << name;
    const reader::ArticleEntry* first = nullptr;
    for (const reader::Section& s : reader::Sections)
        for (uint8_t i = 0; i < s.Count && !first; ++i)
            if (s.Articles[i].Kind == reader::KindAnsi) first = &s.Articles[i];
    ASSERT_NE(first, nullptr);
    std::string stem;
    for (const char* c = first->FileName; *c; ++c)
        stem += *c == '.' ? '-' : static_cast<char>(std::tolower(*c));
    ASSERT_TRUE(media::read_png((out / (stem + ".png")).string(), art, error)) << error;
    std::set<std::array<uint8_t, 3>> art_colours, icon_colours;
    for (size_t i = 0; i + 2 < size_t(art.width) * std::min(art.height, 400) * 3; i += 3)
        art_colours.insert({art.rgb[i], art.rgb[i + 1], art.rgb[i + 2]});
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const uint8_t* p = &icon.rgb[(size_t(y) * 32 + x) * 3];
            if (y < 4 || y >= 28) {
                EXPECT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
            } else {
                icon_colours.insert({p[0], p[1], p[2]});
                EXPECT_TRUE(art_colours.count({p[0], p[1], p[2]})) << x << "," << y;
            }
        }
    }
    EXPECT_GT(icon_colours.size(), 2u);
    // A text article holds its paragraphs flowed for a narrow window (the
    // browser test reads them) and the switch to the exact page.
    const std::string& page = files.at("editor-txt.html");
    const size_t flow = page.find("<pre class=\"flow\">");
    ASSERT_NE(flow, std::string::npos);
    EXPECT_NE(page.find("The exact 80-column page"), std::string::npos);
}

// An issue folder as the build leaves it, in a temporary folder, to damage.
class SiteInput : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path issue = dir.path() / "issue";
    fs::path out = dir.path() / "site";
    void SetUp() override {
        fs::create_directories(issue);
        for (const char* f : {reader::IndexFile, reader::ArchiveFile})
            fs::copy_file(kIssue / f, issue / f);
    }
    // The index's record for name: its 21 bytes' offset.
    size_t record_of(const std::string& name) {
        const std::string index = dir.read("issue/QUAGMZ.IDX");
        for (size_t at = 0; at + 21 <= index.size(); at += 21)
            if (index.compare(at + 1, name.size(), name) == 0 && uint8_t(index[at]) == name.size())
                return at;
        ADD_FAILURE() << name << " not in the index";
        return 0;
    }
};

TEST_F(SiteInput, BadInputGetsOneLineAndLeavesNoFolder) {
    const std::string index = dir.read("issue/QUAGMZ.IDX");
    const std::string archive = dir.read("issue/MYSTERY.");
    std::string unnamed = index;
    unnamed[record_of("EDITOR.TXT") + 1] = 'X';  // EDITOR.TXT is no longer there
    // An article of more lines than the reader's heap holds: runtime error 203.
    std::string tall = index, tall_archive = archive + std::string(18000, '\0');
    for (size_t i = archive.size(); i + 1 < tall_archive.size(); i += 2) {
        tall_archive[i] = '\r';
        tall_archive[i + 1] = 'x';
    }
    const size_t r = record_of("NEWS.TXT");
    const uint32_t offset = static_cast<uint32_t>(archive.size());
    for (int k = 0; k < 4; ++k) tall[r + 13 + k] = static_cast<char>(offset >> (8 * k));
    tall[r + 17] = static_cast<char>(18000 & 0xFF);
    tall[r + 18] = static_cast<char>(18000 >> 8);
    struct Case {
        const char* what;
        std::string index, archive;
        const char* message;
    } const cases[] = {
        {"missing index", "", archive, "QUAGMZ.IDX: cannot open"},
        {"truncated index", index.substr(0, index.size() - 5), archive, "truncated index"},
        {"short archive", index, archive.substr(0, archive.size() / 2), "shorter than its records"},
        {"article not in the index", unnamed, archive, "no record for EDITOR.TXT"},
        {"article the reader stops on", tall, tall_archive,
         "NEWS.TXT: more lines than the reader's heap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(issue / reader::IndexFile);
        if (!c.index.empty()) dir.write("issue/QUAGMZ.IDX", c.index);
        dir.write("issue/MYSTERY.", c.archive);
        const auto res = magtool({"site", issue.string(), "-o", out.string()});
        EXPECT_EQ(res.status, 1);
        EXPECT_NE(res.err.find(c.message), std::string::npos) << res.err;
        EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), 1) << res.err;
        EXPECT_FALSE(fs::exists(out));
        // Nothing left beside it either.
        size_t entries = 0;
        for (const auto& e : fs::directory_iterator(dir.path())) entries += e.path() != issue;
        EXPECT_EQ(entries, 0u);
    }
}

TEST_F(SiteInput, AnOldSiteIsReplacedWholeOrKeptWhole) {
    ASSERT_EQ(magtool({"site", issue.string(), "-o", out.string()}).status, 0);
    const auto first = contents(out);
    dir.write("site/stale.html", "from an older issue");
    // What a run killed before its swap left beside it.
    dir.write(".site.new-abcdef/.magtool-site", "");
    // Made again: the stale page and folder go, everything else comes back the same.
    ASSERT_EQ(magtool({"site", issue.string(), "-o", out.string()}).status, 0);
    EXPECT_TRUE(contents(out) == first);
    EXPECT_FALSE(fs::exists(dir.path() / ".site.new-abcdef"));
    // A damaged issue leaves the old site as it was.
    dir.write("issue/MYSTERY.", "short");
    EXPECT_EQ(magtool({"site", issue.string(), "-o", out.string()}).status, 1);
    EXPECT_TRUE(contents(out) == first);
}

TEST_F(SiteInput, ALinkIsWrittenThroughAndTheSiteIsForEveryoneToRead) {
    fs::create_directory(dir.path() / "real");
    fs::create_directory_symlink("real", dir.path() / "link");
    ASSERT_EQ(magtool({"site", issue.string(), "-o", (dir.path() / "link/").string()}).status, 0);
    ASSERT_EQ(magtool({"site", issue.string(), "-o", (dir.path() / "link").string()}).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
    EXPECT_TRUE(fs::exists(dir.path() / "real/index.html"));
    const fs::perms p = fs::status(dir.path() / "real").permissions();
    EXPECT_NE(p & fs::perms::others_read, fs::perms::none);
    EXPECT_NE(p & fs::perms::others_exec, fs::perms::none);
    // Nothing but the issue, the folder and its link.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 3);
}

TEST_F(SiteInput, AFolderItDidNotWriteIsNeverReplaced) {
    dir.write("mine/notes.txt", "keep me");
    const auto res = magtool({"site", issue.string(), "-o", (dir.path() / "mine").string()});
    EXPECT_EQ(res.status, 1);
    EXPECT_NE(res.err.find("a folder that magtool did not write"), std::string::npos) << res.err;
    EXPECT_EQ(dir.read("mine/notes.txt"), "keep me");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "mine"), {}), 1);
    dir.write("file", "x");
    EXPECT_NE(magtool({"site", issue.string(), "-o", (dir.path() / "file").string()})
                  .err.find("not a folder"),
              std::string::npos);
    EXPECT_EQ(dir.read("file"), "x");
}

}  // namespace
