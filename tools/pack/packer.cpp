#include "tools/pack/packer.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "reader/reader.h"
#include "reader/records.h"
#include "util/atomic_file.h"

namespace tools {
namespace fs = std::filesystem;

std::optional<PackedIssue> pack_folder(const fs::path& dir, std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = dir.string() + ": not a folder";
        return std::nullopt;
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        if (e.is_regular_file()) files.push_back(e.path());
    }
    if (ec) {
        error = dir.string() + ": cannot list: " + ec.message();
        return std::nullopt;
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });

    PackedIssue out;
    for (const fs::path& p : files) {
        const std::string name = p.filename().string();
        if (name.size() > 12) {
            error = p.string() + ": name longer than 12 characters, the index cannot hold it";
            return std::nullopt;
        }
        std::ifstream f(p, std::ios::binary);
        if (!f) {
            error = p.string() + ": cannot read";
            return std::nullopt;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                   std::istreambuf_iterator<char>());
        if (f.bad()) {
            error = p.string() + ": read failed";
            return std::nullopt;
        }
        if (bytes.size() > 0xFFFF) {
            error = p.string() + ": " + std::to_string(bytes.size()) +
                    " bytes, more than an index record's 16-bit length holds";
            return std::nullopt;
        }
        if (out.archive.size() + bytes.size() > 0xFFFFFFFFull) {
            error = p.string() + ": the archive would pass 4 GiB";
            return std::nullopt;
        }
        const auto record = reader::IndexRecord::make(
            name, static_cast<uint32_t>(out.archive.size()), static_cast<uint16_t>(bytes.size()));
        const auto* raw = reinterpret_cast<const uint8_t*>(&record);
        out.index.insert(out.index.end(), raw, raw + sizeof(record));
        out.archive.insert(out.archive.end(), bytes.begin(), bytes.end());
        out.names.push_back(name);
    }
    return out;
}

bool write_issue(const PackedIssue& issue, const fs::path& out_dir, std::string& error,
                 util::FileOps& ops) {
    // The index goes last and commits the pair: it is what points into the archive.
    return util::make_folder(out_dir, error) &&
           util::replace_pair(out_dir / reader::ArchiveFile, issue.archive,
                              out_dir / reader::IndexFile, issue.index, error, ops);
}

}  // namespace tools
