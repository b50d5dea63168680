// Links into the issue (index.html#CODERS.TXT): the keys that reach an
// article from the reader's main menu, by the reader's own menu tree, and the
// article a screen shows, by the title the pager writes into its frame. The
// page asks; the reader is never changed for it.
#include <emscripten.h>

#include <cctype>
#include <string>
#include <string_view>

#include "host/web/web_host.h"
#include "reader/reader.h"

namespace {

std::string g_answer;
char g_name[64];

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Where the pager writes an article's title: column 23 of row 2.
constexpr size_t kTitleColumn = 22;
constexpr size_t kTitleRow = 1;

}  // namespace

// Where the page puts the name it asks about.
extern "C" EMSCRIPTEN_KEEPALIVE char* qmz_name_buffer() {
    return g_name;
}

// The keys from the main menu to the article of that file name, as the
// KeyboardEvent codes the page types ("ArrowDown Enter ..."), or "" when no
// menu has it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* qmz_keys_to(const char* file_name) {
    g_answer.clear();
    g_name[sizeof g_name - 1] = '\0';
    for (size_t s = 0; s < reader::Sections.size(); ++s) {
        const reader::Section& section = reader::Sections[s];
        for (size_t row = 0; row < section.Count; ++row) {
            if (!same_name(section.Articles[row].FileName, file_name)) continue;
            for (size_t i = 0; i < s; ++i) g_answer += "ArrowDown ";
            g_answer += "Enter ";
            for (size_t i = 0; i < row; ++i) g_answer += "ArrowDown ";
            g_answer += "Enter";
            return g_answer.c_str();
        }
    }
    return g_answer.c_str();
}

// The file name of the article the screen shows in the pager, or "".
extern "C" EMSCRIPTEN_KEEPALIVE const char* qmz_article_shown() {
    g_answer.clear();
    const pc::Pc* m = host::web_machine();
    if (m == nullptr) return g_answer.c_str();
    // The row's characters as the page holds them (the titles are ASCII).
    const uint8_t* page = m->video.text_page();
    std::string line;
    for (int x = 0; x < pc::kTextColumns; ++x)
        line.push_back(static_cast<char>(page[(kTitleRow * pc::kTextColumns + x) * 2]));
    for (const reader::Section& section : reader::Sections) {
        for (size_t row = 0; row < section.Count; ++row) {
            const std::string_view title = section.Articles[row].Title;
            if (line.size() >= kTitleColumn + title.size() + 1 &&
                line.substr(kTitleColumn, title.size()) == title &&
                line[kTitleColumn + title.size()] == ' ') {
                g_answer = section.Articles[row].FileName;
                return g_answer.c_str();
            }
        }
    }
    return g_answer.c_str();
}
