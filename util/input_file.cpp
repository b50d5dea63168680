#include "util/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace util {
namespace {

namespace fs = std::filesystem;

struct Confined {
    fs::path as_given;  // absolute and normal, to match paths as given
    fs::path real;      // with every link followed
};
std::vector<Confined>& confined() {
    static std::vector<Confined> folders;
    return folders;
}
bool links_out_allowed = false;

fs::path normal_absolute(const fs::path& p) {
    std::error_code ec;
    const fs::path a = fs::absolute(p, ec);
    return (ec ? p : a).lexically_normal();
}

// Whether p is folder itself or lies below it, comparing whole components.
bool below(const fs::path& folder, const fs::path& p) {
    auto f = folder.begin(), q = p.begin();
    for (; f != folder.end() && !f->empty(); ++f, ++q)
        if (q == p.end() || *f != *q) return false;
    return true;
}

// The real path of the file an open descriptor holds, race-free: the one
// the kernel opened, not one a link might name after the check.
fs::path real_path_of(int fd) {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    return ec ? fs::path() : p;
}

// Empty, or the line refusing path, which is real, because it leads out of a
// confined folder.
std::string leaves_confinement(const fs::path& path, const fs::path& real) {
    if (links_out_allowed || confined().empty() || real.empty()) return {};
    const fs::path given = normal_absolute(path);
    for (const Confined& c : confined()) {
        if (!below(c.as_given, given) || below(c.real, real)) continue;
        return path.string() + ": a link out of " + c.as_given.string() + " (to " + real.string() +
               "), not read (--follow-links reads it)";
    }
    return {};
}

// What a file that is not a regular one is, for the message.
const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

std::string too_long(const std::filesystem::path& path, const InputKind& kind,
                     const std::string& size) {
    return path.string() + ": " + (size.empty() ? "" : size + ", ") + "more than the " +
           std::to_string(kind.max_bytes) + " bytes " + kind.what + " may have";
}

template <typename Buffer>
bool read_into(const std::filesystem::path& path, const InputKind& kind, Buffer& out,
               std::string& error) {
    out.clear();
    // O_NONBLOCK: opening a FIFO with no writer would wait for one; it is
    // refused by its type just after, and regular files ignore the flag.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = path.string() + ": cannot open: " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = false;
    // The descriptor's real path is read only when some folder is confined.
    if (const std::string out_of =
            confined().empty() ? std::string() : leaves_confinement(path, real_path_of(fd));
        !out_of.empty()) {
        error = out_of;
    } else if (::fstat(fd, &st) != 0) {
        error = path.string() + ": cannot read: " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode)
                    ? path.string() + ": is a folder, not a file"
                    : path.string() + ": is " + kind_of(st.st_mode) + ", not a regular file";
    } else if (static_cast<uint64_t>(st.st_size) > kind.max_bytes) {
        error = too_long(path, kind, std::to_string(st.st_size) + " bytes");
    } else {
        out.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        ok = true;
        for (;;) {
            // One byte of room past the limit tells a file that is longer than
            // its size said from one that ends there.
            if (got == out.size()) out.resize(std::min(kind.max_bytes + 1, got * 2 + 4096));
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = path.string() + ": read failed: " + std::strerror(errno);
                ok = false;
                break;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
            if (got > kind.max_bytes) {
                error = too_long(path, kind, "");
                ok = false;
                break;
            }
        }
        out.resize(ok ? got : 0);
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

}  // namespace

bool read_input_file(const std::filesystem::path& path, const InputKind& kind,
                     std::vector<uint8_t>& bytes, std::string& error) {
    return read_into(path, kind, bytes, error);
}

bool read_input_file(const std::filesystem::path& path, const InputKind& kind, std::string& text,
                     std::string& error) {
    return read_into(path, kind, text, error);
}

void confine_reads_to(const std::filesystem::path& folder) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(folder, ec);
    confined().push_back(Confined{normal_absolute(folder), ec ? normal_absolute(folder) : real});
}

void allow_links_out(bool allowed) {
    links_out_allowed = allowed;
}

std::string link_out(const std::filesystem::path& path) {
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    return ec ? std::string() : leaves_confinement(path, real);
}

bool stays_inside(const std::filesystem::path& folder, const std::filesystem::path& path,
                  std::filesystem::path& real) {
    std::error_code ec;
    if (!below(normal_absolute(folder), normal_absolute(path))) return true;
    real = fs::canonical(path, ec);
    if (ec) return true;  // nothing there to read: the read says why
    const fs::path folder_real = fs::weakly_canonical(folder, ec);
    return ec || below(folder_real, real);
}

}  // namespace util
