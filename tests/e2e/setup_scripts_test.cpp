// The two commands' setup: the packages each would install on a bare Debian
// 12, from scripts/ensure-packages.sh's own lists (whatever this machine
// holds), and a configure of the programs alone with none of the tests' and
// the web font's tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace {
namespace fs = std::filesystem;
using e2e::run_program;
using e2e::TempDir;

std::set<std::string> packages_for(const std::string& purpose) {
    const auto r =
        run_program((fs::path(QUAGMZ_SOURCE_DIR) / "scripts/ensure-packages.sh").string(),
                    {"--dry-run", "--for", purpose});
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) out.insert(line);
    return out;
}

TEST(SetupScripts, StartInstallsWhatRunningNeedsAndTestEverything) {
    const std::set<std::string> start = packages_for("start");
    const std::set<std::string> test = packages_for("test");
    for (const char* needed :
         {"g++", "cmake", "pkg-config", "libncurses-dev", "libpng-dev", "libsdl2-dev"})
        EXPECT_TRUE(start.count(needed)) << needed;
    // None of the test and web toolchain, by name or by family (nodejs, chromium-*).
    for (const std::string& p : start)
        for (const char* tool : {"chromium", "emscripten", "node", "npm", "tidy", "openbox",
                                 "fonttools", "xvfb", "lintian"})
            EXPECT_EQ(p.find(tool), std::string::npos) << p;
    // The test command's list holds the start command's and its own toolchain.
    for (const std::string& p : start) EXPECT_TRUE(test.count(p)) << p;
    for (const char* tool : {"chromium", "emscripten", "npm", "tidy", "openbox",
                             "python3-fonttools", "xvfb", "lintian", "libgtest-dev"})
        EXPECT_TRUE(test.count(tool)) << tool;
    // A purpose it does not know is one line and status 2, and installs nothing.
    const auto bad =
        run_program((fs::path(QUAGMZ_SOURCE_DIR) / "scripts/ensure-packages.sh").string(),
                    {"--dry-run", "--for", "play"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(e2e::lines_of(bad.err), 1u) << bad.err;
    EXPECT_EQ(bad.out, "");
}

// What ./start.sh configures (the start preset's choices) needs neither the
// tests' tools nor fontTools: here a python without it stands for a bare machine.
TEST(SetupScripts, TheProgramsConfigureWithoutTheTestAndWebToolchains) {
    TempDir t;
    const auto r = run_program(
        QUAGMZ_CMAKE_BIN,
        {"-S", QUAGMZ_SOURCE_DIR, "-B", (t.path() / "build").string(), "-DQUAGMZ_TESTS=OFF",
         "-DQUAGMZ_BENCH=OFF", "-DQUAGMZ_FONT_PYTHON=" + (t.path() / "no-python3").string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("lacks fontTools"), std::string::npos) << r.out;
    std::ifstream cache(t.path() / "build/CMakeCache.txt");
    const std::string text((std::istreambuf_iterator<char>(cache)), {});
    EXPECT_EQ(text.find("QUAGMZ_NODE"), std::string::npos) << "node was looked for";
}

}  // namespace
