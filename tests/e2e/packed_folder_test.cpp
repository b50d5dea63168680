// A folder magtool pack writes, run where it is: the issue's articles packed
// with its batch file run under quagmz as the build's files do; a folder whose
// index is another issue's, or whose archive is cut short, is refused by the
// reader and quagmz in one line with a status of its own, before any window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace {
namespace fs = std::filesystem;
using e2e::run_program;
using e2e::TempDir;

constexpr int kIssueMismatch = 65;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::vector<std::string> kToTheMenuAndOut = {
    "--display",   "headless", "--keys", "wait:9000 space wait:3000 enter wait:300 esc esc esc",
    "--dump-text", "-"};

TEST(PackedFolder, TheIssuesArticlesPackedWithItsBatchFileRunUnderQuagmz) {
    TempDir t;
    const fs::path out = t.path() / "packed";
    const auto pack = run_program(
        QUAGMZ_MAGTOOL_BIN,
        {"pack", (fs::path(QUAGMZ_SOURCE_DIR) / "issue/articles").string(), "-o", out.string()});
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_NE(pack.out.find("with the issue's"), std::string::npos) << pack.out;
    EXPECT_EQ(t.read("packed/QUAGMZ.BAT"), slurp(fs::path(QUAGMZ_SOURCE_DIR) / "issue/QUAGMZ.BAT"));
    // Started in the folder, with no --issue: it is the issue's, as on DOS.
    const auto here = run_program(QUAGMZ_QUAGMZ_BIN, kToTheMenuAndOut, out);
    std::vector<std::string> built_args = kToTheMenuAndOut;
    built_args.insert(built_args.end(), {"--issue", QUAGMZ_ISSUE_FILES_DIR});
    const auto built = run_program(QUAGMZ_QUAGMZ_BIN, built_args);
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_EQ(here.err, "");
    EXPECT_EQ(here.out, built.out) << "the packed folder shows what the build's files show";

    // Loose articles have no batch file to take: pack says so and writes none.
    t.write("loose/A.TXT", "a\r\n");
    const auto loose = run_program(QUAGMZ_MAGTOOL_BIN, {"pack", (t.path() / "loose").string(), "-o",
                                                        (t.path() / "lo").string()});
    EXPECT_EQ(loose.status, 0) << loose.err;
    EXPECT_NE(loose.out.find("no QUAGMZ.BAT"), std::string::npos) << loose.out;
    EXPECT_FALSE(fs::exists(t.path() / "lo/QUAGMZ.BAT"));
}

TEST(PackedFolder, FilesThatDoNotMatchTheMenusAreOneLineAndTheirOwnStatus) {
    TempDir t;
    const fs::path issue = QUAGMZ_ISSUE_FILES_DIR;
    // Another issue's articles: none of them is one the menus open.
    t.write("other/articles/README.TXT", "Another issue.\r\n");
    t.write("other/QUAGMZ.BAT", "@echo off\r\nreader\r\n");
    ASSERT_EQ(run_program(QUAGMZ_MAGTOOL_BIN, {"pack", (t.path() / "other/articles").string(), "-o",
                                               (t.path() / "other").string()})
                  .status,
              0);
    // The issue's index over an archive cut short, and an index alone.
    for (const char* dir : {"cut", "alone"}) {
        fs::create_directories(t.path() / dir);
        fs::copy_file(issue / "QUAGMZ.IDX", t.path() / dir / "QUAGMZ.IDX");
        fs::copy_file(issue / "QUAGMZ.BAT", t.path() / dir / "QUAGMZ.BAT");
    }
    t.write("cut/MYSTERY.", slurp(issue / "MYSTERY.").substr(0, 1000));
    const struct {
        const char* dir;
        const char* names;
    } cases[] = {
        {"other", "QUAGMZ.IDX: holds none of the articles the menus open"},
        {"cut", "MYSTERY.: the record of "},
        {"alone", "MYSTERY.: missing beside"},
    };
    for (const auto& c : cases) {
        for (const char* program : {QUAGMZ_READER_BIN, QUAGMZ_QUAGMZ_BIN}) {
            SCOPED_TRACE(std::string(c.dir) + " " + program);
            // In the folder, and named with --issue.
            for (const bool named : {false, true}) {
                std::vector<std::string> args = kToTheMenuAndOut;
                if (named) args.insert(args.end(), {"--issue", (t.path() / c.dir).string()});
                const auto r = run_program(program, args, named ? t.path() : t.path() / c.dir);
                EXPECT_EQ(r.status, kIssueMismatch) << r.err;
                EXPECT_EQ(e2e::lines_of(r.err), 1u) << r.err;
                EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
                EXPECT_EQ(r.out, "") << "no screen at all";
            }
        }
    }
    // A folder of the issue's files holding only some of the menus' articles
    // runs as it always did (the recorded runs are such folders).
    t.write("some/articles/LOGO.ANS", "logo\r\n");
    ASSERT_EQ(run_program(QUAGMZ_PACK_BIN,
                          {(t.path() / "some/articles").string(), (t.path() / "some").string()})
                  .status,
              0);
    const auto some = run_program(
        QUAGMZ_READER_BIN,
        {"--display", "headless", "--issue", (t.path() / "some").string(), "--dump-text", "-"});
    EXPECT_EQ(some.status, 124) << some.err;
}

}  // namespace
