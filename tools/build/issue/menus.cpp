/*
 * Turns menus.txt into a Menus structure and back, and works out where each menu row lands on
 * screen. parse_menus cuts the text into lines, tokenize cuts a line into tokens, and parse_line
 * checks them and stores the result, with geometry, number and text_field reading the single
 * fields. The Menus being filled is also the parser's state: a nonzero main_line or quit_line
 * means that line has been read, which is how the order of lines is enforced. Labels, titles and
 * authors are code page 437 in memory, so to_cp437 runs on the way in and to_utf8 on the way out.
 * main_rows and section_rows only do arithmetic on the parsed numbers.
 */
#include "tools/build/issue/menus.h"

#include <charconv>
#include <optional>

#include "media/cp437.h"

namespace issue_tools {
namespace {

// Keeps whether the text stood in quotes, because the grammar depends on it: a keyword, number or
// file name must be bare, and a label, title or author must be quoted. An empty quoted text is
// still a token, so an author of "" counts as a field.
struct Token {
    std::string text;
    bool quoted = false;
};

// Splits a line into words and double-quoted texts (\" and \\ inside them).
bool tokenize(const std::string& line, std::vector<Token>& out, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // The carriage return counts as blank, so a file with CRLF line ends reads the same as one
        // with LF.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '"') {
            Token t{"", true};
            for (++i;; ++i) {
                if (i >= line.size()) {
                    error = "a text without its closing quote";
                    return false;
                }
                if (line[i] == '"') break;
                // A backslash is dropped only before a quote or another backslash; before anything
                // else it stays in the text. So \"a\" gives "a" with its quotes, while C:\X keeps
                // its backslash.
                if (line[i] == '\\' && i + 1 < line.size() &&
                    (line[i + 1] == '"' || line[i + 1] == '\\'))
                    ++i;
                t.text += line[i];
            }
            ++i;
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                error = "a space must follow a text's closing quote";
                return false;
            }
            out.push_back(std::move(t));
        } else {
            // A bare word runs to the next blank, so a quote in the middle of it is an ordinary
            // character.
            Token t;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                t.text += line[i++];
            out.push_back(std::move(t));
        }
    }
    return true;
}

// Takes a whole bare token from 0 to 255. The comparison with the token's end refuses "12x", where
// from_chars stops early without an error; ec catches an empty or overflowing number, and n < 0 is
// needed because from_chars accepts a minus sign.
std::optional<int> number(const Token& t) {
    int n = 0;
    const auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), n);
    if (t.quoted || ec != std::errc() || end != t.text.data() + t.text.size() || n < 0 || n > 255)
        return std::nullopt;
    return n;
}

// "KEY N KEY N ..." after a line's first words, in the given order.
bool geometry(const std::vector<Token>& t, size_t from, const char* const (&keys)[3],
              int* (&&values)[3], std::string& error) {
    // The exact count both refuses extra words at the end of the line and keeps every index below
    // within t. The index from is 1 after main and 2 after a section and its label.
    if (t.size() != from + 6) {
        error = std::string("expected ") + keys[0] + " N " + keys[1] + " N " + keys[2] + " N";
        return false;
    }
    for (size_t k = 0; k < 3; ++k) {
        const Token& key = t[from + 2 * k];
        if (key.quoted || key.text != keys[k]) {
            error = std::string("expected \"") + keys[k] + "\" where \"" + key.text + "\" stands";
            return false;
        }
        const auto n = number(t[from + 2 * k + 1]);
        if (!n) {
            error = std::string(keys[k]) + " \"" + t[from + 2 * k + 1].text +
                    "\" is not a number from 0 to 255";
            return false;
        }
        *values[k] = *n;
    }
    return true;
}

// The word in what names the field in the error message only. The text is stored in out already
// converted to code page 437.
bool text_field(const Token& t, const char* what, Cp437& out, std::string& error) {
    if (!t.quoted) {
        error = std::string("the ") + what + " must be a text in double quotes";
        return false;
    }
    if (!to_cp437(t.text, out)) {
        error = std::string("the ") + what + " \"" + t.text +
                "\" has a character code page 437 has not";
        return false;
    }
    return true;
}

// Handles one line and adds it to m. It needs at least one token, which parse_menus ensures by
// skipping blank and comment lines. The checks run in order: main first, then nothing before main,
// then nothing after quit, and only then the line's own form.
bool parse_line(const std::vector<Token>& t, Menus& m, int line, std::string& error) {
    const std::string& word = t[0].text;
    if (t[0].quoted) {
        error = "a line starts with main, section, article or quit";
        return false;
    }
    if (word == "main") {
        if (m.main_line != 0) {
            error = "a second main line (the first is line " + std::to_string(m.main_line) + ")";
            return false;
        }
        if (!m.sections.empty()) {
            error = "the main line comes before the sections";
            return false;
        }
        // Line numbers start at 1, so storing one here also marks the main line as seen.
        m.main_line = line;
        return geometry(t, 1, {"end", "top", "width"}, {&m.end, &m.top, &m.width}, error);
    }
    if (m.main_line == 0) {
        error = "the menus start with their main line";
        return false;
    }
    if (m.quit_line != 0) {
        error = "nothing follows the quit line (line " + std::to_string(m.quit_line) + ")";
        return false;
    }
    if (word == "section") {
        SectionLine s;
        s.line = line;
        // The size test comes first so that t[1] exists. The general message is set only for a
        // missing label; otherwise text_field's more exact one stands.
        if (t.size() < 2 || !text_field(t[1], "section's label", s.label, error)) {
            if (t.size() < 2) error = "expected section \"LABEL\" end N bottom N width N";
            return false;
        }
        if (!geometry(t, 2, {"end", "bottom", "width"}, {&s.end, &s.bottom, &s.width}, error))
            return false;
        m.sections.push_back(std::move(s));
        return true;
    }
    if (word == "article") {
        if (m.sections.empty()) {
            error = "an article before the first section";
            return false;
        }
        // Six tokens exactly: the keyword, label, file, kind, title and author. The fixed indexes
        // below rely on it.
        if (t.size() != 6) {
            error = "expected article \"LABEL\" FILE text|ansi \"TITLE\" \"AUTHOR\"";
            return false;
        }
        ArticleLine a;
        a.line = line;
        if (!text_field(t[1], "label", a.label, error)) return false;
        if (t[2].quoted) {
            error = "the file name is written without quotes";
            return false;
        }
        a.file = t[2].text;
        if (t[3].quoted || (t[3].text != "text" && t[3].text != "ansi")) {
            error = "the kind is text or ansi, not \"" + t[3].text + "\"";
            return false;
        }
        a.text = t[3].text == "text";
        if (!text_field(t[4], "title", a.title, error) ||
            !text_field(t[5], "author", a.author, error))
            return false;
        // An article belongs to the section line read last, so moving a line in the file can move
        // it to another menu. It is added only once all its fields have passed.
        m.sections.back().articles.push_back(std::move(a));
        return true;
    }
    if (word == "quit") {
        if (t.size() != 2 || !text_field(t[1], "quit label", m.quit, error)) {
            if (t.size() != 2) error = "expected quit \"LABEL\"";
            return false;
        }
        m.quit_line = line;
        return true;
    }
    error = "unknown line \"" + word + "\" (main, section, article or quit)";
    return false;
}

// The reverse of tokenize's quoting. Working byte by byte is sound because no byte of a multi-byte
// UTF-8 character equals a quote or a backslash.
std::string quoted(const Cp437& text) {
    std::string out = "\"";
    for (char c : to_utf8(text)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Adds one space even when s already fills the width, since tokenize demands a blank after a
// closing quote.
std::string padded(std::string s, size_t width) {
    while (s.size() < width) s += ' ';
    return s + ' ';
}

}  // namespace

// Starts from an empty Menus and stops at the first bad line; out then holds whatever was read
// before it.
bool parse_menus(const std::string& text, const std::string& name, Menus& out, std::string& error) {
    out = Menus{};
    int line = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string raw = text.substr(at, end - at);
        // For a last line without a newline this steps past the end and ends the loop. A newline
        // at the very end does not count as one more line.
        at = end + 1;
        ++line;
        std::vector<Token> tokens;
        std::string what;
        const size_t first = raw.find_first_not_of(" \t\r");
        // Only a # that is the first non-blank character makes a comment; later in a line it is
        // part of a token.
        if (first == std::string::npos || raw[first] == '#') continue;
        if (!tokenize(raw, tokens, what) || !parse_line(tokens, out, line, what)) {
            error = name + ":" + std::to_string(line) + ": " + what;
            return false;
        }
    }
    ++line;
    if (out.main_line == 0) {
        error = name + ":" + std::to_string(line) + ": no main line: the menus start with one";
        return false;
    }
    if (out.quit_line == 0) {
        error = name + ":" + std::to_string(line) + ": no quit line: the main menu ends with one";
        return false;
    }
    return true;
}

std::string write_menus(const Menus& m) {
    std::string out =
        "# The issue's menus, in their order on screen (magtool check reads them).\n"
        "#\n"
        "# main end COLUMN top ROW width N\n"
        "#   The main menu: its rows end in COLUMN, the first on ROW and N wide;\n"
        "#   each row below is two narrower, so the rows step two columns right\n"
        "#   going down. Its entries: the sections, in their order, then quit.\n"
        "# section \"LABEL\" end COLUMN bottom ROW width N\n"
        "#   A main-menu entry and the menu it opens: its rows end in COLUMN, the\n"
        "#   last on ROW; the first is N wide and each row below two wider, so the\n"
        "#   rows step two columns left going down.\n"
        "# article \"LABEL\" FILE text|ansi \"TITLE\" \"AUTHOR\"\n"
        "#   A row of the section above: FILE is its file in articles/ (upper-case\n"
        "#   8.3, .TXT for text, .ANS for ansi); the title and author stand in the\n"
        "#   viewer's header (the author may be \"\").\n"
        "# quit \"LABEL\"\n"
        "#   The main menu's last entry.\n"
        "#\n"
        "# Labels start with a space and are padded to their row's width. Texts are\n"
        "# in double quotes (\\\" and \\\\ inside them); lines starting with # are\n"
        "# comments.\n\n";
    out += "main end " + std::to_string(m.end) + " top " + std::to_string(m.top) + " width " +
           std::to_string(m.width) + "\n";
    for (const SectionLine& s : m.sections) {
        out += "\nsection " + quoted(s.label) + " end " + std::to_string(s.end) + " bottom " +
               std::to_string(s.bottom) + " width " + std::to_string(s.width) + "\n";
        // A first pass finds the widest label, file and title of this section, so the second can
        // line up its columns. Each section is measured by itself.
        size_t label_w = 0, file_w = 0, title_w = 0;
        for (const ArticleLine& a : s.articles) {
            label_w = std::max(label_w, quoted(a.label).size());
            file_w = std::max(file_w, a.file.size());
            title_w = std::max(title_w, quoted(a.title).size());
        }
        for (const ArticleLine& a : s.articles)
            out += "article " + padded(quoted(a.label), label_w) + padded(a.file, file_w) +
                   (a.text ? "text " : "ansi ") + padded(quoted(a.title), title_w) +
                   quoted(a.author) + "\n";
    }
    out += "\nquit " + quoted(m.quit) + "\n";
    return out;
}

std::vector<Row> main_rows(const Menus& m) {
    std::vector<Row> rows;
    // Runs one past the sections to give quit its row. With end 79, top 5 and width 23, the first
    // row is 23 wide from column 57 on row 5, and the next 21 wide from column 59 on row 6.
    for (size_t i = 0; i <= m.sections.size(); ++i) {
        const int width = m.width - 2 * static_cast<int>(i);
        rows.push_back({width, m.end - width + 1, m.top + static_cast<int>(i)});
    }
    return rows;
}

std::vector<Row> section_rows(const SectionLine& s) {
    std::vector<Row> rows;
    const int n = static_cast<int>(s.articles.size());
    for (int i = 0; i < n; ++i) {
        const int width = s.width + 2 * i;
        // Rows are counted back from the bottom, so adding an article moves the top up. With end
        // 79, bottom 21, width 12 and three articles, the first is 12 wide from column 68 on row
        // 19 and the last 16 wide from column 64 on row 21. A section without articles gives no
        // rows.
        rows.push_back({width, s.end - width + 1, s.bottom - (n - 1 - i)});
    }
    return rows;
}

bool to_cp437(const std::string& utf8, Cp437& out) {
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        // The lead byte's high bits tell how many continuation bytes follow; -1 marks a byte that
        // cannot start a character.
        const int extra = b < 0x80         ? 0
                          : (b >> 5) == 6  ? 1
                          : (b >> 4) == 14 ? 2
                          : (b >> 3) == 30 ? 3
                                           : -1;
        if (extra < 0 || i + extra >= utf8.size()) return false;
        // The mask keeps the lead byte's payload bits. For é, bytes C3 A9, extra is 1: C3 & 1F is
        // 3, and (3 << 6) | 29 gives E9, which the search below finds at code 130.
        char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<uint8_t>(utf8[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        i += extra + 1;
        // Codes 32 to 254: the control codes would move the cursor in other
        // programs' eyes, and 255 reads as a plain space.
        bool found = false;
        // The lowest matching code wins.
        for (int code = 32; code < 255 && !found; ++code) {
            if (media::cp437_to_unicode(static_cast<uint8_t>(code)) == cp) {
                out += static_cast<char>(code);
                found = true;
            }
        }
        if (!found) return false;
    }
    return true;
}

std::string to_utf8(const Cp437& text) {
    std::string out;
    // The cast matters where char is signed: codes from 128 up would otherwise be negative.
    for (char c : text) out += media::cp437_utf8(static_cast<uint8_t>(c));
    return out;
}

}  // namespace issue_tools
