#include "tools/magtool/check.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "reader/reader.h"
#include "tools/magtool/article.h"
#include "tools/magtool/sauce.h"

namespace magtool {

bool dos_name(const std::string& name) {
    auto ok = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
    };
    const size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    return !base.empty() && base.size() <= 8 && ext.size() <= 3 &&
           std::all_of(base.begin(), base.end(), ok) && std::all_of(ext.begin(), ext.end(), ok);
}

namespace {

bool ends_with(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

std::vector<std::string> check_articles(const std::vector<Article>& articles,
                                        const std::vector<MenuEntry>* menus) {
    std::vector<std::string> problems;
    for (const Article& a : articles) {
        if (a.unread) continue;  // its one line was said when it was read
        auto problem = [&](const std::string& what) { problems.push_back(a.name + ": " + what); };
        if (a.name.size() > 12) {
            problem("name longer than 12 characters: the index cannot hold it");
        } else if (!dos_name(a.name)) {
            problem("name is not an upper-case 8.3 DOS name");
        }
        if (a.bytes.size() > reader::kArticleBufferBytes)
            problem(std::to_string(a.bytes.size()) +
                    " bytes: the reader reads only the first 18000");

        const auto* b = a.bytes.data();
        const size_t n = a.bytes.size();
        size_t bare_lf = 0, tabs = 0;
        for (size_t i = 0; i < n; ++i) {
            if (b[i] == 10 && (i == 0 || b[i - 1] != 13)) ++bare_lf;
            if (b[i] == 9) ++tabs;
        }
        if (bare_lf > 0)
            problem(std::to_string(bare_lf) +
                    " bare line feeds: the reader ignores them, lines run on");
        if (tabs > 0) problem(std::to_string(tabs) + " tabs: the reader drops them");
        if (const auto sauce = find_sauce(a.bytes)) {
            problem("SAUCE record at byte " + std::to_string(sauce->offset) +
                    ": the reader shows it as text");
            if (sauce->width > pc::kTextColumns)
                problem("SAUCE width of " + std::to_string(sauce->width) +
                        " columns: the reader shows 80");
        } else if (const auto eof = std::find(a.bytes.begin(), a.bytes.end(), 26);
                   eof != a.bytes.end()) {
            problem("byte 26 at offset " + std::to_string(eof - a.bytes.begin()) +
                    ": the reader shows what follows as text");
        }

        const Captured c = capture(a.bytes);
        if (c.heap_ran_out)
            problem(
                "more lines than the reader's heap holds: opening it ends the reader with runtime "
                "error 203");
        if (ends_with(a.name, ".TXT")) {
            // The pager shows a text article's first columns only.
            for (size_t i = 0; i < c.lines.size(); ++i) {
                for (int x = reader::kTextArticleColumns; x < pc::kTextColumns; ++x) {
                    const uint8_t ch = c.lines[i][x * 2];
                    if (ch != 0 && ch != ' ') {
                        problem("line " + std::to_string(i + 1) + " is wider than " +
                                std::to_string(reader::kTextArticleColumns) + " columns");
                        break;
                    }
                }
            }
        }
    }
    for (const MenuEntry& e : menus ? *menus : std::vector<MenuEntry>{}) {
        const bool found = std::any_of(articles.begin(), articles.end(),
                                       [&](const Article& a) { return a.name == e.file; });
        if (!found)
            problems.push_back(e.file + ": in the menus (\"" + e.title + "\") but has no record");
    }
    return problems;
}

}  // namespace magtool
