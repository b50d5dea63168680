// Packing a folder of articles into the issue's index and archive files.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// Writes QUAGMZ.IDX and MYSTERY. into out_dir, each through a temporary file,
// so a failure leaves no partial file behind.
bool write_issue(const PackedIssue& issue, const std::filesystem::path& out_dir,
                 std::string& error);

}  // namespace tools
