// Where the issue's files are when --issue does not say.
#pragma once
#include <filesystem>
#include <string>

namespace host {

// The folder of the issue's files for a program started in cwd whose
// executable is exe (empty when unknown): the first of
//   1. cwd, when it holds one of the issue's files (QUAGMZ.IDX, MYSTERY.,
//      QUAGMZ.BAT): DOS programs read their files from the current folder, so
//      an editor's freshly packed issue is run where it is;
//   2. EXE_DIR/../share/quagmz/issue: an installed tree, under any prefix or
//      unpacked anywhere;
//   3. EXE_DIR/../issue: the build tree (build/default/host/quagmz finds
//      build/default/issue);
// else cwd, where the reader then finds no articles, as on DOS.
std::filesystem::path find_issue_folder(const std::filesystem::path& cwd,
                                        const std::filesystem::path& exe);

// Empty, or one line naming the first of the issue's files in folder that is
// a link out of it (a folder received from someone else must not make the
// programs read the user's own files; --follow-links allows it).
std::string link_out_of_issue(const std::filesystem::path& folder);

// A folder of the package's data named name (the issue template): the
// installed tree's EXE_DIR/../share/quagmz/NAME, else EXE_DIR/NAME, where the
// build tree makes it beside the program; empty when neither is a folder.
std::filesystem::path find_data_folder(const std::filesystem::path& exe,
                                       const std::filesystem::path& name);

// A check of the issue's folder before the program starts, set by a program
// that opens the issue's articles (the reader's menus: host/programs/
// issue_check.cpp): the one line that says how the folder does not match, or
// empty. run_on ends with kIssueMismatch when it says something.
using IssueCheck = std::string (*)(const std::filesystem::path& folder);
void set_issue_check(IssueCheck check);
IssueCheck issue_check();
inline constexpr int kIssueMismatch = 65;  // sysexits' EX_DATAERR, as 74 is its EX_IOERR

// This process's executable, from /proc/self/exe; empty when that cannot be read.
std::filesystem::path own_executable();

}  // namespace host
