#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

#include "tools/build/pack/packer.h"
#include "util/atomic_file.h"

namespace {
namespace fs = std::filesystem;

// The span borrows the string's storage. A literal passed here becomes a temporary that lives to
// the end of the full expression, so use the result inside the same call and don't keep it in a
// variable.
std::span<const uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A file that can't be opened reads as an empty string, so comparing with expected contents also
// fails when the file is missing. Links are followed.
std::string read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the next line runs. An existing file is truncated and keeps its mode.
void put(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Lists one level only, dot files included, so a leftover such as .A.old shows up in an exact
// comparison. A subfolder appears by its name, without its contents.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

mode_t mode_of(const fs::path& p) {
    // Zeroed first, so a path that can't be examined gives mode 0. stat follows links, so a link
    // reports its target's mode.
    struct stat st {};
    ::stat(p.c_str(), &st);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    return st.st_mode & 07777;
}

class OutputTarget : public ::testing::Test {
  protected:
    // The process id keeps test processes that run at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("atomic-" + std::to_string(::getpid()));
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // One test takes write permission off the folder, and its entries can't be removed until
        // the owner has it back.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
};

TEST_F(OutputTarget, RegularFilesLinksAndMissingFolders) {
    // The mask can only be read by setting it, so it is set and put back at once. It decides the
    // mode of new files: with 022, 0666 becomes 0644.
    const mode_t umask_now = ::umask(022);
    ::umask(umask_now);
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* path;     // what is written to
        const char* written;  // where the bytes land, or nullptr when the write fails
        mode_t mode;          // the mode they land with
        // The exact names left in the folder, so a stray temporary file fails the case as well.
        std::set<std::string> after;
    };
    const Case cases[] = {
        {"a new file", [] {}, "out", "out", 0666 & ~umask_now, {"out"}},
        {"a file of mode 0600 stays 0600",
         [&] {
             put(dir / "out", "old");
             fs::permissions(dir / "out", fs::perms(0600));
         },
         "out",
         "out",
         0600,
         {"out"}},
        {"a link is written through and stays a link",
         [&] {
             put(dir / "target", "old");
             // 0640 differs from the 0644 that a new file gets under the common mask 022, so
             // losing the old mode would show.
             fs::permissions(dir / "target", fs::perms(0640));
             // The relative target is resolved from the link's own folder, not from the working
             // directory.
             fs::create_symlink("target", dir / "link");
         },
         "link",
         "target",
         0640,
         {"link", "target"}},
        {"a dangling link makes its target",
         [&] { fs::create_symlink("made", dir / "link"); },
         "link",
         "made",
         0666 & ~umask_now,
         {"link", "made"}},
        {"a folder that does not exist", [] {}, "missing/out", nullptr, 0, {}},
        {"a folder where the file would go",
         [&] { fs::create_directory(dir / "out"); },
         "out",
         nullptr,
         0,
         {"out"}},
        {"a link to itself",
         [&] { fs::create_symlink("loop", dir / "loop"); },
         "loop",
         nullptr,
         0,
         {"loop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture sets up once per test, not once per row, so the folder is emptied here to
        // keep one case's files out of the next.
        SetUp();
        c.prepare();
        std::string error;
        const bool ok = util::write_file_atomically(dir / c.path, as_bytes("new bytes"), error);
        EXPECT_EQ(ok, c.written != nullptr) << error;
        if (ok) {
            EXPECT_EQ(read(dir / c.written), "new bytes");
            EXPECT_EQ(mode_of(dir / c.written), c.mode);
        } else {
            // rfind with position 0 is a prefix test. The path expected in the message is the one
            // the caller gave, even when it is a link.
            EXPECT_EQ(error.rfind("cannot write " + (dir / c.path).string() + ": ", 0), 0u)
                << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
        EXPECT_EQ(names_in(dir), c.after);
        // Written through a link, the link stays a link.
        if (c.written != nullptr && std::string(c.path) != c.written) {
            EXPECT_TRUE(fs::is_symlink(dir / c.path));
        }
    }
}

TEST_F(OutputTarget, AFolderThatCannotBeWrittenKeepsTheOldFile) {
    put(dir / "out", "old bytes");
    // Only the folder loses write permission; the file keeps its own. No new name can be made
    // beside it, and the write has to fail rather than fall back to overwriting the file in place.
    fs::permissions(dir, fs::perms(0555));
    // A privileged user passes this check whatever the mode says, and the write would then
    // succeed, so the test is skipped.
    if (::access(dir.c_str(), W_OK) == 0) GTEST_SKIP() << "permissions do not bind this user";
    std::string error;
    EXPECT_FALSE(util::write_file_atomically(dir / "out", as_bytes("new"), error));
    EXPECT_EQ(read(dir / "out"), "old bytes");
    EXPECT_EQ(names_in(dir), std::set<std::string>{"out"});
}

TEST_F(OutputTarget, APipeIsWrittenAndStaysAPipe) {
    // The reading end is open first (without blocking), so the write never waits.
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::string error;
    EXPECT_TRUE(util::write_file_atomically(fifo, as_bytes("dump"), error)) << error;
    // Four bytes fit in the pipe's own buffer, so they wait there after the writer has closed its
    // end.
    char buf[16] = {};
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    // A failed read returns -1, which as a size would be huge, so it counts as no bytes.
    EXPECT_EQ(std::string(buf, n > 0 ? size_t(n) : 0), "dump");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"pipe"});
}

TEST(OutputDevice, DevicesAreWrittenInPlaceAndTellTheirErrors) {
    std::string error;
    EXPECT_TRUE(util::write_file_atomically("/dev/null", as_bytes("gone"), error)) << error;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // /dev/full refuses writes with ENOSPC, which gives a real write error without filling a disk.
    EXPECT_FALSE(util::write_file_atomically("/dev/full", as_bytes("full"), error));
    EXPECT_EQ(error, "cannot write /dev/full: " + std::string(std::strerror(ENOSPC)));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Fails one chosen call of the output path (counted from 0) with EIO, and
// tells how many calls there were.
class FailingOps : public util::FileOps {
  public:
    // A number at or past the count of calls made never triggers, and the run is then an ordinary
    // one.
    explicit FailingOps(int fail_at) : fail_at_(fail_at) {}
    int open(const char* p, int f, mode_t m) override {
        // A failing call is not passed on, so it leaves nothing behind on disk; close is the
        // exception.
        return fail() ? -1 : FileOps::open(p, f, m);
    }
    ssize_t write(int fd, const void* d, size_t n) override {
        return fail() ? -1 : FileOps::write(fd, d, n);
    }
    int fsync(int fd) override { return fail() ? -1 : FileOps::fsync(fd); }
    int close(int fd) override {
        const bool f = fail();  // the descriptor is closed all the same, as close(2) does
        const int r = FileOps::close(fd);
        return f ? -1 : r;
    }
    int rename(const char* a, const char* b) override {
        return fail() ? -1 : FileOps::rename(a, b);
    }
    int link(const char* a, const char* b) override { return fail() ? -1 : FileOps::link(a, b); }
    int calls() const { return calls_; }

  private:
    bool fail() {
        // The count goes up on failing calls too, and just one call fails. With fail_at 2, calls 0
        // and 1 go through, 2 fails and 3 onwards go through again, so clean-up after the fault
        // can work.
        if (calls_++ != fail_at_) return false;
        errno = EIO;
        return true;
    }
    int fail_at_;
    int calls_ = 0;
};

TEST_F(OutputTarget, AFailedCallLeavesTheOldFileWhole) {
    put(dir / "out", "old bytes");
    // Has no upper bound: if a clean run makes 5 calls, rounds 0 to 4 each fail one and round 5
    // reaches no fault and breaks out. No reset is needed between rounds, because a failed one
    // must leave the old file as it was.
    for (int at = 0;; ++at) {
        SCOPED_TRACE("failing call " + std::to_string(at));
        FailingOps ops(at);
        std::string error;
        const bool ok = util::write_file_atomically(dir / "out", as_bytes("new"), error, ops);
        if (at >= ops.calls()) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(read(dir / "out"), "new");
            break;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(read(dir / "out"), "old bytes");
        EXPECT_EQ(names_in(dir), std::set<std::string>{"out"});
    }
}

TEST_F(OutputTarget, APairIsAlwaysOldOrNewWhateverCallFails) {
    // Each call of the swap fails in turn, from an old pair and from none.
    for (const bool had_pair : {true, false}) {
        for (int at = 0;; ++at) {
            SCOPED_TRACE(std::string(had_pair ? "old pair, " : "no pair, ") + "failing call " +
                         std::to_string(at));
            SetUp();
            // The comma puts both writes under the if; a semicolon there would create B in the
            // round without a pair.
            if (had_pair) put(dir / "A", "old a"), put(dir / "B", "old b");
            FailingOps ops(at);
            std::string error;
            const bool ok = util::replace_pair(dir / "A", as_bytes("new a"), dir / "B",
                                               as_bytes("new b"), error, ops);
            const std::set<std::string> left = names_in(dir);
            // A call the swap can do without (the hard link) may fail and the
            // pair still be replaced; whatever else fails leaves the old pair.
            if (ok) {
                // Joining the two files checks both at once: "new a" and "new b" read as "new anew
                // b", and a mixed pair reads differently.
                EXPECT_EQ(read(dir / "A") + read(dir / "B"), "new anew b");
                EXPECT_EQ(left, (std::set<std::string>{"A", "B"}));
            } else if (had_pair) {
                EXPECT_EQ(error.find('\n'), std::string::npos);
                EXPECT_EQ(read(dir / "A") + read(dir / "B"), "old aold b");
                EXPECT_EQ(left, (std::set<std::string>{"A", "B"}));
            } else {
                EXPECT_EQ(left, std::set<std::string>{});
            }
            // Success alone can't end the loop, since a run may succeed although its hard link
            // failed. Only a call number that was never reached shows that every call has had its
            // turn.
            if (at >= ops.calls()) {
                EXPECT_TRUE(ok) << error;
                break;
            }
        }
    }
}

TEST_F(OutputTarget, APairLeftHalfSwappedGoesBackToTheOldOne) {
    // A run killed between its two renames: the new A in place, the old one
    // kept, the new B ready but not yet in place.
    put(dir / "A", "new a");
    put(dir / ".A.old", "old a");
    put(dir / "B", "old b");
    put(dir / ".B.new", "new b");
    FailingOps ops(0);  // the next pack fails at once, after putting things back
    std::string error;
    EXPECT_FALSE(
        util::replace_pair(dir / "A", as_bytes("x"), dir / "B", as_bytes("y"), error, ops));
    EXPECT_EQ(read(dir / "A") + read(dir / "B"), "old aold b");
    // Both marks must be gone, and the prepared new B with them.
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"A", "B"}));
}

// Ends the process at a chosen call, as a kill would: the call is not made
// and nothing after it runs (no clean-up).
struct Killed {};
// The stop is an exception that leaves util::replace_pair and is caught in the test, so the
// process lives on to look at the folder as it was left.
class KillingOps : public util::FileOps {
  public:
    explicit KillingOps(int kill_at) : kill_at_(kill_at) {}
    // The comma operator runs at() first, so a throw there comes before the real call is made.
    int open(const char* p, int f, mode_t m) override { return at(), FileOps::open(p, f, m); }
    ssize_t write(int fd, const void* d, size_t n) override {
        return at(), FileOps::write(fd, d, n);
    }
    int fsync(int fd) override { return at(), FileOps::fsync(fd); }
    int close(int fd) override { return at(), FileOps::close(fd); }
    int rename(const char* a, const char* b) override { return at(), FileOps::rename(a, b); }
    int link(const char* a, const char* b) override { return at(), FileOps::link(a, b); }

  private:
    void at() {
        if (calls_++ == kill_at_) throw Killed{};
    }
    int kill_at_;
    int calls_ = 0;
};

TEST_F(OutputTarget, APairKilledAtAnyCallIsWholeAgainAfterTheNextCall) {
    for (int at = 0;; ++at) {
        SCOPED_TRACE("killed at call " + std::to_string(at));
        // A stopped run may leave marks and temporary files, so each round starts from an empty
        // folder and a fresh old pair.
        SetUp();
        put(dir / "A", "old a"), put(dir / "B", "old b");
        KillingOps ops(at);
        // Stays false when the exception skips the assignment, which is how the loop knows that
        // the run was cut short.
        bool finished = false;
        try {
            std::string error;
            finished = util::replace_pair(dir / "A", as_bytes("new a"), dir / "B",
                                          as_bytes("new b"), error, ops);
            ASSERT_TRUE(finished) << error;
        } catch (const Killed&) {
        }
        const std::string now = read(dir / "A") + read(dir / "B");
        // Between its last two renames the new A stands beside the old B: both
        // marks say so, and the next call puts the old A back.
        if (now == "new aold b") {
            EXPECT_TRUE(fs::exists(dir / ".A.old"));
            EXPECT_TRUE(fs::exists(dir / ".B.new"));
        } else {
            EXPECT_TRUE(now == "old aold b" || now == "new anew b") << now;
        }
        FailingOps fails(0);  // the next pack: it puts things back, then fails at once
        std::string error;
        // The result is not needed; the state of the folder is what counts. The bytes x and y
        // match neither accepted pair, so the check below would catch them if they landed.
        util::replace_pair(dir / "A", as_bytes("x"), dir / "B", as_bytes("y"), error, fails);
        const std::string after = read(dir / "A") + read(dir / "B");
        EXPECT_TRUE(after == "old aold b" || after == "new anew b") << after;
        // No mark stays; the killed run's own temporary files may (they carry
        // its process id, and another writer's are not ours to remove).
        for (const std::string& name : names_in(dir)) {
            EXPECT_TRUE(name == "A" || name == "B" || name.ends_with(".tmp")) << name;
        }
        // Comes after the checks, so the round that ran to its end is checked like the others.
        if (finished) break;
    }
}

// pack itself: each of its writes and renames failing in turn leaves the
// issue's old index and archive, or the new ones, never one of each.
TEST_F(OutputTarget, APackFailingAtAnyCallLeavesAMatchingPair) {
    // Packs a folder holding one article, giving the two issues that the loop swaps.
    auto pack = [&](const std::string& sub, const std::string& article) {
        fs::create_directories(dir / sub);
        put(dir / sub / "ONE.TXT", article);
        std::string error;
        auto issue = tools::pack_folder(dir / sub, error);
        EXPECT_TRUE(issue) << error;
        return *issue;
    };
    const tools::PackedIssue old_issue = pack("old", "old\r\n");
    const tools::PackedIssue new_issue = pack("new", "a longer new article\r\n");
    auto bytes = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
    const std::string old_pair = bytes(old_issue.index) + bytes(old_issue.archive);
    const std::string new_pair = bytes(new_issue.index) + bytes(new_issue.archive);
    const fs::path out = dir / "issue";
    for (int at = 0;; ++at) {
        SCOPED_TRACE("failing call " + std::to_string(at));
        // Starting with no folder makes the first write_issue build the old issue from nothing, so
        // no round depends on what the one before left.
        fs::remove_all(out);
        std::string error;
        ASSERT_TRUE(tools::write_issue(old_issue, out, error)) << error;
        FailingOps ops(at);
        const bool ok = tools::write_issue(new_issue, out, error, ops);
        const std::string pair = read(out / "QUAGMZ.IDX") + read(out / "MYSTERY.");
        // Ties the result to the contents: success must mean the new pair and failure the old one,
        // with nothing in between.
        EXPECT_EQ(pair, ok ? new_pair : old_pair);
        EXPECT_EQ(names_in(out), (std::set<std::string>{"QUAGMZ.IDX", "MYSTERY."}));
        if (!ok) {
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
        if (at >= ops.calls()) {
            EXPECT_TRUE(ok) << error;
            break;
        }
    }
}

TEST_F(OutputTarget, APairOfLinksIsWrittenThroughAndKeepsItsModes) {
    fs::create_directory(dir / "store");
    put(dir / "store/A", "old a");
    fs::permissions(dir / "store/A", fs::perms(0600));
    // Only A exists beforehand, as a link into another folder, while B is new, so the swap also
    // meets a pair with one old half.
    fs::create_symlink("store/A", dir / "A");
    std::string error;
    ASSERT_TRUE(
        util::replace_pair(dir / "A", as_bytes("new a"), dir / "B", as_bytes("new b"), error))
        << error;
    EXPECT_TRUE(fs::is_symlink(dir / "A"));
    EXPECT_EQ(read(dir / "store/A"), "new a");
    EXPECT_EQ(mode_of(dir / "store/A"), 0600u);
    // The link's target folder is checked too, since temporary files or marks could be left there
    // as well as beside the link.
    EXPECT_EQ(names_in(dir / "store"), std::set<std::string>{"A"});
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"A", "B", "store"}));
}

TEST_F(OutputTarget, FoldersAreMadeAndAFileInTheWayIsNamed) {
    std::string error;
    EXPECT_TRUE(util::make_folder(dir / "a/b/c", error)) << error;
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    // A folder that is already there counts as success, so callers need not check first.
    EXPECT_TRUE(util::make_folder(dir / "a/b", error)) << error;
    put(dir / "file", "x");
    EXPECT_FALSE(util::make_folder(dir / "file", error));
    EXPECT_EQ(error.rfind("cannot make folder " + (dir / "file").string() + ": ", 0), 0u) << error;
}

}  // namespace
