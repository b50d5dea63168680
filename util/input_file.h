// The one path by which the project's tools read the files they are given: a
// regular file, read whole, never more than the limit its kind states. A
// folder, FIFO, device or socket is refused before anything is read (so a
// FIFO never blocks and /dev/zero never fills memory), and a file that turns
// out longer than its size said (a /proc file, one that grows while read) is
// refused at the limit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace util {

// What a kind of input file may hold at most, and its name in the message.
struct InputKind {
    const char* what;  // "an article", "a settings file"
    size_t max_bytes;
};

// Reads path whole into bytes. On failure sets error to one line, "PATH:
// reason" (the path as given, not escaped: the caller shows the line through
// util::printable), and leaves bytes empty.
bool read_input_file(const std::filesystem::path& path, const InputKind& kind,
                     std::vector<uint8_t>& bytes, std::string& error);

// The same as text.
bool read_input_file(const std::filesystem::path& path, const InputKind& kind, std::string& text,
                     std::string& error);

// Folders whose files must be their own, such as an issue folder received
// from someone else: a read of a file below one (by its path as given) is
// refused when the file opened, every link followed, lies outside the
// folder's real path, so no link in it makes a tool read, pack or publish the
// editor's own files. Each call adds a folder, for the rest of the process.
void confine_reads_to(const std::filesystem::path& folder);
// Allows such links again (an editor's --follow-links).
void allow_links_out(bool allowed);
// Empty, or the line refusing path (a folder, say, before it is listed) as a
// read of it would be refused.
std::string link_out(const std::filesystem::path& path);

// Whether path, below folder by its path as given, is really there: true
// when it lies outside folder lexically, does not resolve, or resolves inside
// folder's real path; otherwise false, with real set to where it leads.
bool stays_inside(const std::filesystem::path& folder, const std::filesystem::path& path,
                  std::filesystem::path& real);

}  // namespace util
