// The bounded reader: the limit holds to the byte, also for a file longer
// than its size says (a /proc file says 0), and nothing is handed back on
// failure. The kinds of file it refuses are in tests/e2e/bad_input_test.cpp.
#include "util/input_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {
namespace fs = std::filesystem;

TEST(InputFile, TheLimitHoldsToTheByte) {
    char name[] = "/tmp/input_fileXXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const fs::path dir = name;
    const fs::path file = dir / "f";
    std::ofstream(file, std::ios::binary) << std::string(10000, 'x');
    struct Case {
        size_t limit;
        bool ok;
    };
    for (const Case c : {Case{10000, true}, Case{9999, false}, Case{0, false}}) {
        SCOPED_TRACE(c.limit);
        std::vector<uint8_t> bytes{1, 2, 3};
        std::string error;
        EXPECT_EQ(util::read_input_file(file, {"a test file", c.limit}, bytes, error), c.ok);
        EXPECT_EQ(bytes.size(), c.ok ? 10000u : 0u);
        if (!c.ok) {
            EXPECT_EQ(error, file.string() + ": 10000 bytes, more than the " +
                                 std::to_string(c.limit) + " bytes a test file may have");
        }
    }
    fs::remove_all(dir);
}

TEST(InputFile, AFileLongerThanItsSizeSaysIsReadUpToTheLimit) {
    // /proc/self/status: a regular file of size 0 with a page of text.
    std::string text, error;
    ASSERT_TRUE(util::read_input_file("/proc/self/status", {"a status", 1 << 20}, text, error))
        << error;
    EXPECT_EQ(text.rfind("Name:", 0), 0u);
    EXPECT_FALSE(util::read_input_file("/proc/self/status", {"a status", 100}, text, error));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(error, "/proc/self/status: more than the 100 bytes a status may have");
}

}  // namespace
