/*
 * Turns an issue's folder into checked data, and that data into C++ source text. read_issue loads
 * and crunches the two screens, parses the menus, reads the articles, looks for the batch file and
 * has the intro built, adding a line to one shared list for whatever is wrong. The menus are
 * compared last with the screens and articles, because a menu row may only lie over cells the menu
 * screen leaves free. menu_tree_source and screen_source check nothing themselves: they expect an
 * Issue for which read_issue returned an empty list.
 */
#include "tools/build/issue/issue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tuple>

#include "reader/reader.h"
#include "tools/build/intro_image/resources.h"
#include "tools/magtool/article.h"
#include "tools/magtool/check.h"
#include "tools/magtool/issue_files.h"
#include "util/input_file.h"

namespace issue_tools {
namespace fs = std::filesystem;

namespace {

// The longest label a menu row holds.
constexpr int kLabelChars = 40;
constexpr int kColumns = pc::kTextColumns;
constexpr int kRows = pc::kTextRows;
// The viewer writes the title and the author from this column of rows 2 and 3;
// how many characters fit is read off the frame itself, so that an issue's own
// frame sets its own limit.
constexpr int kHeaderColumn = 23;

std::string where(const fs::path& file, int line) {
    return file.string() + ":" + std::to_string(line) + ": ";
}

std::string quoted(const Cp437& text) {
    return "\"" + to_utf8(text) + "\"";
}

// A cell the menus may be drawn over: one the screen leaves unwritten, or a
// blank on black, so that nothing of the picture is covered.
bool free_cell(const crunch::Page& page, int column, int row) {
    // Columns and rows count from 1 and a cell is two bytes, character then attribute: column 23
    // of row 2 is at (1 * 80 + 22) * 2 = 204.
    const size_t at = static_cast<size_t>((row - 1) * kColumns + (column - 1)) * 2;
    const uint8_t ch = page[at], attr = page[at + 1];
    // The mask keeps the three background colour bits, so a space with attribute 0x07 is free and
    // one with 0x17 is not. The top bit of the attribute is ignored.
    return (ch == 0 || ch == ' ' || ch == 255) && (attr & 0x70) == 0;
}

// How many characters fit from the header column of a row of the frame
// before the frame's drawing (the title's and the author's field).
int header_field(const crunch::Page& frame, int row) {
    // Counts free cells rightwards until the first drawn one or the edge of the screen. A row with
    // nothing drawn from column 23 on gives 80 - 23 + 1 = 58, and a drawn cell at column 23 itself
    // gives 0.
    int n = 0;
    while (kHeaderColumn + n <= kColumns && free_cell(frame, kHeaderColumn + n, row)) ++n;
    return n;
}

// One menu laid out for checking. The three vectors run in parallel: index i is the same row in
// each, so they must be filled in the same order and to the same length. The labels are pointers
// into the Menus they came from, which must outlive this.
struct Staircase {
    const char* what;  // "main menu", "section"
    std::vector<Row> rows;
    std::vector<const Cp437*> labels;
    std::vector<int> lines;  // the line of each row in menus.txt
};

// The rules every menu keeps: its rows on the screen, each as wide as its
// label needs and no wider than a label can be, over the screen's free area.
void check_staircase(const Staircase& s, const fs::path& file, const crunch::Page* screen,
                     std::vector<std::string>& problems) {
    // The tests below form one chain, so a row gets at most one line about its size and place.
    // Their order matters: the width is known to be sane before the end column is judged, and the
    // row is known to be on the screen before its cells are looked up.
    for (size_t i = 0; i < s.rows.size(); ++i) {
        const Row& r = s.rows[i];
        const std::string at = where(file, s.lines[i]);
        const std::string label = quoted(*s.labels[i]);
        const int length = static_cast<int>(s.labels[i]->size());
        // The last column is inclusive: a row at column 70 that is 11 wide ends at 80 and fits,
        // while one 12 wide ends at 81 and is refused.
        const int end = r.column + r.width - 1;
        if (length > kLabelChars) {
            problems.push_back(at + "label " + label + " is " + std::to_string(length) +
                               " characters, more than the " + std::to_string(kLabelChars) +
                               " a menu row holds");
        } else if (r.width > kLabelChars || r.width < 1) {
            problems.push_back(at + "the " + s.what + "'s staircase makes this row " +
                               std::to_string(r.width) + " wide; a row is 1 to " +
                               std::to_string(kLabelChars) + " wide");
        } else if (length > r.width) {
            problems.push_back(at + "label " + label + " is " + std::to_string(length) +
                               " characters, wider than its row of the " + s.what +
                               "'s staircase (" + std::to_string(r.width) + ")");
        } else if (r.row < 1 || r.row > kRows || r.column < 1 || end > kColumns) {
            problems.push_back(at + "the " + s.what + "'s staircase puts this row at column " +
                               std::to_string(r.column) + " to " + std::to_string(end) +
                               " of row " + std::to_string(r.row) + ", off the 80x25 screen");
        } else if (screen != nullptr) {
            // Only rows wholly on the screen get here. free_cell does no range check, so a column
            // or row outside the screen would make it read another row's cell or leave the page.
            for (int x = r.column; x <= end; ++x) {
                if (!free_cell(*screen, x, r.row)) {
                    problems.push_back(at + "the " + s.what + "'s row " + std::to_string(r.row) +
                                       " (columns " + std::to_string(r.column) + " to " +
                                       std::to_string(end) +
                                       ") covers the menu screen's picture "
                                       "at column " +
                                       std::to_string(x));
                    // One covered cell is enough to report the row; otherwise a wide row over the
                    // picture would give a line for each column.
                    break;
                }
            }
        }
        // Outside the chain above, so a label can be reported both for its size and for its first
        // character. An empty label passes.
        if (!s.labels[i]->empty() && (*s.labels[i])[0] != ' ')
            problems.push_back(at + "label " + label +
                               " must start with a space, where the highlight bar begins");
    }
}

// Both ends are inclusive, so rows sharing one cell overlap: columns 10 to 19 meet a row starting
// at 19 but not one starting at 20.
bool overlaps(const Row& a, const Row& b) {
    return a.row == b.row && a.column <= b.column + b.width - 1 &&
           b.column <= a.column + a.width - 1;
}

// The screen file: NAME.bin or NAME.ans (either case), exactly one of them.
std::optional<fs::path> find_screen(const fs::path& dir, const ScreenKind& kind,
                                    std::vector<std::string>& problems) {
    std::vector<fs::path> found;
    for (const char* ext : {".bin", ".BIN", ".ans", ".ANS"}) {
        const fs::path p = dir / (std::string(kind.file) + ext);
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) found.push_back(p);
    }
    // Any other count adds a problem line and gives no path, so the caller need not report it
    // again.
    if (found.size() == 1) return found[0];
    if (found.empty()) {
        problems.push_back((dir / kind.file).string() +
                           ".bin: missing (the screen as an 80x25 .bin or .ans)");
    } else {
        problems.push_back(found[1].string() + ": a second source of the screen beside " +
                           found[0].filename().string());
    }
    return std::nullopt;
}

// Loads one screen and crunches it for the reader. Three outcomes matter to the callers: loaded
// stays false if there is no usable page; it is true with an empty stream if the page breaks a
// rule below; and it is true with a stream if all went well.
void read_screen(const fs::path& dir, const ScreenKind& kind, Screen& out, bool& loaded,
                 std::vector<std::string>& problems, std::vector<std::string>& inputs) {
    loaded = false;
    const auto path = find_screen(dir, kind, problems);
    if (!path) return;
    out.path = *path;
    inputs.push_back(path->string());
    std::string error;
    if (!load_screen(*path, out.page, error)) {
        problems.push_back(error);
        return;
    }
    // Set before the remaining checks, so that a page which reads well but cannot be crunched to
    // fit still serves for checking the menus against it.
    loaded = true;
    const std::string name = path->string() + ": ";
    for (int row = 1; row <= kRows; ++row) {
        if (crunch::cell_written(out.page, kColumns, row)) {
            problems.push_back(name + "row " + std::to_string(row) +
                               " writes column 80, which the screens leave to the programs");
            // The first offending row ends the check; a screen with a full right-hand edge gives
            // one line instead of 25.
            return;
        }
    }
    // Compared before crunching, so that a failure to reach the reserved length further down can
    // only mean the stream could not be padded, not that it was too long. A shortest stream of
    // exactly the reserved length is accepted.
    const size_t shortest = crunch::shortest_length(out.page);
    if (shortest > kind.reserved) {
        problems.push_back(name + "crunches to " + std::to_string(shortest) + " bytes, past the " +
                           std::to_string(kind.reserved) + " the reader reserves for it");
        return;
    }
    // The reader's own screens fill their reserved length exactly; a screen
    // that cannot be lengthened to it keeps its shortest stream, which the
    // reader draws all the same (it takes the stream's length).
    try {
        out.stream = crunch::crunch_page(out.page, kind.reserved);
    } catch (const crunch::CrunchError&) {
        out.stream = crunch::crunch_page(out.page);
    }
    if (out.stream.empty()) problems.push_back(name + "the screen writes no cell");
}

// The rows a menu has room for in MenuItems: the main menu's (one a section,
// and quit) and each section's.
constexpr size_t kMenuRows = std::tuple_size<decltype(reader::Reader::MenuItems)>::value - 1;

// articles_read: false when the folder was refused whole, whose entries then
// are not compared with the menus (its one line says it all).
void check_menus(const Issue& issue, const fs::path& file, bool menu_ok, bool frame_ok,
                 const std::vector<magtool::Article>& articles, bool articles_read,
                 std::vector<std::string>& problems) {
    const Menus& m = issue.menus;
    // A null screen switches off only the test for covering the picture; widths and positions are
    // still checked when the menu screen could not be loaded.
    const crunch::Page* screen = menu_ok ? &issue.menu_screen.page : nullptr;

    if (m.sections.empty())
        problems.push_back(where(file, m.quit_line) +
                           "no section before quit: the main menu "
                           "needs at least one");
    // With quit taking a row, sections may number at most kMenuRows - 1. If kMenuRows were 6, six
    // sections would make 7 rows, and the line reported is that of sections[5], the sixth. The
    // index exists whenever the test holds.
    if (m.sections.size() + 1 > kMenuRows)
        problems.push_back(where(file, m.sections[kMenuRows - 1].line) + "section " +
                           std::to_string(kMenuRows) + ": the main menu holds " +
                           std::to_string(kMenuRows) + " rows, quit included");
    // main_rows has to give one row for each section in order and then quit's, since the labels
    // and lines are added in that order and matched by index.
    Staircase main{"main menu", main_rows(m), {}, {}};
    for (const SectionLine& s : m.sections) {
        main.labels.push_back(&s.label);
        main.lines.push_back(s.line);
    }
    main.labels.push_back(&m.quit);
    main.lines.push_back(m.quit_line);
    check_staircase(main, file, screen, problems);

    // Without a loaded frame the field counts as the full 80 columns, so a title is not blamed for
    // a limit that could not be read.
    const int title_field = frame_ok ? header_field(issue.viewer_frame.page, 2) : kColumns;
    const int author_field = frame_ok ? header_field(issue.viewer_frame.page, 3) : kColumns;
    std::vector<std::string> named;
    for (const SectionLine& s : m.sections) {
        if (s.articles.empty()) {
            problems.push_back(where(file, s.line) + "section " + quoted(s.label) +
                               " has no article lines");
            continue;
        }
        if (s.articles.size() > kMenuRows) {
            // Points at the first article past the limit: index kMenuRows is the one after the
            // last that fits.
            problems.push_back(where(file, s.articles[kMenuRows].line) + "section " +
                               quoted(s.label) + " has " + std::to_string(s.articles.size()) +
                               " rows; a menu holds " + std::to_string(kMenuRows));
            continue;
        }
        Staircase rows{"section", section_rows(s), {}, {}};
        for (const ArticleLine& a : s.articles) {
            rows.labels.push_back(&a.label);
            rows.lines.push_back(a.line);
        }
        check_staircase(rows, file, screen, problems);
        // The main menu's entry stays lit while its section runs.
        for (size_t i = 0; i < rows.rows.size(); ++i) {
            for (const Row& r : main.rows) {
                // The section's menu is drawn while the main menu is still showing, so no row of
                // one may share a cell with a row of the other. Each section row is reported for
                // the first clash only.
                if (overlaps(rows.rows[i], r)) {
                    problems.push_back(where(file, rows.lines[i]) + "the section's row " +
                                       std::to_string(r.row) + " runs into the main menu's");
                    break;
                }
            }
        }

        for (const ArticleLine& a : s.articles) {
            const std::string at = where(file, a.line);
            // Noted before the name is checked, so that a file listed under a bad name is not
            // reported a second time as one no menu entry names.
            named.push_back(a.file);
            const auto fit = [&](const Cp437& text, const char* what, int field, int row) {
                // A text exactly as long as the field fits; with a field of 58, the 59th character
                // is the first too many.
                if (static_cast<int>(text.size()) > field)
                    problems.push_back(at + what + " " + quoted(text) + " is " +
                                       std::to_string(text.size()) +
                                       " characters; the viewer's frame holds " +
                                       std::to_string(field) + " (row " + std::to_string(row) +
                                       " from column " + std::to_string(kHeaderColumn) + ")");
            };
            fit(a.title, "title", title_field, 2);
            fit(a.author, "author", author_field, 3);
            if (!magtool::dos_name(a.file)) {
                problems.push_back(at + a.file + " is not an upper-case 8.3 DOS name");
                // A name that is not a DOS name gets this one line; its ending and its presence in
                // the folder are not looked at.
                continue;
            }
            const char* ext = a.text ? ".TXT" : ".ANS";
            // The size test comes first because compare throws when its start lies past the end,
            // which size() - 4 would for a name under four characters. The match is exact, so
            // ".txt" does not count as ".TXT".
            if (a.file.size() < 4 || a.file.compare(a.file.size() - 4, 4, ext) != 0)
                problems.push_back(at + a.file + (a.text ? " is a text" : " is an ansi") +
                                   " article, whose name ends in " + ext);
            // A folder refused whole leaves the article list empty, and without this flag each
            // entry in the menus would be reported as missing.
            if (articles_read &&
                std::none_of(articles.begin(), articles.end(),
                             [&](const magtool::Article& x) { return x.name == a.file; }))
                problems.push_back(at + a.file + ": no such file in " + kArticlesFolder + "/");
        }
    }
    const fs::path articles_dir = file.parent_path() / kArticlesFolder;
    // The reverse check: each file in the folder must be named by some menu entry. It compares
    // names exactly and does nothing when no article was read.
    for (const magtool::Article& x : articles) {
        if (std::find(named.begin(), named.end(), x.name) == named.end())
            problems.push_back((articles_dir / x.name).string() + ": no menu entry names it");
    }
}

}  // namespace

// Reads a screen into a page of cells. The extension, in either case, picks the way: .bin is
// copied as it stands, and anything else is rendered as ANSI. The page is written only after the
// checks have passed, so on failure it keeps what it held and error has one line.
bool load_screen(const fs::path& path, crunch::Page& page, std::string& error) {
    // A page of cells is 4000 bytes; an ANSI screen a few kilobytes more.
    constexpr util::InputKind kScreenFile{"a stored screen", 1u << 20};
    std::vector<uint8_t> bytes;
    try {
        bytes = magtool::read_whole_file(path, kScreenFile);
    } catch (const magtool::Failure& f) {
        error = f.text();
        return false;
    }
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return std::tolower(c); });
    if (ext == ".bin") {
        // 80 columns by 25 rows by 2 bytes is 4000. The size must match exactly, because the copy
        // below writes as many bytes as were read into an array of fixed size.
        if (bytes.size() != crunch::kPageBytes) {
            error = path.string() + ": " + std::to_string(bytes.size()) +
                    " bytes; an 80x25 page of cells is 4000";
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), page.begin());
        return true;
    }
    // An ANSI editor's byte 26 ends the picture (a SAUCE record follows it).
    if (const auto eof = std::find(bytes.begin(), bytes.end(), uint8_t{26}); eof != bytes.end())
        bytes.erase(eof, bytes.end());
    // Measured after the cut at byte 26, so a record following the picture does not count towards
    // the limit.
    if (bytes.size() > reader::kArticleBufferBytes) {
        error = path.string() + ": " + std::to_string(bytes.size()) +
                " bytes, more than the renderer takes (18000)";
        return false;
    }
    const magtool::Captured c = magtool::capture(bytes);
    // Exactly 25 rows are wanted: fewer would leave part of the page unset, and more would make
    // the copy below run past its end.
    if (c.heap_ran_out || c.lines.size() != static_cast<size_t>(kRows)) {
        error = path.string() + ": " + std::to_string(c.lines.size()) +
                " rows; the screen is 80x25 (it must not scroll)";
        return false;
    }
    for (size_t r = 0; r < c.lines.size(); ++r)
        std::copy(c.lines[r].begin(), c.lines[r].end(), page.begin() + r * crunch::kRowBytes);
    return true;
}

// Fills out from the folder and returns the problems found; an empty list means the issue can be
// built. Only a missing folder returns at once. After any other failure the remaining parts are
// still read, so one run shows as many problems as it can.
std::vector<std::string> read_issue(const fs::path& dir, Issue& out) {
    std::vector<std::string> problems;
    out = Issue{};
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return {dir.string() + ": no such folder"};

    // The screens first: the menus are checked against them.
    bool menu_ok = false, frame_ok = false;
    read_screen(dir, kMenuScreen, out.menu_screen, menu_ok, problems, out.inputs);
    read_screen(dir, kViewerFrame, out.viewer_frame, frame_ok, problems, out.inputs);

    const fs::path menus_path = dir / kMenusFile;
    out.inputs.push_back(menus_path.string());
    // Stays false if the file cannot be read or parsed. The menu checks are then skipped, since
    // they would judge a partly filled Menus.
    bool menus_ok = false;
    try {
        const auto bytes = magtool::read_whole_file(menus_path, kMenusText);
        std::string error;
        menus_ok = parse_menus(std::string(bytes.begin(), bytes.end()), menus_path.string(),
                               out.menus, error);
        if (!menus_ok) problems.push_back(error);
    } catch (const magtool::Failure& f) {
        problems.push_back(f.text());
    }

    const fs::path articles_dir = dir / kArticlesFolder;
    std::vector<magtool::Article> articles;
    bool articles_read = true;
    try {
        // The failures thrown here are caught at the end of this same block, which turns a missing
        // or refused folder into one problem line and lets the reading go on.
        if (!fs::is_directory(articles_dir, ec))
            throw magtool::Failure(articles_dir.string() + ": no such folder");
        // A folder that is a link out is one line, not one for each file in it.
        if (const std::string line = util::link_out(articles_dir); !line.empty()) {
            // Must be set before the throw, as check_menus reads it to tell a refused folder from
            // one that lacks the files.
            articles_read = false;
            throw magtool::Failure(line);
        }
        // Every entry is read: one that cannot be is its own line, and the
        // menus are still checked against the folder's names.
        articles = magtool::read_folder(articles_dir, &problems);
        for (const auto& a : articles) out.inputs.push_back((articles_dir / a.name).string());
        for (const std::string& p : magtool::check_articles(articles, nullptr))
            problems.push_back(articles_dir.string() + "/" + p);
    } catch (const magtool::Failure& f) {
        problems.push_back(f.text());
    }

    if (menus_ok)
        check_menus(out, menus_path, menu_ok, frame_ok, articles, articles_read, problems);

    const fs::path batch = dir / kBatchFile;
    out.inputs.push_back(batch.string());
    // Only the file's presence is checked; its contents are not read here.
    if (!fs::is_regular_file(batch, ec))
        problems.push_back(batch.string() + ": missing (the start-up batch file)");

    // The intro's builder refuses what it cannot build, with its own line.
    intro_tools::BuiltImage intro;
    std::string error;
    // The built image is dropped: this call serves to find errors, to collect the intro's input
    // files and to get the scroll text, which is only checked when the build succeeds.
    if (intro_tools::build_image((dir / kIntroFolder).string(), intro, error)) {
        out.inputs.insert(out.inputs.end(), intro.inputs.begin(), intro.inputs.end());
        // The scroll text read as the intro reads it: every command it would
        // skip, misread or clamp.
        for (std::string& line :
             intro_tools::check_scroll_text(intro.scroll_text, intro.scroll_path))
            problems.push_back(std::move(line));
    } else {
        problems.push_back(error);
    }
    return problems;
}

namespace {

// A C++ string literal of code page 437 bytes: octal escapes, which never run
// on into the characters after them.
std::string literal(const std::string& bytes) {
    std::string out = "\"";
    for (char c : bytes) {
        // Without the cast a byte over 127 could be negative where char is signed, and printing it
        // in octal would give far more than three digits.
        const auto b = static_cast<uint8_t>(c);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += c;
        } else if (b < 32 || b >= 127 || c == '?') {
            // Three digits are the most an octal escape takes, so byte 233 followed by "7" becomes
            // \3517 and still reads as two characters. The question mark is written as \077 so
            // that two in a row cannot form a trigraph.
            char oct[8];
            std::snprintf(oct, sizeof oct, "\\%03o", b);
            out += oct;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Writes one MenuRow initialiser in the order label, width, column, row. The order has to match
// the struct's fields: three swapped integers would still compile. A label " News" 12 wide at
// column 5 of row 3 gives {" News", 12, 5, 3}.
std::string menu_row(const Cp437& label, const Row& r) {
    return "{" + literal(label) + ", " + std::to_string(r.width) + ", " + std::to_string(r.column) +
           ", " + std::to_string(r.row) + "}";
}

}  // namespace

// Writes the menus as constant tables: the main rows, then a pair of arrays for each section, then
// a table of sections tying the pairs together. Each section needs at least one article, since an
// array with no elements is not valid C++; check_menus reports such a section beforehand.
std::string menu_tree_source(const Issue& issue, const std::string& from) {
    const Menus& m = issue.menus;
    std::string out = "// The issue's table of contents, generated by build_issue from " + from +
                      ";\n// edit that file, not this one.\n";
    out += "#include \"reader/reader.h\"\n\nnamespace reader {\nnamespace {\n\n";
    const std::vector<Row> main = main_rows(m);
    out += "constexpr MenuRow kMainRows[] = {\n";
    for (size_t i = 0; i < m.sections.size(); ++i)
        out += "    " + menu_row(m.sections[i].label, main[i]) + ",\n";
    // The quit row is the last one main_rows gives, after those of the sections.
    out += "    " + menu_row(m.quit, main.back()) + ",\n};\n";
    for (size_t i = 0; i < m.sections.size(); ++i) {
        const SectionLine& s = m.sections[i];
        const std::vector<Row> rows = section_rows(s);
        // Sections are numbered from 1 in the generated names, so the first gets kRows1 and
        // kArticles1. The table of sections below must number them the same way.
        const std::string n = std::to_string(i + 1);
        out += "\nconstexpr MenuRow kRows" + n + "[] = {\n";
        for (size_t k = 0; k < rows.size(); ++k)
            out += "    " + menu_row(s.articles[k].label, rows[k]) + ",\n";
        out += "};\nconstexpr ArticleEntry kArticles" + n + "[] = {\n";
        // Written in the same order as the rows above, so that element k of both arrays is the
        // same article.
        for (const ArticleLine& a : s.articles)
            out += "    {" + literal(a.file) + ", " + (a.text ? "KindText" : "KindAnsi") + ", " +
                   literal(a.title) + ", " + literal(a.author) + "},\n";
        out += "};\n";
    }
    out += "\nconstexpr Section kSections[] = {\n";
    for (size_t i = 0; i < m.sections.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        // One count serves both arrays of the section, which works because each has one element
        // for each article.
        out += "    {" + std::to_string(m.sections[i].articles.size()) + ", kRows" + n +
               ", kArticles" + n + "},\n";
    }
    out += "};\n\n}  // namespace\n\n";
    out += "constinit const std::span<const MenuRow> MainMenu{kMainRows};\n";
    out += "constinit const std::span<const Section> Sections{kSections};\n";
    out += "\n}  // namespace reader\n";
    return out;
}

// Writes a screen's stream as a byte array with its length beside it, both named after the kind's
// symbol. The stream must not be empty, as the array is declared with its exact size; read_screen
// reports a screen that would give none.
std::string screen_source(const Screen& screen, const ScreenKind& kind) {
    const std::string symbol = kind.symbol;
    std::string out = "// The crunched screen reader::" + symbol + " (" +
                      std::to_string(screen.stream.size()) +
                      " bytes), generated by build_issue "
                      "from\n// " +
                      screen.path.string() + "; edit that file, not this one.\n";
    out += "#include <cstdint>\n\nnamespace reader {\n\n";
    // A const at namespace scope is local to its source file in C++ unless it was declared extern
    // first. Without these two lines the definitions below could not be linked to from the reader.
    out += "extern const uint8_t " + symbol + "[];\n";
    out += "extern const uint16_t " + symbol + "Length;\n\n";
    out += "const uint8_t " + symbol + "[" + std::to_string(screen.stream.size()) + "] = {";
    char hex[8];
    for (size_t i = 0; i < screen.stream.size(); ++i) {
        // Twelve bytes go on a line: indexes 0, 12, 24 and so on start a new one.
        out += i % 12 == 0 ? "\n    " : " ";
        std::snprintf(hex, sizeof hex, "0x%02X,", screen.stream[i]);
        out += hex;
    }
    out += "\n};\n";
    out += "const uint16_t " + symbol + "Length = " + std::to_string(screen.stream.size()) + ";\n";
    out += "\n}  // namespace reader\n";
    return out;
}

}  // namespace issue_tools
