// The crunch encoder: an 80x25 page of character/attribute cells -> the
// run-length stream that reader::uncrunch decodes. Shared by the build's
// screen generator and the editor's crunch/uncrunch commands.
//
// A cell of character 0 in attribute 0 counts as not written by the image.
// Trailing unwritten cells of a row are not emitted, unwritten rows are
// passed over with bare new-row codes and nothing follows the last written
// row, so the stream decoded onto a zeroed page gives back the page exactly.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

#include "pc/video_modes.h"

namespace crunch {

inline constexpr int kColumns = pc::kTextColumns;
inline constexpr int kRows = pc::kTextRows;
inline constexpr size_t kRowBytes = pc::kTextRowBytes;
inline constexpr size_t kPageBytes = pc::kTextPageBytes;

using Page = std::array<uint8_t, kPageBytes>;
using PageView = std::span<const uint8_t, kPageBytes>;

// Thrown for a page that cannot be encoded as asked and for unusable files.
class CrunchError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Whether the image writes the cell at the 1-based column and row.
bool cell_written(PageView page, int column, int row);

// The 1-based column of the last written cell of a row, 0 for an unwritten row.
int row_extent(PageView page, int row);

// The shortest stream for the page: runs for repeated cells, a colour code
// only where the attribute changes.
std::vector<uint8_t> crunch_page(PageView page);

// A stream of exactly target bytes that decodes to the same page: the
// shortest one, lengthened by writing runs out as literals or splitting them.
// Throws CrunchError when the shortest stream is longer than target or when
// no such stream has exactly that length.
std::vector<uint8_t> crunch_page(PageView page, size_t target);

// The lengths crunch_page can reach for the page: the shortest, and the
// longest (every cell in its own run code). Not every length between the two
// need be reachable.
size_t shortest_length(PageView page);
size_t longest_length(PageView page);

// Reads a whole file; throws CrunchError "PATH: problem".
std::vector<uint8_t> read_file(const std::filesystem::path& path);

// Reads a page source of exactly kPageBytes bytes; throws CrunchError.
Page read_page_file(const std::filesystem::path& path);

// Writes bytes to a temporary file beside path and renames it over path, so a
// failed write never leaves a partial file; throws CrunchError.
void write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace crunch
