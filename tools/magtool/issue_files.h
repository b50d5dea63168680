// The two files as the editor's tool reads them: strictly, so a
// damaged index or a short archive is reported instead of shown as the
// reader would (the reader forgives both).
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/input_file.h"

namespace magtool {

// A failure with its one-line message ("FILE: problem"), kept whole: a name
// from a file may hold a NUL byte, which what() would cut the message at.
class Failure : public std::runtime_error {
  public:
    explicit Failure(const std::string& text) : std::runtime_error(text), text_(text) {}
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

struct Article {
    std::string name;
    std::vector<uint8_t> bytes;
    uint32_t offset = 0;  // in the archive (0 for a loose file)
    bool unread = false;  // a folder's entry that could not be read (no bytes)
};

// The most each kind of input may hold. An article's limit is far above the
// 18000 bytes the reader loads, so check and info can tell how far a long one
// runs past; pack takes at most an index record's 65535.
inline constexpr util::InputKind kIndexFile{"an index", 4u << 20};  // 200000 records
inline constexpr util::InputKind kArchiveFile{"an archive", 256u << 20};
inline constexpr util::InputKind kArticleFile{"an article", 16u << 20};
inline constexpr util::InputKind kCrunchedFile{"a crunched image", 0xFFFF};
inline constexpr util::InputKind kBatchText{"a batch file", 64u << 10};

// The index and archive in dir, or the index at that path and the archive
// beside it. Throws Failure for a missing file, an index that is not whole
// records, a name longer than 12 characters, or a record past the archive.
std::vector<Article> read_archive(const std::filesystem::path& dir_or_index);

// The same from the two files' bytes; the paths name them in the messages.
std::vector<Article> parse_archive(std::span<const uint8_t> index, std::span<const uint8_t> archive,
                                   const std::string& index_path, const std::string& archive_path);

// A name from an index that is safe to write as a file in the output folder:
// not empty, not "." or "..", no folder separator, drive colon or NUL.
bool plain_file_name(const std::string& name);

// The articles of a folder, as the packer would take them (dot files left out).
// An entry that cannot be read (a dangling link, a link loop, an unreadable
// file) throws Failure; with problems given, it is one line there instead and
// comes back unread, so the rest of the folder is still read and checked.
std::vector<Article> read_folder(const std::filesystem::path& dir,
                                 std::vector<std::string>* problems = nullptr);

// Reads a file through util::read_input_file; throws Failure.
std::vector<uint8_t> read_whole_file(const std::filesystem::path& path,
                                     const util::InputKind& kind);

// Writes through a temporary file and a rename; throws Failure.
void write_atomically(const std::filesystem::path& path, const std::string& bytes);

}  // namespace magtool
