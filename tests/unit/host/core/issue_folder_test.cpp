// Where a program finds the issue's files: the current folder, then the
// installed tree beside its executable, then the build tree.
#include "host/core/issue_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/fixtures/reader_fixture.h"

namespace {
namespace fs = std::filesystem;

TEST(IssueFolder, TheCurrentFolderThenTheInstalledTreeThenTheBuildTree) {
    testing_support::InTempDir t;
    auto write = [&](const fs::path& name) {
        fs::create_directories((t.path() / name).parent_path());
        std::ofstream(t.path() / name);
    };
    const fs::path cwd = t.path() / "work";
    const fs::path exe = t.path() / "prefix/bin/quagmz";
    fs::create_directories(cwd);
    fs::create_directories(exe.parent_path());
    EXPECT_EQ(host::find_issue_folder(cwd, exe), cwd) << "nothing anywhere: the current folder";
    write("prefix/issue/QUAGMZ.IDX");
    EXPECT_EQ(host::find_issue_folder(cwd, exe), t.path() / "prefix/issue");
    write("prefix/share/quagmz/issue/QUAGMZ.IDX");
    EXPECT_EQ(host::find_issue_folder(cwd, exe), t.path() / "prefix/share/quagmz/issue");
    EXPECT_EQ(host::find_issue_folder(cwd, {}), cwd) << "no executable known";
    write("work/QUAGMZ.BAT");
    EXPECT_EQ(host::find_issue_folder(cwd, exe), cwd);
}

}  // namespace
