#include "tools/build/pack/packer.h"

#include <algorithm>

#include "reader/reader.h"
#include "reader/records.h"
#include "util/atomic_file.h"
#include "util/input_file.h"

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
        // Folders inside are not articles; anything else is read, so a FIFO or
        // a device among the articles is refused with its line, not left out.
        std::error_code type_ec;  // of its own, so a listing error in ec stays
        if (!e.is_directory(type_ec)) files.push_back(e.path());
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
        // The limit is what an index record's 16-bit length holds.
        constexpr util::InputKind kPackedArticle{"an article in the index", 0xFFFF};
        std::vector<uint8_t> bytes;
        if (!util::read_input_file(p, kPackedArticle, bytes, error)) return std::nullopt;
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
