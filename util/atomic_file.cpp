#include "util/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace util {

namespace {

// A device or pipe (/dev/null, /dev/stdout, a FIFO) is written as it is: a
// rename would replace the device node with a plain file.
bool write_in_place(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                    std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int err = errno;
    if (f != nullptr && std::fclose(f) != 0 && ok) ok = false, err = errno;
    if (!ok) error = "cannot write " + path.string() + ": " + std::strerror(err);
    return ok;
}

}  // namespace

bool write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                           std::string& error) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status))
        return write_in_place(path, bytes, error);
    const std::string temp = path.string() + ".tmp";
    auto fail = [&](int err) {
        std::remove(temp.c_str());
        error = "cannot write " + path.string() + ": " + std::strerror(err);
        return false;
    };
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        const int err = errno;
        error = "cannot write " + path.string() + ": " + std::strerror(err);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int write_err = errno;
    if (std::fclose(f) != 0 || !written) return fail(written ? errno : write_err);
    if (std::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
    return true;
}

}  // namespace util
