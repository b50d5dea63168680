// The two files as the editor's tool reads them: strictly, so a
// damaged index or a short archive is reported instead of shown as the
// reader would (the reader forgives both).
#pragma once
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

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
};

// The index and archive in dir, or the index at that path and the archive
// beside it. Throws Failure for a missing file, an index that is not whole
// records, a name longer than 12 characters, or a record past the archive.
std::vector<Article> read_archive(const std::filesystem::path& dir_or_index);

// The articles of a folder, as the packer would take them (dot files left out).
std::vector<Article> read_folder(const std::filesystem::path& dir);

std::vector<uint8_t> read_whole_file(const std::filesystem::path& path);

// Writes through a temporary file and a rename; throws Failure.
void write_atomically(const std::filesystem::path& path, const std::string& bytes);

}  // namespace magtool
