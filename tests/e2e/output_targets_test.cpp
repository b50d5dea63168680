// Every kind of place an output may be sent to, for the hosts' files and
// magtool's: the bytes land there, or one line says why and what stood there
// is left byte for byte, with nothing beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "tests/e2e/run_program.h"

namespace {
namespace fs = std::filesystem;
using e2e::run_program;
using e2e::TempDir;

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

size_t lines_of(const std::string& s) {
    return size_t(std::count(s.begin(), s.end(), '\n'));
}

// A short headless run of the issue's reader: it ends with 124 (--until).
e2e::RunResult reader(const std::vector<std::string>& outputs) {
    std::vector<std::string> args = {"--display", "headless", "--issue", QUAGMZ_ISSUE_FILES_DIR,
                                     "--until",   "300"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    return run_program(QUAGMZ_READER_BIN, args);
}

TEST(OutputTargets, EachHostOutputLandsOrFailsAlone) {
    TempDir dir;
    dir.write("old.txt", "old dump");
    ::chmod((dir.path() / "old.txt").c_str(), 0600);
    fs::create_symlink("linked.png", dir.path() / "link.png");
    struct Case {
        const char* what;
        std::vector<std::string> options;
        bool fails;
    };
    const std::string d = dir.path().string();
    const Case cases[] = {
        {"a dump over a file of mode 0600", {"--dump-text", d + "/old.txt"}, false},
        {"a screenshot through a link", {"--screenshot", d + "/link.png"}, false},
        {"a recording into a folder not yet made", {"--record", d + "/new/frames"}, false},
        {"sound to /dev/null", {"--wav", "/dev/null"}, false},
        {"a screenshot onto /dev/full", {"--screenshot", "/dev/full"}, true},
        {"a dump into a folder that is not there", {"--dump-bin", d + "/none/page.bin"}, true},
        {"sound where a folder stands", {"--wav", d + "/new"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto res = reader(c.options);
        EXPECT_EQ(res.status, c.fails ? 74 : 124) << res.err;
        EXPECT_EQ(lines_of(res.err), c.fails ? 1u : 0u) << res.err;
    }
    EXPECT_NE(dir.read("old.txt"), "old dump");
    struct stat st {};
    ::stat((dir.path() / "old.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.png"));
    EXPECT_TRUE(fs::exists(dir.path() / "new/frames/frame-000001.png"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"old.txt", "link.png", "linked.png", "new"}));
}

TEST(OutputTargets, EveryFailedOutputHasItsLineAndTheStatusSaysSo) {
    TempDir dir;
    const std::string d = dir.path().string();
    const auto res = reader({"--screenshot", "/dev/full", "--dump-text", d + "/none/text",
                             "--dump-cursor", d + "/cursor"});
    EXPECT_EQ(res.status, 74);
    EXPECT_NE(res.err.find("cannot write /dev/full"), std::string::npos) << res.err;
    EXPECT_NE(res.err.find("cannot write " + d + "/none/text"), std::string::npos) << res.err;
    EXPECT_EQ(lines_of(res.err), 2u) << res.err;
    EXPECT_EQ(dir.read("cursor").empty(), false);  // the others are written all the same
}

e2e::RunResult magtool(const std::vector<std::string>& args) {
    return run_program(QUAGMZ_MAGTOOL_BIN, args);
}

TEST(OutputTargets, MagtoolsOutputsOnEveryKindOfTarget) {
    TempDir dir;
    dir.write("articles/ONE.TXT", "Hello\r\n");
    const std::string d = dir.path().string(), one = d + "/articles/ONE.TXT";
    dir.write("kept.png", "old picture");
    fs::create_directory(dir.path() / "a-folder");
    const fs::path fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* landed;  // a file that now holds the output, or nullptr when it failed
    };
    const Case cases[] = {
        {"pack into a folder not yet made",
         {"pack", d + "/articles", "-o", d + "/issue/one"},
         "issue/one/QUAGMZ.IDX"},
        {"extract into a folder not yet made",
         {"extract", d + "/issue/one", "-o", d + "/back"},
         "back/ONE.TXT"},
        {"render text to a FIFO", {"render", one, "--text", "-o", fifo.string()}, "pipe"},
        {"render onto /dev/full", {"render", one, "-o", "/dev/full"}, nullptr},
        {"render where a folder stands", {"render", one, "-o", d + "/a-folder"}, nullptr},
        {"render into a missing folder", {"render", one, "-o", d + "/none/x.png"}, nullptr},
        {"crunch onto /dev/full", {"crunch", one, "-o", "/dev/full"}, nullptr},
        {"pack onto a file in the folder's place",
         {"pack", d + "/articles", "-o", d + "/kept.png"},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The FIFO's reading end is open first, without blocking, so nothing waits.
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        const auto res = magtool(c.args);
        char buf[64] = {};
        const ssize_t n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        EXPECT_EQ(res.status == 0, c.landed != nullptr) << res.err;
        if (c.landed == nullptr) {
            EXPECT_EQ(lines_of(res.err), 1u) << res.err;
        } else if (std::string(c.landed) == "pipe") {
            EXPECT_GT(n, 0);
        } else {
            EXPECT_TRUE(fs::is_regular_file(dir.path() / c.landed));
        }
    }
    EXPECT_EQ(dir.read("back/ONE.TXT"), "Hello\r\n");
    EXPECT_EQ(dir.read("kept.png"), "old picture");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"articles", "issue", "back", "kept.png", "a-folder", "pipe"}));
    EXPECT_EQ(names_in(dir.path() / "issue/one"),
              (std::set<std::string>{"QUAGMZ.IDX", "MYSTERY."}));
}

TEST(OutputTargets, APackThatCannotReplaceTheIndexKeepsTheOldPair) {
    TempDir dir;
    dir.write("old/A.TXT", "old\r\n");
    dir.write("new/B.TXT", "new article\r\n");
    const std::string d = dir.path().string();
    ASSERT_EQ(magtool({"pack", d + "/old", "-o", d + "/issue"}).status, 0);
    const std::string index = dir.read("issue/QUAGMZ.IDX"), archive = dir.read("issue/MYSTERY.");
    // A link to a folder in the index's place: it cannot be replaced.
    fs::rename(dir.path() / "issue/QUAGMZ.IDX", dir.path() / "kept.idx");
    fs::create_directory(dir.path() / "blocker");
    fs::create_symlink("../blocker", dir.path() / "issue/QUAGMZ.IDX");
    const auto res = magtool({"pack", d + "/new", "-o", d + "/issue"});
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(lines_of(res.err), 1u) << res.err;
    EXPECT_EQ(dir.read("issue/MYSTERY."), archive);
    EXPECT_EQ(names_in(dir.path() / "issue"), (std::set<std::string>{"QUAGMZ.IDX", "MYSTERY."}));
}

TEST(OutputTargets, NamesFromAnIndexAreShownEscaped) {
    TempDir dir;
    // One record named "A<ESC>[2J<NUL>B" (7 bytes), 0 bytes at offset 0.
    std::string record(21, '\0');
    record[0] = 7;
    record.replace(1, 7, std::string("A\x1b[2J\0B", 7));
    dir.write("issue/QUAGMZ.IDX", record);
    dir.write("issue/MYSTERY.", "");
    const std::string issue = (dir.path() / "issue").string();
    const auto list = magtool({"list", issue});
    EXPECT_EQ(list.out.rfind("A\\x1b[2J\\x00B ", 0), 0u) << list.out;
    const auto extract = magtool({"extract", issue, "-o", (dir.path() / "out").string()});
    EXPECT_EQ(extract.status, 1);
    EXPECT_EQ(extract.err, "magtool: A\\x1b[2J\\x00B: not a plain file name, not extracted\n");
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

}  // namespace
