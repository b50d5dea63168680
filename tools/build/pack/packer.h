// Packing a folder of articles into the issue's index and archive files.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/atomic_file.h"

namespace tools {

struct PackedIssue {
    std::vector<uint8_t> index;    // QUAGMZ.IDX: 21-byte records, unused bytes zero
    std::vector<uint8_t> archive;  // MYSTERY.: the articles back to back
    std::vector<std::string> names;
};

// Every regular file of dir except dot files, in byte order of their names (a
// stable order whatever the file system lists). On error returns nullopt and
// sets error to one line naming the file and the problem.
std::optional<PackedIssue> pack_folder(const std::filesystem::path& dir, std::string& error);

// Writes QUAGMZ.IDX and MYSTERY. into out_dir (made when it does not exist)
// as a pair: whatever fails, the folder holds the old pair or the new one,
// never one of each (util::replace_pair).
bool write_issue(const PackedIssue& issue, const std::filesystem::path& out_dir, std::string& error,
                 util::FileOps& ops = util::system_file_ops());

}  // namespace tools
