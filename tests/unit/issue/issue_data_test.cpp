// The constant data the programs are built with from the issue's own folder
// (the menu tree, the crunched screens, the intro's resource image), listed
// and compared with the listing recorded from the programs before that data
// was generated from the folder: tests/data/own_issue.txt. A change of the
// issue's content changes it; record it anew from the failure's output.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "intro/driver.h"
#include "intro/image.h"
#include "reader/reader.h"
#include "util/crc32.h"

namespace {

std::string quoted(const char* s) {
    return "\"" + std::string(s) + "\"";
}

std::string row(const reader::MenuRow& r) {
    return quoted(r.Label) + " " + std::to_string(r.Width) + " " + std::to_string(r.Column) + " " +
           std::to_string(r.Row);
}

void list_image(std::string& out, const char* name, const uint8_t* bytes, size_t length) {
    out += std::string(name) + " " + std::to_string(length);
    char hex[4];
    for (size_t i = 0; i < length; ++i) {
        out += i % 32 == 0 ? "\n  " : "";
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        out += hex;
    }
    out += "\n";
}

std::string listing() {
    std::string out;
    for (const reader::MenuRow& r : reader::MainMenu) out += "main " + row(r) + "\n";
    for (const reader::Section& s : reader::Sections) {
        out += "section " + std::to_string(s.Count) + "\n";
        for (uint8_t i = 0; i < s.Count; ++i) {
            const reader::ArticleEntry& a = s.Articles[i];
            out += "  " + row(s.Rows[i]) + " " + a.FileName + " " + std::to_string(a.Kind) + " " +
                   quoted(a.Title) + " " + quoted(a.Author) + "\n";
        }
    }
    list_image(out, "MenuScreenImage", reader::MenuScreenImage, reader::MenuScreenImageLength);
    list_image(out, "ViewerFrameImage", reader::ViewerFrameImage, reader::ViewerFrameImageLength);
    const intro::BuiltResources& r = intro::kBuiltResources;
    char line[120];
    std::snprintf(line, sizeof line,
                  "intro image %zu crc %08X exit key %u check %08X line crc %08X\n",
                  intro::kImageBytes, util::crc32(r.image, intro::kImageBytes), r.exit_key,
                  r.exit_check, util::crc32(r.exit_line, intro::kExitLineLength));
    return out + line;
}

TEST(OwnIssue, BuildsTheDataRecordedBeforeItCameFromTheFolder) {
    std::ifstream f(std::string(QUAGMZ_SOURCE_DIR) + "/tests/data/own_issue.txt", std::ios::binary);
    ASSERT_TRUE(f) << "tests/data/own_issue.txt is missing";
    std::stringstream recorded;
    recorded << f.rdbuf();
    const std::string now = listing();
    EXPECT_TRUE(now == recorded.str()) << "the built data differs; as it is now:\n" << now;
}

}  // namespace
