// The issue as it ships: its articles pass the editor's check, and every one
// of the 22 menu entries opens in the reader showing its own title, author
// and first lines, as the issue's menus.txt and article files have them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <vector>

#include "tests/e2e/run_program.h"

namespace {
using e2e::run_program;
using e2e::TempDir;

const std::string kArticles = std::string(QUAGMZ_SOURCE_DIR) + "/issue/articles";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') + 1 - first);
}

// A menu entry as menus.txt lists it, read here on its own terms.
struct Entry {
    std::string file, title, author;
    int section = 0;
};
std::vector<Entry> entries_of(const std::string& menus) {
    static const std::regex article(
        R"re(^article\s+"[^"]*"\s+(\S+)\s+(?:text|ansi)\s+"([^"]*)"\s+"([^"]*)")re");
    std::vector<Entry> out;
    int section = -1;
    std::istringstream in(menus);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (line.rfind("section ", 0) == 0) ++section;
        if (std::regex_search(line, m, article)) out.push_back({m[1], m[2], m[3], section});
    }
    return out;
}

// An article's first lines as the screen shows them, in CP437: colours
// (ESC[...m) change no character, nor does erasing to the end of the line
// (ESC[K: the cursor only ever moves right), ESC[nC moves right over blanks,
// CR LF ends a line. A code beyond these fails the test: this reading would not know it.
std::vector<std::string> first_lines(const std::string& bytes, size_t n) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < bytes.size() && lines.size() <= n; ++i) {
        const char c = bytes[i];
        if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            size_t end = i + 2;
            while (end < bytes.size() &&
                   (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';'))
                ++end;
            const std::string params = bytes.substr(i + 2, end - i - 2);
            const char code = end < bytes.size() ? bytes[end] : '?';
            if (code == 'C') {
                lines.back().append(params.empty() ? 1 : std::stoul(params), ' ');
            } else if (code != 'm' && code != 'K') {
                ADD_FAILURE() << "an escape code this test does not read: " << code;
            }
            i = end;
        } else if (c == '\n') {
            lines.emplace_back();
        } else if (c != '\r') {
            lines.back().push_back(c);
        }
    }
    lines.resize(n);
    for (std::string& l : lines) l = trimmed(l.substr(0, 80));
    return lines;
}

TEST(Issue, ArticlesPassTheCheck) {
    const auto res = run_program(QUAGMZ_MAGTOOL_BIN, {"check", kArticles});
    EXPECT_EQ(res.status, 0) << res.out << res.err;
}

TEST(Issue, EveryEntryOpensWithItsFirstLines) {
    TempDir dir;
    ASSERT_EQ(run_program(QUAGMZ_PACK_BIN, {kArticles, dir.path().string()}).status, 0);
    const std::vector<Entry> entries =
        entries_of(read_file(std::string(QUAGMZ_SOURCE_DIR) + "/issue/menus.txt"));
    ASSERT_EQ(entries.size(), 22u);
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
            // The entry's own article: its title and author in the frame's
            // fields (rows 2 and 3, from column 22), its first lines in the
            // window's first rows.
            ASSERT_LT(static_cast<size_t>(opened), entries.size());
            const Entry& e = entries[opened];
            EXPECT_EQ(e.section, section) << e.file;
            // Cells never written hold 0, shown as a blank.
            auto row = [&](int y, int from, int length) {
                std::string s;
                for (int x = from; x < from + length; ++x)
                    s.push_back(page[(y * 80 + x) * 2] == 0 ? ' ' : page[(y * 80 + x) * 2]);
                return trimmed(s);
            };
            EXPECT_EQ(row(1, 21, 39), e.title) << e.file;
            EXPECT_EQ(row(2, 21, 39), e.author) << e.file;
            const std::vector<std::string> lines =
                first_lines(read_file(kArticles + "/" + e.file), 5);
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(row(4 + i, 0, 80), lines[i]) << e.file << " line " << i + 1;
            ++opened;
        }
    }
    EXPECT_EQ(opened, 22);
}

}  // namespace
