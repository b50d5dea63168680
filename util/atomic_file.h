// The one path by which the project writes files. A regular file (or a new
// one) is replaced whole or not at all, keeping its mode; a symbolic link is
// written through to its target and stays a link; a device or FIFO is written
// in place. On any failure the old file is left byte for byte as it was and no
// temporary file is left behind.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace util {

// The system calls the output path makes, as a seam: a test puts one in that
// fails a chosen call. Each returns what the system call returns (-1 with
// errno set on failure).
class FileOps {
  public:
    virtual ~FileOps() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void* data, size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int link(const char* from, const char* to);
};

// The real system calls.
FileOps& system_file_ops();

// Writes bytes to path as above. On failure sets error to one line,
// "cannot write PATH: reason".
bool write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                           std::string& error, FileOps& ops = system_file_ops());

// Replaces two regular files so that, whatever fails, both are the old ones or
// both the new ones: first is swapped in with the old one kept beside it as
// ".NAME.old", then second, marked ready as ".NAME.new", commits the pair. A
// pair left half swapped by a killed process is put back to the old one by the
// next call for the same files. On failure sets error to one line.
bool replace_pair(const std::filesystem::path& first, std::span<const uint8_t> first_bytes,
                  const std::filesystem::path& second, std::span<const uint8_t> second_bytes,
                  std::string& error, FileOps& ops = system_file_ops());

// Makes folder and the folders above it that do not exist. On failure sets
// error to one line, "cannot make folder DIR: reason".
bool make_folder(const std::filesystem::path& folder, std::string& error);

}  // namespace util
