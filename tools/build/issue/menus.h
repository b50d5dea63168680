// The issue's menus as their editor writes them: menus.txt in the issue's
// folder. One line a thing, in the menus' order on screen:
//
//   main end 79 top 5 width 23
//   section " Main" end 79 bottom 21 width 12
//   article " Editorial" EDITOR.TXT text "Editorial: Out of the Swamp" "qUaGMiReZ Staff"
//   quit " Quit"
//
// The main menu's rows end in column `end`, the first on row `top` and `width`
// characters wide, each row below two narrower (a staircase stepping two
// columns right going down); its entries are the sections in their order, then
// quit. A section's rows end in column `end`, the last on row `bottom`, the
// first `width` wide and each below two wider (stepping two columns left going
// down); its articles are the article lines after it. Texts are in double
// quotes, UTF-8 in the file and code page 437 in the programs; `#` starts a
// comment line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace issue_tools {

// A text of the menus as the reader shows it: code page 437 bytes.
using Cp437 = std::string;

struct Placed {
    uint8_t width = 0, column = 0, row = 0;
};

struct ArticleLine {
    Cp437 label;
    std::string file;   // the archive name, as written
    bool text = false;  // kind: text (true) or ansi
    Cp437 title, author;
    int line = 0;  // in menus.txt
};

struct SectionLine {
    Cp437 label;
    int end = 0, bottom = 0, width = 0;
    std::vector<ArticleLine> articles;
    int line = 0;
};

struct Menus {
    int end = 0, top = 0, width = 0;  // the main menu
    int main_line = 0;
    std::vector<SectionLine> sections;
    Cp437 quit;
    int quit_line = 0;
};

// Reads menus.txt. On a line it cannot read, sets error to "name:line: what"
// and returns false.
bool parse_menus(const std::string& text, const std::string& name, Menus& out, std::string& error);

// The file again, with a comment at the top that explains the format: what
// parse_menus reads back to the same menus.
std::string write_menus(const Menus& menus);

// Where the staircases put each row: the main menu's entries (sections, then
// quit) and each section's articles. Computed in int, so a staircase that
// leaves the screen shows as such.
struct Row {
    int width = 0, column = 0, row = 0;
};
std::vector<Row> main_rows(const Menus& menus);
std::vector<Row> section_rows(const SectionLine& section);

// UTF-8 to code page 437 and back (a character with no code is an error).
bool to_cp437(const std::string& utf8, Cp437& out);
std::string to_utf8(const Cp437& text);

}  // namespace issue_tools
