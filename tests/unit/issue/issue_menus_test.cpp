// menus.txt as the editor writes it: read, written back, and refused with the
// file and line of what is wrong.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/build/issue/menus.h"

namespace {
using issue_tools::Menus;

// Binary mode keeps the bytes as they are in the file, line ends included. A file that cannot be
// opened gives an empty string, not an error.
std::string file_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The issue's own menus go through parse, write and parse again. The file's text is never compared
// with the written one, so its comments and spacing need not survive.
TEST(MenusFile, WrittenBackItReadsTheSame) {
    Menus first, again;
    std::string error;
    const std::string text = file_text(std::string(QUAGMZ_SOURCE_DIR) + "/issue/menus.txt");
    ASSERT_TRUE(issue_tools::parse_menus(text, "menus.txt", first, error)) << error;
    // Stops the test before sections[1] is indexed. This count and the author below are tied to
    // the issue's content, so a change to its menus may need a change here.
    ASSERT_EQ(first.sections.size(), 4u);
    EXPECT_EQ(first.sections[1].articles[2].author, "DynamO <TuRF>");
    const std::string written = issue_tools::write_menus(first);
    ASSERT_TRUE(issue_tools::parse_menus(written, "menus.txt", again, error)) << error;
    // Equal texts alone would not show a field the writer leaves out, since it would be missing
    // from both. The loops below therefore compare the parsed fields too.
    EXPECT_EQ(issue_tools::write_menus(again), written);
    ASSERT_EQ(again.sections.size(), first.sections.size());
    for (size_t s = 0; s < first.sections.size(); ++s) {
        const auto &a = first.sections[s], &b = again.sections[s];
        EXPECT_EQ(a.label, b.label);
        EXPECT_EQ(std::tie(a.end, a.bottom, a.width), std::tie(b.end, b.bottom, b.width));
        ASSERT_EQ(a.articles.size(), b.articles.size());
        for (size_t i = 0; i < a.articles.size(); ++i) {
            const auto &x = a.articles[i], &y = b.articles[i];
            EXPECT_EQ(std::tie(x.label, x.file, x.text, x.title, x.author),
                      std::tie(y.label, y.file, y.text, y.title, y.author));
        }
    }
}

TEST(MenusFile, TextsAreUtf8InTheFileAndCodePage437Inside) {
    Menus m;
    std::string error;
    const std::string text =
        "main end 79 top 5 width 23\n"
        "section \" Caf\xC3\xA9 \xE2\x96\x91\" end 79 bottom 21 width 12\n"
        "article \" A\" A.TXT text \"say \\\"hi\\\" \\\\ bye\" \"\"\n"
        "quit \" Quit\"\n";
    ASSERT_TRUE(issue_tools::parse_menus(text, "m.txt", m, error)) << error;
    // The UTF-8 bytes C3 A9 become the one byte 82, and E2 96 91 become B0. The space after \x82
    // also ends the hex escape.
    EXPECT_EQ(m.sections[0].label, " Caf\x82 \xB0");
    // In the file a backslash stands before each inner quote and before the backslash itself;
    // parsing removes that one level.
    EXPECT_EQ(m.sections[0].articles[0].title, "say \"hi\" \\ bye");
    Menus back;
    // A writer that left the quotes bare or the code page 437 bytes unconverted would fail here or
    // in the comparisons below.
    ASSERT_TRUE(issue_tools::parse_menus(issue_tools::write_menus(m), "m.txt", back, error))
        << error;
    EXPECT_EQ(back.sections[0].label, m.sections[0].label);
    EXPECT_EQ(back.sections[0].articles[0].title, m.sections[0].articles[0].title);
}

TEST(MenusFile, WhatItCannotReadGetsItsLine) {
    // Each piece is exactly one line, so the expected numbers can be counted: main is 1, section
    // 2, and what follows 3.
    const std::string main = "main end 79 top 5 width 23\n";
    const std::string section = "section \" S\" end 79 bottom 21 width 12\n";
    const std::string quit = "quit \" Quit\"\n";
    const struct {
        std::string text, error;
    } cases[] = {
        {section + quit, "m.txt:1: the menus start with their main line"},
        {main + "article \" A\" A.TXT text \"T\" \"\"\n" + quit,
         "m.txt:2: an article before the first section"},
        {main + section + "article \" A\" A.TXT prose \"T\" \"\"\n",
         "m.txt:3: the kind is text or ansi, not \"prose\""},
        {main + section + "article \" A A.TXT text \"T\" \"\"\n",
         "m.txt:3: a space must follow a text's closing quote"},
        {main + section + "article \" A\" A.TXT text \"T \"\n",
         "m.txt:3: expected article \"LABEL\" FILE text|ansi \"TITLE\" \"AUTHOR\""},
        {main + section + "article \" A\" A.TXT text \"T\" \"oops\n",
         "m.txt:3: a text without its closing quote"},
        {"main end 79 top 5 width 300\n", "m.txt:1: width \"300\" is not a number from 0 to 255"},
        {"main end 79 bottom 5 width 3\n", "m.txt:1: expected \"top\" where \"bottom\" stands"},
        {main + "section \" \xE2\x82\xAC\" end 79 bottom 21 width 12\n",
         "m.txt:2: the section's label \" \xE2\x82\xAC\" has a character code page 437 has not"},
        {main + section, "m.txt:3: no quit line: the main menu ends with one"},
        {main + section + quit + section, "m.txt:4: nothing follows the quit line (line 3)"},
        {main + "# a comment\n\nmenu \" X\"\n",
         "m.txt:4: unknown line \"menu\" (main, section, article or quit)"},
    };
    for (const auto& c : cases) {
        Menus m;
        std::string error;
        // EXPECT rather than ASSERT lets the remaining cases run after a failure.
        EXPECT_FALSE(issue_tools::parse_menus(c.text, "m.txt", m, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
