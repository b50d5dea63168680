#include "tools/magtool/site.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "media/cp437.h"
#include "media/png.h"
#include "pc/raster.h"
#include "reader/crunch.h"
#include "reader/reader.h"
#include "tools/magtool/article.h"
#include "tools/magtool/html.h"
#include "tools/magtool/issue_files.h"
#include "tools/magtool/sauce.h"
#include "util/atomic_file.h"
#include "util/input_file.h"

namespace web_font {
extern const char kVga9x16Woff2Base64[];
}

namespace magtool {
namespace fs = std::filesystem;
namespace {

// The file a folder holds when this tool wrote it: only such a folder (or an
// empty one) is ever replaced, so a mistyped -o cannot wipe other files.
constexpr char kMark[] = ".magtool-site";
constexpr char kPlay[] = "play";
constexpr char kShowcase[] = "showcase.js";
// The playable issue's page leaves this attribute empty; in a site it names
// the folder of the articles' plain texts, so the page links the one it
// shows (the page cannot ask for a file that may be missing without an error).
constexpr char kTextsUnset[] = " data-site-texts=\"\"";
constexpr char kTextsHere[] = " data-site-texts=\"../\"";

struct Page {
    const reader::ArticleEntry* entry = nullptr;
    std::string section;  // the main menu's label, trimmed
    std::string stem;     // the file names' stem: "editor-txt"
    std::vector<uint8_t> bytes;
    Captured captured;
    std::optional<Sauce> sauce;
    bool ansi = false;
};

std::string trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// An index name as the stem of the page's files. The menus' names are 8.3
// and upper case; anything else could reach outside the folder or collide
// on a case-blind disk, so it is turned away.
std::string stem_of(const std::string& name) {
    const size_t dot = name.find('.');
    const bool plain = !name.empty() && name.size() <= 12 && dot != 0 &&
                       name.find('.', dot + 1) == std::string::npos &&
                       std::all_of(name.begin(), name.end(), [](char c) {
                           return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                                  c == '-' || c == '.';
                       });
    if (!plain) throw Failure(name + ": not an upper-case 8.3 name, no page made for it");
    std::string stem;
    for (char c : name) stem += c == '.' ? '-' : static_cast<char>(std::tolower(c));
    return stem;
}

std::string base64_decode(std::string_view in) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        const int v = value(c);
        if (v < 0) continue;  // padding
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// The lines as UTF-8 text: trailing spaces and the blank lines at the end
// dropped, the way a reader of plain text expects them.
std::string plain_text(const Captured& c) {
    std::vector<std::string> lines;
    for (const Line& l : c.lines) {
        std::string s;
        int end = pc::kTextColumns;
        while (end > 0 &&
               (l[(end - 1) * 2] == 0 || l[(end - 1) * 2] == ' ' || l[(end - 1) * 2] == 0xFF))
            --end;
        for (int x = 0; x < end; ++x) s += media::cp437_utf8(l[x * 2]);
        lines.push_back(std::move(s));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string out;
    for (const std::string& s : lines) out += s + "\n";
    return out;
}

// The article's text for a narrow window: the lines of a paragraph that the
// 73 columns broke (a long line, then one indented no further, at most two
// spaces) joined with a space, to wrap at the window's width; every other
// line break kept, and every line of box drawing.
std::string flowed_text(const std::string& text) {
    std::string out, previous;
    size_t at = 0;
    auto indent = [](const std::string& l) { return l.find_first_not_of(' '); };
    // Box and block drawing (U+2500-U+259F) is a picture, never prose.
    auto drawn = [](const std::string& l) {
        return l.find("\xE2\x94") != std::string::npos || l.find("\xE2\x95") != std::string::npos ||
               l.find("\xE2\x96") != std::string::npos;
    };
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        const bool joins = previous.size() >= 60 && !line.empty() && indent(line) <= 2 &&
                           indent(line) <= indent(previous) + 1 && !drawn(line) && !drawn(previous);
        if (joins) {
            out += ' ';
            out += line.substr(indent(line));
        } else {
            if (!out.empty()) out += '\n';
            out += line;
        }
        previous = line;
    }
    return out + "\n";
}

const char kPageCss[] =
    "html{background:#000}\n"
    "body{background:#000;color:#aaa;margin:0 auto;padding:16px;max-width:1440px;"
    "font:16px/1.5 qmz-vga9,monospace}\n"
    "a{color:#ffff55}a:visited{color:#ff55ff}a:focus,a:hover{background:#aaa;color:#000}\n"
    "h1,h2{font-size:inherit;font-weight:normal;margin:24px 0 8px}\n"
    "h1{color:#fff}h2{display:inline-block;color:#fff;background:#0000aa;padding:0 9px}\n"
    "ul{list-style:none;padding:0;margin:0}li{margin:0 0 4px}\n"
    ".by{color:#55ffff}.crumbs{margin:0}.menu{display:block;max-width:100%;height:auto}\n"
    "dl{display:grid;grid-template-columns:max-content auto;gap:0 18px;margin:8px 0}"
    "dt{color:#fff}dd{margin:0}\n"
    ".frame{margin:16px 0}.still{margin-left:0}label{margin-left:9px}\n"
    ".turn{display:flex;justify-content:space-between;gap:18px;margin-top:16px}\n"
    "footer{margin-top:32px;color:#aaa}\n"
    // Narrower than the 80 columns at one CSS pixel a font pixel (a phone): a
    // text article's lines wrap at the window's width in the same font, the
    // exact page a tap away; the art is drawn smaller through art_css's scale.
    ".exact,.exact+label,.flow{display:none}\n"
    ".flow{font:16px/16px qmz-vga9,monospace;white-space:pre-wrap;overflow-wrap:anywhere;"
    "margin:16px 0;color:#aaa}\n"
    "@media (max-width:751.98px){.exact,.exact+label{display:inline}"
    ".text .exact:not(:checked)~.flow{display:block}"
    ".text .exact:not(:checked)~.frame{display:none}}\n";

std::string head(const std::string& title_html) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           title_html +
           "</title>\n<link rel=\"icon\" href=\"favicon.png\" type=\"image/png\">\n"
           "<link rel=\"stylesheet\" href=\"site.css\">\n</head>\n<body>\n";
}

const char kFooter[] =
    "<footer><p>Drawn in the VGA's 8&#215;16 ROM font (<a href=\"fonts/LICENCE.txt\">its "
    "licence</a>; <a href=\"NOTICES.txt\">the notices</a> of what the issue takes from "
    "elsewhere).</p></footer>\n</body>\n</html>\n";

std::string label_of(const Page& p) {
    const std::string title = html_from_cp437(p.entry->Title);
    const std::string author = html_from_cp437(p.entry->Author);
    return author.empty() ? title : title + " by " + author;
}

std::string index_page(const std::vector<Page>& pages, bool play) {
    std::string out = head("qUaGMiReZ");
    out +=
        "<header>\n<h1>qUaGMiReZ</h1>\n</header>\n<main>\n"
        "<img class=\"menu\" src=\"menu.png\" width=\"720\" height=\"400\" alt=\"The menu screen "
        "of qUaGMiReZ: a block-graphics swamp picture with the magazine's name in block "
        "letters\">\n";
    if (play)
        out +=
            "<p><a href=\"play/index.html\">Play the issue as it ran on the PC</a> (in your "
            "browser)</p>\n";
    size_t at = 0;
    for (size_t s = 0; s < reader::Sections.size(); ++s) {
        out += "<section>\n<h2>" + html_from_cp437(trimmed(reader::MainMenu[s].Label)) +
               "</h2>\n<ul>\n";
        for (uint8_t i = 0; i < reader::Sections[s].Count; ++i, ++at) {
            const Page& p = pages[at];
            out +=
                "<li><a href=\"" + p.stem + ".html\">" + html_from_cp437(p.entry->Title) + "</a>";
            if (p.entry->Author[0] != '\0')
                out += " <span class=\"by\">by " + html_from_cp437(p.entry->Author) + "</span>";
            out += "</li>\n";
        }
        out += "</ul>\n</section>\n";
    }
    return out + "</main>\n" + kFooter;
}

std::string article_page(const std::vector<Page>& pages, size_t at) {
    const Page& p = pages[at];
    const std::string title = html_from_cp437(p.entry->Title);
    const std::string author = html_from_cp437(p.entry->Author);
    std::string out = head(title + " - qUaGMiReZ");
    out +=
        "<header>\n<nav aria-label=\"Where you are\"><p class=\"crumbs\"><a href=\"index.html\">"
        "qUaGMiReZ</a> &#8250; " +
        html_from_cp437(p.section) + "</p></nav>\n</header>\n<main>\n<h1>" + title + "</h1>\n";
    if (!author.empty()) out += "<p class=\"by\">by " + author + "</p>\n";
    ArtOptions o;
    o.for_readers = !p.ansi;
    if (p.sauce) {
        o.ice = p.sauce->ice_colours;
        o.columns = p.sauce->columns;
        const std::pair<const char*, std::string> fields[] = {
            {"Title", p.sauce->title},
            {"Author", p.sauce->author},
            {"Group", p.sauce->group},
            {"Date", p.sauce->date},
            {"Width", p.sauce->width ? std::to_string(p.sauce->width) + " columns" : ""},
            {"iCE colours", p.sauce->ice_colours ? "yes" : ""}};
        out += "<section aria-label=\"The file's SAUCE record\">\n<dl>\n";
        for (const auto& [name, value] : fields)
            if (!value.empty())
                out +=
                    std::string("<dt>") + name + "</dt><dd>" + html_from_cp437(value) + "</dd>\n";
        out += "</dl>\n</section>\n";
    }
    if (!o.ice && has_blink(p.captured))
        out +=
            "<input type=\"checkbox\" id=\"still\" class=\"still\"><label for=\"still\">Stop "
            "blinking</label>\n";
    if (p.ansi) {
        out += frame_open(p.captured, o, label_of(p)) + art_pre(p.captured, o) + "</div>\n";
    } else {
        out +=
            "<div class=\"text\"><input type=\"checkbox\" id=\"exact\" class=\"exact\"><label "
            "for=\"exact\">The exact 80-column page</label>\n<pre class=\"flow\">" +
            html_escape(flowed_text(plain_text(p.captured))) + "</pre>\n" +
            frame_open(p.captured, o, label_of(p)) + art_pre(p.captured, o) + "</div></div>\n";
    }
    const std::string original = html_escape(p.entry->FileName);
    out += "<p>Download: ";
    if (p.ansi)
        out += "<a href=\"" + p.stem + ".png\">picture</a> (PNG), <a href=\"" + p.stem +
               "@2x.png\">picture at twice the size</a>, ";
    out += "<a href=\"" + p.stem + ".txt\">plain text</a> (UTF-8), <a href=\"files/" + original +
           "\">the original file</a> (" + original + ", code page 437)</p>\n";
    out += "<nav class=\"turn\" aria-label=\"Previous and next article\">";
    out += at > 0 ? "<a rel=\"prev\" href=\"" + pages[at - 1].stem + ".html\">&#8592; " +
                        html_from_cp437(pages[at - 1].entry->Title) + "</a>"
                  : "<span></span>";
    out += at + 1 < pages.size() ? "<a rel=\"next\" href=\"" + pages[at + 1].stem + ".html\">" +
                                       html_from_cp437(pages[at + 1].entry->Title) + " &#8594;</a>"
                                 : "<span></span>";
    out += "</nav>\n</main>\n";
    return out + kFooter;
}

// The menu screen as the reader draws it before its menus, 720x400.
std::string menu_png() {
    std::vector<uint8_t> page(reader::kPageBytes, 0);
    reader::uncrunch(std::span(reader::MenuScreenImage, reader::MenuScreenImageLength), page);
    Captured c;
    for (int row = 0; row < pc::kTextRows; ++row) {
        Line l;
        std::copy_n(page.begin() + row * pc::kTextRowBytes, pc::kTextRowBytes, l.begin());
        c.lines.push_back(l);
    }
    const auto png = picture_png(c, false, 1, "menu.png");
    return std::string(png.begin(), png.end());
}

// The site's icon, 32x32: the issue's first piece of art, its first screen
// in the monitor's 4:3 shape (32x24, centred on black), each icon pixel the
// colour most of the pixels it covers show.
std::string favicon_png(const std::vector<Page>& pages) {
    constexpr int kSize = 32, kShownHeight = kSize * 3 / 4;
    const auto art = std::find_if(pages.begin(), pages.end(), [](const Page& p) { return p.ansi; });
    std::vector<uint8_t> icon(kSize * kSize, 0);
    if (art != pages.end()) {
        const pc::IndexedFrame f = picture(art->captured, art->sauce && art->sauce->ice_colours);
        const int rows = std::min(f.height, pc::kTextRows * 16);
        for (int y = 0; y < kShownHeight; ++y) {
            for (int x = 0; x < kSize; ++x) {
                int count[16] = {};
                for (int sy = y * rows / kShownHeight; sy < (y + 1) * rows / kShownHeight; ++sy)
                    for (int sx = x * f.width / kSize; sx < (x + 1) * f.width / kSize; ++sx)
                        ++count[f.pixels[static_cast<size_t>(sy) * f.width + sx] & 15];
                icon[(y + (kSize - kShownHeight) / 2) * kSize + x] =
                    static_cast<uint8_t>(std::max_element(count, count + 16) - count);
            }
        }
    }
    const auto colours = pc::standard_text_colours();
    std::vector<uint8_t> png;
    std::string error;
    if (!media::encode_indexed_png(kSize, kSize, icon, {colours.begin(), colours.end()}, png,
                                   error))
        throw Failure("favicon.png: " + error);
    return std::string(png.begin(), png.end());
}

void write(const fs::path& path, const std::string& bytes) {
    std::string error;
    if (!util::make_folder(path.parent_path(), error) ||
        !util::write_file_atomically(
            path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), error))
        throw Failure(error);
}

bool is_replaceable(const fs::path& out) {
    std::error_code ec;
    if (fs::exists(out / kMark, ec)) return true;
    return fs::is_empty(out, ec) && !ec;
}

// The folder out_arg names: "site/", "." and ".." name their folder; a link
// to a folder is written through, so the site replaces what it points to.
fs::path site_folder(const fs::path& out_arg) {
    std::error_code ec;
    fs::path out = fs::absolute(out_arg, ec).lexically_normal();
    if (!out.has_filename()) out = out.parent_path();
    std::error_code link_ec;
    if (fs::is_symlink(fs::symlink_status(out, link_ec))) out = fs::canonical(out, ec);
    if (ec || out == out.root_path())
        throw Failure(out_arg.string() + ": not a folder a site can be written to");
    return out;
}

// One page for each article of the menus, in their order, with its bytes
// from the issue's archive and the screen the reader shows of them.
std::vector<Page> read_pages(const fs::path& issue_dir) {
    std::error_code ec;
    if (!fs::is_directory(issue_dir, ec))
        throw Failure(issue_dir.string() +
                      ": no such folder (the issue's QUAGMZ.IDX and MYSTERY.)");
    const std::vector<Article> archive = read_archive(issue_dir);
    const fs::path index_path = issue_dir / reader::IndexFile;

    std::vector<Page> pages;
    for (size_t s = 0; s < reader::Sections.size(); ++s) {
        for (uint8_t i = 0; i < reader::Sections[s].Count; ++i) {
            Page p;
            p.entry = &reader::Sections[s].Articles[i];
            p.section = trimmed(reader::MainMenu[s].Label);
            const std::string name = p.entry->FileName;
            p.stem = stem_of(name);
            const auto found = std::find_if(archive.begin(), archive.end(),
                                            [&](const Article& a) { return a.name == name; });
            if (found == archive.end())
                throw Failure(index_path.string() + ": no record for " + name +
                              ", which the menus list");
            p.bytes = found->bytes;
            reject_binary(name, p.bytes);
            p.captured = capture(p.bytes);
            if (p.captured.heap_ran_out)
                throw Failure(name +
                              ": more lines than the reader's heap holds (runtime error 203)");
            p.ansi = p.entry->Kind == reader::KindAnsi;
            p.sauce = find_sauce(p.bytes);
            pages.push_back(std::move(p));
        }
    }
    return pages;
}

// Every file of the site but its index page, by its path in the site, made in
// memory, so bad input fails before a file is written.
std::map<std::string, std::string> site_files(const std::vector<Page>& pages) {
    std::map<std::string, std::string> files;
    files["site.css"] = art_css("fonts/qmz-vga9.woff2") + kPageCss;
    files["fonts/qmz-vga9.woff2"] = base64_decode(web_font::kVga9x16Woff2Base64);
    files["fonts/LICENCE.txt"] = web_font_licence();
    files["NOTICES.txt"] = std::string(project_notices()) + "\n";
    files["menu.png"] = menu_png();
    files["favicon.png"] = favicon_png(pages);
    files[kMark] = "A site written by magtool site; magtool replaces this folder whole.\n";
    for (size_t at = 0; at < pages.size(); ++at) {
        const Page& p = pages[at];
        files[p.stem + ".html"] = article_page(pages, at);
        files[p.stem + ".txt"] = plain_text(p.captured);
        files["files/" + std::string(p.entry->FileName)] =
            std::string(p.bytes.begin(), p.bytes.end());
        if (p.ansi) {
            const bool ice = p.sauce && p.sauce->ice_colours;
            for (int scale : {1, 2}) {
                const std::string name = p.stem + (scale == 1 ? ".png" : "@2x.png");
                const auto png = picture_png(p.captured, ice, scale, name);
                files[name] = std::string(png.begin(), png.end());
            }
        }
    }
    return files;
}

// What out holds now: nothing, or a site this tool wrote (any other folder
// is refused), with or without the playable issue the web build put in it.
struct OldSite {
    bool exists = false;
    bool play = false;
};

OldSite old_site(const fs::path& out) {
    std::error_code ec;
    OldSite old;
    old.exists = fs::exists(fs::symlink_status(out, ec));
    if (old.exists && !fs::is_directory(out, ec))
        throw Failure(out.string() + ": exists and is not a folder");
    if (old.exists && !is_replaceable(out))
        throw Failure(out.string() + ": a folder that magtool did not write (no " + kMark +
                      "), left as it is");
    old.play = old.exists && fs::exists(out / kPlay / "index.html", ec);
    return old;
}

// The playable issue's page, told where the texts are; empty when it is kept
// as it is (a page of an older build, or one told already).
std::string play_page_told(const fs::path& out) {
    std::string page, error;
    if (!util::read_input_file(out / kPlay / "index.html", {"the playable issue's page", 1 << 20},
                               page, error))
        throw Failure(error);
    const size_t at = page.find(kTextsUnset);
    if (at == std::string::npos)
        page.clear();
    else
        page.replace(at, std::strlen(kTextsUnset), kTextsHere);
    return page;
}

// An empty folder beside out for the new site, with the mode a plain mkdir
// gives; a folder a run killed before its swap left there is removed first.
fs::path fresh_folder_beside(const fs::path& out) {
    std::error_code ec;
    const fs::path parent = out.has_parent_path() ? out.parent_path() : fs::path(".");
    std::string error;
    if (!util::make_folder(parent, error)) throw Failure(error);
    const std::string prefix = "." + out.filename().string() + ".new-";
    for (const auto& e : fs::directory_iterator(parent, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + 6 &&
            fs::exists(e.path() / kMark))
            fs::remove_all(e.path(), ec);
    }
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw Failure("cannot make a folder beside " + out.string() + ": " + std::strerror(errno));
    const fs::path fresh = pattern;
    // mkdtemp makes the folder for its owner alone; a site is for the web
    // server to read, so it takes the mode a plain mkdir would give it.
    const mode_t mask = umask(0);
    umask(mask);
    fs::permissions(fresh, static_cast<fs::perms>(0777 & ~mask), ec);
    return fresh;
}

// The files written into fresh, the playable issue moved over from the old
// site, and fresh swapped in for out with one rename; fresh then holds the
// old site, if there was one. On failure out is as it was.
void swap_in(const fs::path& fresh, const fs::path& out, const OldSite& old,
             const std::map<std::string, std::string>& files, const std::string& play_page) {
    for (const auto& [name, bytes] : files) write(fresh / name, bytes);
    if (old.play) {
        if (std::rename((out / kPlay).c_str(), (fresh / kPlay).c_str()) != 0)
            throw Failure("cannot move " + (out / kPlay).string() + ": " + std::strerror(errno));
        try {
            if (!play_page.empty()) write(fresh / kPlay / "index.html", play_page);
            // The intro's showcase is the page's own demonstration, not the issue's.
            std::error_code ec;
            fs::remove(fresh / kPlay / kShowcase, ec);
        } catch (...) {
            std::rename((fresh / kPlay).c_str(), (out / kPlay).c_str());  // kept where it was
            throw;
        }
    }
    if (!old.exists) {
        if (std::rename(fresh.c_str(), out.c_str()) != 0)
            throw Failure("cannot write " + out.string() + ": " + std::strerror(errno));
    } else if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, out.c_str(), RENAME_EXCHANGE) != 0) {
        const std::string why = std::strerror(errno);
        if (old.play) std::rename((fresh / kPlay).c_str(), (out / kPlay).c_str());
        throw Failure("cannot replace " + out.string() + ": " + why);
    }
}

}  // namespace

SiteSummary write_site(const fs::path& issue_dir, const fs::path& out_arg) {
    const fs::path out = site_folder(out_arg);
    const std::vector<Page> pages = read_pages(issue_dir);
    std::map<std::string, std::string> files = site_files(pages);
    const OldSite old = old_site(out);
    files["index.html"] = index_page(pages, old.play);
    const std::string play_page = old.play ? play_page_told(out) : std::string();

    // The new site is made beside out and swapped in with one rename.
    const fs::path fresh = fresh_folder_beside(out);
    std::error_code ec;
    try {
        swap_in(fresh, out, old, files, play_page);
    } catch (...) {
        fs::remove_all(fresh, ec);
        throw;
    }
    fs::remove_all(fresh, ec);  // the old site, when there was one
    return SiteSummary{pages.size(), files.size(), old.play};
}

}  // namespace magtool
