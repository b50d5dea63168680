// magtool's commands as its --help, its manual page and the shell's
// completion show them; main.cpp runs them and checks it runs exactly these.
#pragma once
#include <string>
#include <string_view>

namespace magtool {

struct CommandHelp {
    std::string_view name;      // "pack"
    std::string_view synopsis;  // what follows the name: "DIR [-o OUTDIR]"
    std::string_view help;      // one sentence
    std::string_view options;   // the options it takes, separated by spaces
    std::string_view files;     // what its words name, for completion: "dir", "file" or both
};

// What the commands that read a folder (check, pack, site, list, extract,
// new --from, preview) do with a link out of it.
inline constexpr char kFollowLinksHelp[] =
    "A file of the folder a command reads that is a link out of it is refused;\n"
    "--follow-links, given to the command, reads it.\n";

inline constexpr CommandHelp kCommands[] = {
    {"pack", "DIR [-o OUTDIR]",
     "write QUAGMZ.IDX and MYSTERY. from a folder of articles, and beside them the issue's "
     "QUAGMZ.BAT when the folder is an issue folder's articles/",
     "-o", "dir"},
    {"list", "[DIR|INDEX]", "the records of an index (default: this folder)", "", "dir file"},
    {"extract", "[DIR|INDEX] [-o OUTDIR] [NAME...]",
     "the articles back out of the archive, byte for byte", "-o", "dir file"},
    {"check", "ISSUE_DIR|DIR|INDEX|FILE",
     "everything the build checks in an issue's folder, one line per problem naming its file and "
     "line (the intro's scroll text with its column); or what a reader would meet in each article "
     "of a folder or index, or in one article file (exit 1 if anything)",
     "", "dir file"},
    {"render", "FILE -o OUT.png | FILE --text|--html [-o OUT] [--ice]",
     "the article as the reader captures it, every line: a PNG, UTF-8 with true-colour escapes, "
     "or a self-contained web page in the VGA font (--ice: attribute bit 7 a bright background, "
     "as a SAUCE record's iCE flag also asks)",
     "-o --text --html --ice", "file"},
    {"site", "ISSUE_DIR -o OUTDIR",
     "the issue as a static website: an index, a page per article, pictures and plain text", "-o",
     "dir"},
    {"info", "FILE", "size, lines as the reader captures them, SAUCE fields", "", "file"},
    {"crunch", "PAGE.BIN -o OUT [--length N]", "an 80x25 page of cells into the crunched format",
     "-o --length", "file"},
    {"uncrunch", "STREAM -o PAGE.BIN", "a crunched stream back onto an 80x25 page", "-o", "file"},
    {"new", "DIR [--from ISSUE_DIR]",
     "a new issue's folder from an issue (default: the issue template installed with magtool, "
     "share/quagmz/template), with an example article of each kind",
     "--from", "dir"},
    {"preview", "FILE [--watch] [HOST OPTIONS]",
     "the article in the reader's own pager on the emulated PC, in the terminal, a window or "
     "headless, with the programs' host options; --watch shows it again whenever the file changes",
     "--watch", "file"},
};

// What --help prints, made from the table.
std::string usage_text();

}  // namespace magtool
