#include "tools/magtool/issue_files.h"

#include <algorithm>
#include <string_view>

#include "reader/reader.h"
#include "reader/records.h"
#include "util/atomic_file.h"

namespace magtool {
namespace fs = std::filesystem;

std::vector<uint8_t> read_whole_file(const fs::path& path, const util::InputKind& kind) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!util::read_input_file(path, kind, bytes, error)) throw Failure(error);
    return bytes;
}

std::vector<Article> read_archive(const fs::path& dir_or_index) {
    std::error_code ec;
    const bool is_dir = fs::is_directory(dir_or_index, ec);
    const fs::path index_path = is_dir ? dir_or_index / reader::IndexFile : dir_or_index;
    const fs::path archive_path =
        (is_dir ? dir_or_index : dir_or_index.parent_path()) / reader::ArchiveFile;
    const std::vector<uint8_t> index = read_whole_file(index_path, kIndexFile);
    const std::vector<uint8_t> archive = read_whole_file(archive_path, kArchiveFile);
    return parse_archive(index, archive, index_path.string(), archive_path.string());
}

std::vector<Article> parse_archive(std::span<const uint8_t> index, std::span<const uint8_t> archive,
                                   const std::string& index_path, const std::string& archive_path) {
    if (index.size() % sizeof(reader::IndexRecord) != 0)
        throw Failure(index_path + ": truncated index: " + std::to_string(index.size()) +
                      " bytes is not a whole number of 21-byte records");
    std::vector<Article> out;
    for (size_t at = 0; at < index.size(); at += sizeof(reader::IndexRecord)) {
        reader::IndexRecord r;
        std::copy_n(index.begin() + static_cast<long>(at), sizeof r,
                    reinterpret_cast<uint8_t*>(&r));
        const size_t number = at / sizeof r + 1;
        if (r.NameLength > 12)
            throw Failure(index_path + ": record " + std::to_string(number) + ": name length " +
                          std::to_string(r.NameLength) + " is above 12");
        const uint64_t end = uint64_t{r.Offset()} + r.Length();
        if (end > archive.size())
            throw Failure(archive_path + ": shorter than its records say: " +
                          std::string(r.Name()) + " needs bytes up to " + std::to_string(end) +
                          ", the archive has " + std::to_string(archive.size()));
        Article a;
        a.name = std::string(r.Name());
        a.offset = r.Offset();
        a.bytes.assign(archive.begin() + r.Offset(), archive.begin() + static_cast<long>(end));
        out.push_back(std::move(a));
    }
    return out;
}

bool plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos;
}

std::vector<Article> read_folder(const fs::path& dir, std::vector<std::string>* problems) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        // As the packer takes them: anything but dot files and folders.
        std::error_code type_ec;  // of its own, so a listing error in ec stays
        if (!name.empty() && name[0] != '.' && !e.is_directory(type_ec)) files.push_back(e.path());
    }
    if (ec) throw Failure(dir.string() + ": cannot list: " + ec.message());
    std::sort(files.begin(), files.end());
    std::vector<Article> out;
    for (const fs::path& p : files) {
        Article a{p.filename().string(), {}, 0};
        try {
            a.bytes = read_whole_file(p, kArticleFile);
        } catch (const Failure& f) {
            if (problems == nullptr) throw;
            problems->push_back(f.text());
            a.unread = true;
        }
        out.push_back(std::move(a));
    }
    return out;
}

void write_atomically(const fs::path& path, const std::string& bytes) {
    std::string error;
    if (!util::write_file_atomically(
            path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), error))
        throw Failure(error);
}

}  // namespace magtool
