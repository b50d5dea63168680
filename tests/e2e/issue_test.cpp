// The issue as it ships: its articles pass the editor's check, and every one
// of the 22 menu entries opens in the reader showing its first lines.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/e2e/run_program.h"

namespace {
using e2e::run_program;
using e2e::TempDir;

const std::string kArticles = std::string(QUAGMZ_SOURCE_DIR) + "/issue/articles";

TEST(Issue, ArticlesPassTheCheck) {
    const auto res = run_program(QUAGMZ_MAGTOOL_BIN, {"check", kArticles});
    EXPECT_EQ(res.status, 0) << res.out << res.err;
}

TEST(Issue, EveryEntryOpensWithItsFirstLines) {
    TempDir dir;
    ASSERT_EQ(run_program(QUAGMZ_PACK_BIN, {kArticles, dir.path().string()}).status, 0);
    // Main menu entry, then the row within the section.
    const int rows_per_section[] = {6, 7, 6, 3};
    int opened = 0;
    for (int section = 0; section < 4; ++section) {
        for (int row = 0; row < rows_per_section[section]; ++row) {
            std::string keys;
            for (int i = 0; i < section; ++i) keys += "down ";
            keys += "enter ";
            for (int i = 0; i < row; ++i) keys += "down ";
            keys += "enter";
            const auto bin = dir.path() / "page.bin";
            const auto res = run_program(QUAGMZ_READER_BIN,
                                         {"--display", "headless", "--issue", dir.path().string(),
                                          "--keys", keys, "--dump-bin", bin.string()});
            SCOPED_TRACE("section " + std::to_string(section + 1) + " row " +
                         std::to_string(row + 1));
            EXPECT_EQ(res.status, 124) << res.err;  // waiting in the pager, not ended by the heap
            const std::string page = dir.read("page.bin");
            ASSERT_EQ(page.size(), 4000u);
            // The window's first rows (5 to 9) show something: characters other than
            // blanks, or cells coloured by the art.
            int shown = 0;
            for (int y = 4; y < 9; ++y)
                for (int x = 0; x < 80; ++x) {
                    const auto ch = static_cast<uint8_t>(page[(y * 80 + x) * 2]);
                    const auto attr = static_cast<uint8_t>(page[(y * 80 + x) * 2 + 1]);
                    shown += (ch != 0 && ch != ' ') || (attr & 0x70) != 0;
                }
            EXPECT_GT(shown, 10);
            ++opened;
        }
    }
    EXPECT_EQ(opened, 22);
}

}  // namespace
