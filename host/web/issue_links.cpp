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

// Where the reader is, read from the screen: an article open in the pager,
// or a menu with its highlighted entry (section and row from 0; in the main
// menu, section is the entry). The main menu's entry stays highlighted while
// its section's menu runs.
struct Place {
    enum Kind { kNone, kMain, kSection, kArticle } kind = kNone;
    size_t section = 0, row = 0;
};

// The article the screen shows in the pager, by the title the frame holds.
bool article_on(const uint8_t* page, size_t& section, size_t& row) {
    std::string line;
    for (int x = 0; x < pc::kTextColumns; ++x)
        line.push_back(static_cast<char>(page[(kTitleRow * pc::kTextColumns + x) * 2]));
    for (size_t s = 0; s < reader::Sections.size(); ++s) {
        for (size_t r = 0; r < reader::Sections[s].Count; ++r) {
            const std::string_view title = reader::Sections[s].Articles[r].Title;
            if (line.size() >= kTitleColumn + title.size() + 1 &&
                line.substr(kTitleColumn, title.size()) == title &&
                line[kTitleColumn + title.size()] == ' ') {
                section = s;
                row = r;
                return true;
            }
        }
    }
    return false;
}

// A menu row drawn highlighted at its place, with its label.
bool highlighted(const uint8_t* page, const reader::MenuRow& r) {
    const std::string_view label = r.Label;
    const size_t at = (size_t{r.Row} - 1) * pc::kTextColumns + (r.Column - 1);
    if (r.Row < 1 || r.Column < 1 || at + label.size() > size_t{pc::kTextColumns} * pc::kTextRows)
        return false;
    for (size_t i = 0; i < label.size(); ++i)
        if (page[(at + i) * 2] != static_cast<uint8_t>(label[i]) ||
            page[(at + i) * 2 + 1] != reader::HighlightAttr)
            return false;
    return true;
}

Place place_shown(const pc::Pc& m) {
    const uint8_t* page = m.video.text_page();
    Place p;
    if (!m.video.text_mode()) return p;
    if (article_on(page, p.section, p.row)) {
        p.kind = Place::kArticle;
        return p;
    }
    size_t found = 0;
    for (size_t i = 0; i < reader::MainMenu.size(); ++i) {
        if (!highlighted(page, reader::MainMenu[i])) continue;
        p.section = i;
        ++found;
    }
    if (found != 1) return p;
    p.kind = Place::kMain;
    if (p.section >= reader::Sections.size()) return p;
    const reader::Section& section = reader::Sections[p.section];
    for (size_t r = 0; r < section.Count; ++r) {
        if (!highlighted(page, section.Rows[r])) continue;
        p.kind = Place::kSection;
        p.row = r;
    }
    return p;
}

// The keys that move a menu's highlight from one entry to another, the
// shorter way round (the menus wrap).
void move(std::string& keys, size_t from, size_t to, size_t count) {
    const size_t down = (to + count - from) % count;
    const bool up = down > count / 2;
    for (size_t i = 0; i < (up ? count - down : down); ++i) keys += up ? "ArrowUp " : "ArrowDown ";
}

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
    size_t section = 0, row = 0;
    // The row's characters as the page holds them (the titles are ASCII).
    if (m != nullptr && article_on(m->video.text_page(), section, row))
        g_answer = reader::Sections[section].Articles[row].FileName;
    return g_answer.c_str();
}

// Where the reader is, for the page's screen-reader mode, one a line:
// "article", its title, its author and its file name; "menu" and the
// highlighted entry's label; or "" on any other screen.
extern "C" EMSCRIPTEN_KEEPALIVE const char* qmz_reader_place() {
    g_answer.clear();
    const pc::Pc* m = host::web_machine();
    if (m == nullptr) return g_answer.c_str();
    const Place p = place_shown(*m);
    if (p.kind == Place::kArticle) {
        const reader::ArticleEntry& a = reader::Sections[p.section].Articles[p.row];
        g_answer = std::string("article\n") + a.Title + "\n" + a.Author + "\n" + a.FileName;
    } else if (p.kind == Place::kSection) {
        g_answer = std::string("menu\n") + reader::Sections[p.section].Rows[p.row].Label;
    } else if (p.kind == Place::kMain) {
        g_answer = std::string("menu\n") + reader::MainMenu[p.section].Label;
    }
    return g_answer.c_str();
}

// The keys that take the reader from the screen shown to the article of that
// file name (in qmz_name_buffer; "" for the menus, which closes an open
// article), as the page types them; "" when it is there, "-" when the screen
// is none the keys could start from (no menu, no article) or no menu has it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* qmz_keys_from_here(const char* file_name) {
    g_name[sizeof g_name - 1] = '\0';
    std::string keys;
    const pc::Pc* m = host::web_machine();
    Place p = m != nullptr ? place_shown(*m) : Place{};
    bool found = false;
    size_t section = 0, row = 0;
    for (size_t s = 0; s < reader::Sections.size() && !found; ++s)
        for (size_t r = 0; r < reader::Sections[s].Count && !found; ++r)
            if (same_name(reader::Sections[s].Articles[r].FileName, file_name)) {
                found = true;
                section = s;
                row = r;
            }
    if (p.kind == Place::kNone || (*file_name != '\0' && !found)) {
        g_answer = "-";
        return g_answer.c_str();
    }
    if (*file_name == '\0') {
        g_answer = p.kind == Place::kArticle ? "Escape" : "";
        return g_answer.c_str();
    }
    if (p.kind == Place::kArticle && (p.section != section || p.row != row)) {
        keys += "Escape ";  // back to its section's menu, its entry highlighted
        p.kind = Place::kSection;
    }
    if (p.kind == Place::kSection && p.section != section) {
        keys += "Escape ";  // back to the main menu, the section highlighted
        p.kind = Place::kMain;
    }
    if (p.kind == Place::kMain) {
        move(keys, p.section, section, reader::MainMenu.size());
        keys += "Enter ";
        p = {Place::kSection, section, 0};  // a section's menu opens on its first row
    }
    if (p.kind == Place::kSection) {
        move(keys, p.row, row, reader::Sections[section].Count);
        keys += "Enter";
    }
    while (!keys.empty() && keys.back() == ' ') keys.pop_back();
    g_answer = keys;
    return g_answer.c_str();
}
