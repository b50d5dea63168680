// The issue's folder checked against the reader's menus before the reader (or
// quagmz, which runs it) starts: built into those two programs, whose menus
// these are. A folder whose index holds none of the articles the menus open,
// or one of whose records runs past the archive, would show empty or cut
// windows; the program says so in one line instead. A folder with neither
// file is left as DOS left it (the reader finds no articles there).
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
    if (!records.empty())
        std::memcpy(records.data(), index.data(), records.size() * sizeof(records[0]));
    // An index that holds none of the menus' articles is another issue's (or
    // none); one that holds some runs as it always did, a missing article an
    // empty window, as an editor's half-packed folder shows on DOS. A record
    // the menus open that runs past the archive is a damaged pair.
    std::string first_missing, past;
    size_t found = 0;
    for (const reader::Section& section : reader::Sections) {
        for (uint8_t i = 0; i < section.Count; ++i) {
            const std::string name = section.Articles[i].FileName;
            const auto r = std::find_if(records.begin(), records.end(), [&](const auto& x) {
                return x.NameLength == name.size() &&
                       std::equal(name.begin(), name.end(), x.NameChars);
            });
            if (r == records.end()) {
                if (first_missing.empty()) first_missing = name;
                continue;
            }
            ++found;
            if (past.empty() && uintmax_t{r->Offset()} + r->Length() > archive_bytes)
                past = archive_path.string() + ": the record of " + name + " (" +
                       std::to_string(r->Length()) + " bytes at " + std::to_string(r->Offset()) +
                       ") runs past its end (" + std::to_string(archive_bytes) + " bytes)";
        }
    }
    if (found == 0 && !first_missing.empty())
        return index_path.string() + ": holds none of the articles the menus open (no " +
               first_missing + "): these are another issue's files";
    return past;
}

const bool registered = (host::set_issue_check(check_against_menus), true);

}  // namespace
