// Build-time generator: an issue's folder -> the constant data the reader is
// built with (its menu tree and its two crunched screens), after every check
// magtool check makes. A problem stops the build with its lines.
//
//   build_issue [--follow-links] ISSUE_DIR OUT_DIR [DEPFILE]
//
// A file of the folder that is a link out of it is refused unless
// --follow-links allows it.
// OUT_DIR receives menu_tree.cpp, menu_screen.cpp and viewer_frame.cpp; the
// depfile names every file read, so the build runs again when one changes.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/build/issue/issue.h"
#include "util/atomic_file.h"
#include "util/input_file.h"
#include "util/printable.h"

namespace {

bool write_text(const std::filesystem::path& path, const std::string& text) {
    std::string error;
    if (util::make_folder(path.parent_path(), error) &&
        util::write_file_atomically(
            path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, error))
        return true;
    std::fprintf(stderr, "build_issue: %s\n", util::printable(error).c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--follow-links") == 0) {
        util::allow_links_out(true);
        --argc, ++argv;
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: build_issue [--follow-links] ISSUE_DIR OUT_DIR [DEPFILE]\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1], out = argv[2];
    util::confine_reads_to(dir);
    issue_tools::Issue issue;
    const auto problems = issue_tools::read_issue(dir, issue);
    for (const std::string& p : problems) std::fprintf(stderr, "%s\n", util::printable(p).c_str());
    if (!problems.empty()) {
        std::fprintf(stderr, "build_issue: %zu problem%s in %s; nothing built\n", problems.size(),
                     problems.size() == 1 ? "" : "s", util::printable(dir.string()).c_str());
        return 1;
    }
    const std::string menus = (dir / issue_tools::kMenusFile).string();
    if (!write_text(out / "menu_tree.cpp", issue_tools::menu_tree_source(issue, menus)) ||
        !write_text(out / "menu_screen.cpp",
                    issue_tools::screen_source(issue.menu_screen, issue_tools::kMenuScreen)) ||
        !write_text(out / "viewer_frame.cpp",
                    issue_tools::screen_source(issue.viewer_frame, issue_tools::kViewerFrame)))
        return 1;
    if (argc == 4) {
        // Make's depfile syntax: spaces in a name are escaped.
        std::string deps = (out / "menu_tree.cpp").string() + ":";
        for (const std::string& input : issue.inputs) {
            deps += " ";
            for (char c : input) {
                if (c == ' ' || c == '#') deps += '\\';
                deps += c;
            }
        }
        if (!write_text(argv[3], deps + "\n")) return 1;
    }
    return 0;
}
