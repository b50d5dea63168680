#include "util/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace util {

bool write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error) {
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
