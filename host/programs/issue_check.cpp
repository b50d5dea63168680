// The issue's folder checked against the reader's menus before the reader (or
// quagmz, which runs it) starts: built into those two programs, whose menus
// these are. A folder whose index lacks an article the menus open, or whose
// record runs past the archive, would show empty or cut windows; the program
// says so in one line instead. A folder with neither file is left as DOS
// left it (the reader finds no articles there).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/core/issue_folder.h"
#include "reader/reader.h"
#include "reader/records.h"
#include "util/input_file.h"

namespace {

namespace fs = std::filesystem;

constexpr util::InputKind kIndex{"an index", 4u << 20};

std::string check_against_menus(const fs::path& folder) {
    const fs::path index_path = folder / reader::IndexFile;
    const fs::path archive_path = folder / reader::ArchiveFile;
    std::error_code ec;
    const bool has_index = fs::is_regular_file(index_path, ec);
    const bool has_archive = fs::is_regular_file(archive_path, ec);
    if (!has_index && !has_archive) return {};
    if (!has_index) return index_path.string() + ": missing beside " + archive_path.string();
    if (!has_archive) return archive_path.string() + ": missing beside " + index_path.string();
    std::vector<uint8_t> index;
    std::string error;
    if (!util::read_input_file(index_path, kIndex, index, error)) return error;
    const uintmax_t archive_bytes = fs::file_size(archive_path, ec);
    if (ec) return archive_path.string() + ": " + ec.message();

    // The records as the reader scans them: whole ones only, the first of a name found.
    std::vector<reader::IndexRecord> records(index.size() / sizeof(reader::IndexRecord));
    if (!records.empty()) std::memcpy(records.data(), index.data(), records.size() * sizeof(records[0]));
    std::vector<std::string> problems;
    for (const reader::Section& section : reader::Sections) {
        for (uint8_t i = 0; i < section.Count; ++i) {
            const std::string name = section.Articles[i].FileName;
            const auto r = std::find_if(records.begin(), records.end(), [&](const auto& x) {
                return x.NameLength == name.size() && std::equal(name.begin(), name.end(), x.NameChars);
            });
            if (r == records.end()) {
                problems.push_back(index_path.string() + ": no record of " + name +
                                   ", which the menus open (\"" + section.Articles[i].Title +
                                   "\"): this folder's articles are not the menus'");
            } else if (uintmax_t{r->Offset()} + r->Length() > archive_bytes) {
                problems.push_back(archive_path.string() + ": " + name + "'s record (" +
                                   std::to_string(r->Length()) + " bytes at " +
                                   std::to_string(r->Offset()) + ") runs past its end (" +
                                   std::to_string(archive_bytes) + " bytes)");
            }
        }
    }
    if (problems.empty()) return {};
    return problems.size() == 1 ? problems.front()
                                : problems.front() + " (and " + std::to_string(problems.size() - 1) +
                                      " more)";
}

const bool registered = (host::set_issue_check(check_against_menus), true);

}  // namespace
