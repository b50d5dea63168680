// The libraries loaded late: which a run loads, and the one line a run that
// cannot load one ends with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace {
using e2e::spawn;
using e2e::wait_exit;
namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ncursesw, SDL2 and FFmpeg are loaded when the terminal display starts, a
// window opens or a video starts: a headless run never loads them, and one
// that needs a library the loader cannot load ends with one line naming it,
// and leaves no file.
TEST(LateLibraries, LoadedOnlyWhenNeededAndMissedInOneLine) {
    const char* const curses[] = {QUAGMZ_CURSES_SONAMES};
    const fs::path log =
        fs::temp_directory_path() / ("late_libraries_" + std::to_string(::getpid()));
    // The dynamic loader's own account of every file it opens.
    const pid_t plain =
        spawn({QUAGMZ_READER_BIN, "--display", "headless", "--keys", "wait:200 esc"},
              {"LD_DEBUG=files"}, {}, log);
    EXPECT_EQ(wait_exit(plain, std::chrono::seconds(60)), 0);
    const std::string opened = read_file(log);
    EXPECT_NE(opened.find("libpng"), std::string::npos) << "LD_DEBUG gave no account";
    std::vector<const char*> late{QUAGMZ_SDL2_SONAME, QUAGMZ_AVFORMAT_SONAME};
    late.insert(late.end(), std::begin(curses), std::end(curses));
    for (const char* soname : late)
        if (*soname) {
            EXPECT_EQ(opened.find(soname), std::string::npos) << soname;
        }

    // Files by the libraries' names that are no libraries, found first.
    e2e::TempDir t;
    std::vector<std::string> env{"LD_LIBRARY_PATH=" + t.path().string()};
    struct Case {
        const char* soname;
        std::vector<std::string> args;
        int status;
        std::string line;
    };
    const std::string video = (t.path() / "clip.mkv").string();
    const Case cases[] = {
        {QUAGMZ_SDL2_SONAME,
         {"--display", "window"},
         1,
         std::string("reader: cannot open a window: cannot load ") + QUAGMZ_SDL2_SONAME},
        {QUAGMZ_AVFORMAT_SONAME,
         {"--display", "headless", "--keys", "wait:200 esc", "--video", video},
         74,
         "reader: cannot write " + video + ": cannot load " + QUAGMZ_AVFORMAT_SONAME},
        {curses[0],
         {"--display", "terminal"},
         1,
         std::string("reader: cannot open the terminal: cannot load ") + curses[0]},
    };
    for (const Case& c : cases) {
        if (!*c.soname) continue;  // not built
        SCOPED_TRACE(c.soname);
        t.write(c.soname, "not a library\n");
        std::vector<std::string> argv{QUAGMZ_READER_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        env.push_back("DISPLAY=:97");  // a desktop named, so the window tries to load SDL2
        const pid_t pid = spawn(argv, env, {}, log);
        EXPECT_EQ(wait_exit(pid, std::chrono::seconds(60)), c.status);
        const std::string err = read_file(log);
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_EQ(e2e::lines_of(err), 1u) << err;
        EXPECT_FALSE(fs::exists(video));
    }
    fs::remove(log);
}

}  // namespace
