// Writing a whole file so that it appears complete or not at all.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace util {

// Writes bytes to a temporary file beside path and renames it over path, so a
// failed write never leaves a partial file. On failure sets error to one line,
// "cannot write PATH: reason".
bool write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                           std::string& error);

}  // namespace util
