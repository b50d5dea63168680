/*
 * Builds small articles with a SAUCE record in memory and checks what magtool makes of the stated
 * width. find_sauce must keep the raw width and height but bound the columns, while check_articles
 * must report a width beyond the 80 columns the reader shows.
 */
#include "tools/magtool/sauce.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/magtool/check.h"
#include "tools/magtool/issue_files.h"

namespace {

// An article of one line and a SAUCE record with the given width and height.
std::vector<uint8_t> with_sauce(uint16_t width, uint16_t height) {
    std::vector<uint8_t> bytes = {'H', 'i', 13, 10, 26};
    // Blanks fill the text fields. Numeric fields that matter are set below, low byte first: a
    // width of 132 is stored as 132, 0.
    std::vector<uint8_t> r(128, ' ');
    std::memcpy(r.data(), "SAUCE00", 7);
    r[94] = 1;  // a character file
    r[95] = 1;  // ANSI
    r[96] = width & 0xFF, r[97] = width >> 8;
    r[98] = height & 0xFF, r[99] = height >> 8;
    // The comment count and the flags, which the fill would otherwise leave at 32.
    r[104] = 0, r[105] = 0;
    bytes.insert(bytes.end(), r.begin(), r.end());
    return bytes;
}

TEST(Sauce, TheColumnsAPageIsSizedFromAreBounded) {
    struct Case {
        uint16_t width, columns;
    };
    // Both bounds are tried at the edge: 80 and 160 pass unchanged, 161 drops to 160.
    const Case cases[] = {{0, 80},    {40, 80},   {80, 80},    {132, 132},
                          {160, 160}, {161, 160}, {65535, 160}};
    for (const Case& c : cases) {
        const auto sauce = magtool::find_sauce(with_sauce(c.width, 65535));
        ASSERT_TRUE(sauce);
        EXPECT_EQ(sauce->columns, c.columns) << c.width;
        EXPECT_EQ(sauce->width, c.width);  // shown as the record has it
        EXPECT_EQ(sauce->height, 65535);
    }
}

TEST(Sauce, CheckSaysWhenTheWidthIsMoreThanTheReaderShows) {
    auto problems_of = [](uint16_t width) {
        std::string all;
        for (const std::string& p : magtool::check_articles(
                 {magtool::Article{"WIDE.ANS", with_sauce(width, 25), 0}}, nullptr))
            all += p + "\n";
        return all;
    };
    EXPECT_NE(
        problems_of(65535).find("WIDE.ANS: SAUCE width of 65535 columns: the reader shows 80"),
        std::string::npos)
        << problems_of(65535);
    // Looks for the width message alone, so other problems reported for this article do not
    // matter.
    EXPECT_EQ(problems_of(80).find("SAUCE width"), std::string::npos) << problems_of(80);
}

}  // namespace
