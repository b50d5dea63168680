#include "util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace util {
namespace fs = std::filesystem;

int FileOps::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t FileOps::write(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}
int FileOps::fsync(int fd) {
    return ::fsync(fd);
}
int FileOps::close(int fd) {
    return ::close(fd);
}
int FileOps::rename(const char* from, const char* to) {
    return ::rename(from, to);
}
int FileOps::link(const char* from, const char* to) {
    return ::link(from, to);
}

FileOps& system_file_ops() {
    static FileOps ops;
    return ops;
}

namespace {

std::string message(const fs::path& path, int err) {
    return "cannot write " + path.string() + ": " + std::strerror(err);
}

// The file a chain of symbolic links ends at (the path itself when it is no
// link, or names nothing yet), so that writing replaces the target and the
// link stays a link.
bool resolve_links(const fs::path& path, fs::path& out, int& err) {
    fs::path p = path;
    for (int hops = 0; hops < 40; ++hops) {  // as the kernel's own limit on a chain
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = p;
            return true;
        }
        std::error_code ec;
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) {
            err = ec.value();
            return false;
        }
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    err = ELOOP;
    return false;
}

// A name beside path: the folder's, then ".NAME" and suffix.
fs::path beside(const fs::path& path, const std::string& suffix) {
    return path.parent_path() / ("." + path.filename().string() + suffix);
}

bool write_all(FileOps& ops, int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ops.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A device or FIFO (/dev/null, /dev/stdout, a pipe) is written as it is: a
// rename would replace the node with a plain file. A FIFO with no reader
// waits for one, as a shell's redirection does.
bool write_in_place(const fs::path& shown, const fs::path& target, std::span<const uint8_t> bytes,
                    std::string& error, FileOps& ops) {
    const int fd = ops.open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        error = message(shown, errno);
        return false;
    }
    int err = write_all(ops, fd, bytes) ? 0 : errno;
    if (ops.close(fd) != 0 && err == 0) err = errno;
    if (err != 0) error = message(shown, err);
    return err == 0;
}

// Writes bytes to a new file beside target, with the mode target has (a new
// file: 0666 less the umask, as any program's), and syncs it to the disk when
// sync. On failure nothing is left and err says why.
bool write_temporary(const fs::path& target, const struct stat* old, std::span<const uint8_t> bytes,
                     bool sync, std::string& temp, int& err, FileOps& ops) {
    static unsigned counter = 0;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = beside(target,
                      "." + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp")
                   .string();
        fd = ops.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      old != nullptr ? (old->st_mode & 0777) : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        err = errno;
        return false;
    }
    bool ok = true;
    if (old != nullptr) {
        // The owner is kept where the system lets us (only root may give a
        // file away); the mode, set after it, always.
        if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
        }
        ok = ::fchmod(fd, old->st_mode & 07777) == 0;
    }
    ok = ok && write_all(ops, fd, bytes) && (!sync || ops.fsync(fd) == 0);
    err = ok ? 0 : errno;
    if (ops.close(fd) != 0 && ok) ok = false, err = errno;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// Where path leads and what stands there. False with error for a link that
// cannot be followed.
bool look(const fs::path& path, fs::path& target, struct stat& st, bool& exists,
          std::string& error) {
    int err = 0;
    if (!resolve_links(path, target, err)) {
        error = message(path, err);
        return false;
    }
    exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        error = message(path, EISDIR);
        return false;
    }
    return true;
}

}  // namespace

bool write_file_atomically(const fs::path& path, std::span<const uint8_t> bytes, std::string& error,
                           FileOps& ops) {
    fs::path target;
    struct stat st {};
    bool exists = false;
    if (!look(path, target, st, exists, error)) return false;
    if (exists && !S_ISREG(st.st_mode)) return write_in_place(path, target, bytes, error, ops);
    std::string temp;
    int err = 0;
    // Only a file that stood there is synced before the rename: a new one has
    // nothing to lose, and a recording writes thousands.
    if (!write_temporary(target, exists ? &st : nullptr, bytes, exists, temp, err, ops)) {
        error = message(path, err);
        return false;
    }
    if (ops.rename(temp.c_str(), target.c_str()) != 0) {
        error = message(path, errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool replace_pair(const fs::path& first, std::span<const uint8_t> first_bytes,
                  const fs::path& second, std::span<const uint8_t> second_bytes, std::string& error,
                  FileOps& ops) {
    fs::path a, b;
    struct stat a_st {
    }, b_st{};
    bool a_exists = false, b_exists = false;
    if (!look(first, a, a_st, a_exists, error) || !look(second, b, b_st, b_exists, error))
        return false;
    for (const auto& [shown, st, exists] :
         {std::tuple{&first, &a_st, a_exists}, std::tuple{&second, &b_st, b_exists}}) {
        if (exists && !S_ISREG(st->st_mode)) {
            error = "cannot write " + shown->string() + ": not a regular file";
            return false;
        }
    }
    const std::string a_old = beside(a, ".old").string(), b_new = beside(b, ".new").string();
    // What a killed run left: with both marks the first file may be the new
    // one while the second is old, so the old first file goes back.
    if (::access(a_old.c_str(), F_OK) == 0 && ::access(b_new.c_str(), F_OK) == 0)
        ::rename(a_old.c_str(), a.c_str());
    ::unlink(a_old.c_str());
    ::unlink(b_new.c_str());
    a_exists = ::stat(a.c_str(), &a_st) == 0;

    std::string ta, tb;
    int err = 0;
    auto fail = [&](const fs::path& shown, int e) {
        error = message(shown, e);
        return false;
    };
    if (!write_temporary(a, a_exists ? &a_st : nullptr, first_bytes, true, ta, err, ops))
        return fail(first, err);
    if (!write_temporary(b, b_exists ? &b_st : nullptr, second_bytes, true, tb, err, ops)) {
        ::unlink(ta.c_str());
        return fail(second, err);
    }
    if (ops.rename(tb.c_str(), b_new.c_str()) != 0) {
        err = errno;
        ::unlink(ta.c_str());
        ::unlink(tb.c_str());
        return fail(second, err);
    }
    // The old first file is kept under a second name: a hard link leaves it in
    // place meanwhile; where the file system has none, it is moved aside.
    bool linked = false;
    if (a_exists) {
        linked = ops.link(a.c_str(), a_old.c_str()) == 0;
        if (!linked && ops.rename(a.c_str(), a_old.c_str()) != 0) {
            err = errno;
            ::unlink(ta.c_str());
            ::unlink(b_new.c_str());
            return fail(first, err);
        }
    }
    if (ops.rename(ta.c_str(), a.c_str()) != 0) {
        err = errno;
        ::unlink(ta.c_str());
        if (linked)
            ::unlink(a_old.c_str());
        else if (a_exists)
            ops.rename(a_old.c_str(), a.c_str());
        ::unlink(b_new.c_str());
        return fail(first, err);
    }
    if (ops.rename(b_new.c_str(), b.c_str()) != 0) {
        err = errno;
        const bool back =
            a_exists ? ops.rename(a_old.c_str(), a.c_str()) == 0 : ::unlink(a.c_str()) == 0;
        if (!back) {
            // Both marks stay, so the next call puts the old pair back.
            error = message(second, err) + "; " + first.string() +
                    " is new until the next pack puts the old one back";
            return false;
        }
        ::unlink(b_new.c_str());
        return fail(second, err);
    }
    // The pair is new and whole; a kept old file that cannot be removed now
    // is removed by the next call.
    if (a_exists) ::unlink(a_old.c_str());
    return true;
}

bool make_folder(const fs::path& folder, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!ec && fs::is_directory(folder, ec)) return true;
    error = "cannot make folder " + folder.string() + ": " +
            (ec ? ec.message() : std::string(std::strerror(ENOTDIR)));
    return false;
}

}  // namespace util
