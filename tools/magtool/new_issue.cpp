#include "tools/magtool/new_issue.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "tools/build/issue/issue.h"
#include "tools/magtool/issue_files.h"

namespace magtool {
namespace fs = std::filesystem;

namespace {

// The two examples: what an editor replaces first. Lines end in CR LF and
// keep within the 73 columns the pager shows of a text article.
const char kExampleText[] =
    "Welcome to your new issue.\r\n"
    "\r\n"
    "This folder is an issue of its own. Its parts:\r\n"
    "\r\n"
    "  articles/        the articles, one file each: .TXT for text, .ANS for\r\n"
    "                   ANSI art, upper-case 8.3 names\r\n"
    "  menus.txt        the menus: sections, and the articles each one lists\r\n"
    "                   with their titles and authors\r\n"
    "  menu_screen.bin  the menu screen and the viewer's frame, 80x25 pages\r\n"
    "  viewer_frame.bin that any ANSI editor opens (.bin or .ans)\r\n"
    "  intro/           the intro: picture, font, scroll text, tune\r\n"
    "  QUAGMZ.BAT       the start-up batch file\r\n"
    "\r\n"
    "Replace this article and the ANSI example with your own, name them in\r\n"
    "menus.txt, and run magtool check on the folder: it tells, file and\r\n"
    "line, whatever the build would refuse. magtool preview shows an article\r\n"
    "as the reader will (--watch redraws it as you save).\r\n";

std::string example_ansi() {
    std::string s;
    const char* colours[] = {"1;31", "1;33", "1;32", "1;36", "1;34", "1;35"};
    for (int row = 0; row < 6; ++row) {
        s += "\x1b[" + std::string(colours[row]) + "m";
        for (int i = 0; i < 12 + row * 4; ++i) s += static_cast<char>(i % 3 == 0 ? 0xDB : 0xB2);
        s += "\x1b[0m\r\n";
    }
    s += "\r\n\x1b[1;37mAn ANSI piece: draw yours in any ANSI editor and save it as\r\n";
    s += "articles/NAME.ANS, 80 columns wide.\x1b[0m\r\n";
    return s;
}

void copy_tree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive, ec);
    if (ec)
        throw Failure("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
}

}  // namespace

void new_issue(const fs::path& from, const fs::path& dir) {
    std::error_code ec;
    if (fs::exists(dir, ec) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec)))
        throw Failure(dir.string() +
                      ": already there and not empty; new makes a folder of its own");
    issue_tools::Issue issue;
    const auto problems = issue_tools::read_issue(from, issue);
    if (!problems.empty())
        throw Failure("the issue to start from has problems (magtool check " + from.string() +
                      "): " + problems.front());

    // Everything is made beside dir and renamed into place, so a failure
    // leaves no half-made issue.
    const fs::path parent = dir.has_parent_path() ? dir.parent_path() : fs::path(".");
    const fs::path work =
        parent / ("." + dir.filename().string() + ".new-" + std::to_string(::getpid()));
    fs::remove_all(work, ec);
    try {
        fs::create_directories(work / issue_tools::kArticlesFolder, ec);
        if (ec) throw Failure("cannot make " + work.string() + ": " + ec.message());
        copy_tree(issue.menu_screen.path, work / issue.menu_screen.path.filename());
        copy_tree(issue.viewer_frame.path, work / issue.viewer_frame.path.filename());
        copy_tree(from / issue_tools::kIntroFolder, work / issue_tools::kIntroFolder);
        copy_tree(from / issue_tools::kBatchFile, work / issue_tools::kBatchFile);
        write_atomically(work / issue_tools::kArticlesFolder / "README.TXT", kExampleText);
        write_atomically(work / issue_tools::kArticlesFolder / "EXAMPLE.ANS", example_ansi());

        // The menus keep their staircases and sections; each section lists
        // the two examples, so every menu can be tried at once.
        issue_tools::Menus menus = issue.menus;
        for (issue_tools::SectionLine& s : menus.sections) {
            s.articles = {
                {" Read Me", "README.TXT", true, "Read Me: Your New Issue", "magtool new", 0},
                {" ANSI Art", "EXAMPLE.ANS", false, "An Example of ANSI Art", "", 0},
            };
        }
        write_atomically(work / issue_tools::kMenusFile, issue_tools::write_menus(menus));
        if (fs::exists(dir, ec)) fs::remove(dir, ec);  // the empty folder it replaces
        fs::rename(work, dir, ec);
        if (ec) throw Failure("cannot make " + dir.string() + ": " + ec.message());
    } catch (...) {
        fs::remove_all(work, ec);
        throw;
    }
}

}  // namespace magtool
