#include "host/core/issue_folder.h"

#include <system_error>

#include "pc/dos/dos.h"
#include "util/input_file.h"

namespace host {

namespace fs = std::filesystem;

fs::path find_issue_folder(const fs::path& cwd, const fs::path& exe) {
    std::error_code ec;
    // Any of the issue's files makes a folder the issue's: a batch file of
    // one's own beside no index still runs.
    const auto holds_issue = [&](const fs::path& dir) {
        for (const char* name : {"QUAGMZ.IDX", "MYSTERY.", "QUAGMZ.BAT"})
            if (fs::is_regular_file(dir / name, ec)) return true;
        return false;
    };
    if (holds_issue(cwd)) return cwd;
    if (!exe.empty()) {
        const fs::path prefix = exe.parent_path().parent_path();
        for (const fs::path& dir : {prefix / "share/quagmz/issue", prefix / "issue"})
            if (holds_issue(dir)) return dir;
    }
    return cwd;
}

std::string link_out_of_issue(const fs::path& folder) {
    for (const char* name : {"QUAGMZ.IDX", "MYSTERY.", "QUAGMZ.BAT"}) {
        // The entry DOS would open for the name, found as DOS finds it.
        const std::string file = pc::resolve_dos_name(name, folder.string());
        fs::path real;
        if (!file.empty() && !util::stays_inside(folder, file, real))
            return file + ": a link out of the issue folder (to " + real.string() +
                   "), not read (--follow-links reads it)";
    }
    return {};
}

fs::path find_data_folder(const fs::path& exe, const fs::path& name) {
    if (exe.empty()) return {};
    std::error_code ec;
    for (const fs::path& dir :
         {exe.parent_path().parent_path() / "share/quagmz" / name, exe.parent_path() / name})
        if (fs::is_directory(dir, ec)) return dir;
    return {};
}

namespace {
IssueCheck g_issue_check = nullptr;
}  // namespace

void set_issue_check(IssueCheck check) {
    g_issue_check = check;
}

IssueCheck issue_check() {
    return g_issue_check;
}

fs::path own_executable() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

}  // namespace host
