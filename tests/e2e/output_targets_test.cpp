// Every kind of place an output may be sent to, for the hosts' files and
// magtool's: the bytes land there, or one line says why and what stood there
// is left byte for byte, with nothing beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "tests/e2e/run_program.h"

namespace {
namespace fs = std::filesystem;
using e2e::run_program;
using e2e::TempDir;

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

using e2e::lines_of;

// A short headless run of the issue's reader: it ends with 124 (--until).
e2e::RunResult reader(const std::vector<std::string>& outputs) {
    std::vector<std::string> args = {"--display", "headless", "--issue", QUAGMZ_ISSUE_FILES_DIR,
                                     "--until",   "300"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    return run_program(QUAGMZ_READER_BIN, args);
}

TEST(OutputTargets, EachHostOutputLandsOrFailsAlone) {
    TempDir dir;
    dir.write("old.txt", "old dump");
    ::chmod((dir.path() / "old.txt").c_str(), 0600);
    fs::create_symlink("linked.png", dir.path() / "link.png");
    struct Case {
        const char* what;
        std::vector<std::string> options;
        bool fails;
    };
    const std::string d = dir.path().string();
    const Case cases[] = {
        {"a dump over a file of mode 0600", {"--dump-text", d + "/old.txt"}, false},
        {"a screenshot through a link", {"--screenshot", d + "/link.png"}, false},
        {"a recording into a folder not yet made", {"--record", d + "/new/frames"}, false},
        {"sound to /dev/null", {"--wav", "/dev/null"}, false},
        {"a screenshot onto /dev/full", {"--screenshot", "/dev/full"}, true},
        {"a dump into a folder that is not there", {"--dump-bin", d + "/none/page.bin"}, true},
        {"sound where a folder stands", {"--wav", d + "/new"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto res = reader(c.options);
        EXPECT_EQ(res.status, c.fails ? 74 : 124) << res.err;
        EXPECT_EQ(lines_of(res.err), c.fails ? 1u : 0u) << res.err;
    }
    EXPECT_NE(dir.read("old.txt"), "old dump");
    struct stat st {};
    ::stat((dir.path() / "old.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.png"));
    EXPECT_TRUE(fs::exists(dir.path() / "new/frames/frame-000001.png"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"old.txt", "link.png", "linked.png", "new"}));
}

TEST(OutputTargets, EveryFailedOutputHasItsLineAndTheStatusSaysSo) {
    TempDir dir;
    const std::string d = dir.path().string();
    const auto res = reader({"--screenshot", "/dev/full", "--dump-text", d + "/none/text",
                             "--dump-cursor", d + "/cursor"});
    EXPECT_EQ(res.status, 74);
    EXPECT_NE(res.err.find("cannot write /dev/full"), std::string::npos) << res.err;
    EXPECT_NE(res.err.find("cannot write " + d + "/none/text"), std::string::npos) << res.err;
    EXPECT_EQ(lines_of(res.err), 2u) << res.err;
    EXPECT_EQ(dir.read("cursor").empty(), false);  // the others are written all the same
}

e2e::RunResult magtool(const std::vector<std::string>& args) {
    return run_program(QUAGMZ_MAGTOOL_BIN, args);
}

TEST(OutputTargets, MagtoolsOutputsOnEveryKindOfTarget) {
    TempDir dir;
    dir.write("articles/ONE.TXT", "Hello\r\n");
    const std::string d = dir.path().string(), one = d + "/articles/ONE.TXT";
    dir.write("kept.png", "old picture");
    fs::create_directory(dir.path() / "a-folder");
    const fs::path fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* landed;  // a file that now holds the output, or nullptr when it failed
    };
    const Case cases[] = {
        {"pack into a folder not yet made",
         {"pack", d + "/articles", "-o", d + "/issue/one"},
         "issue/one/QUAGMZ.IDX"},
        {"extract into a folder not yet made",
         {"extract", d + "/issue/one", "-o", d + "/back"},
         "back/ONE.TXT"},
        {"render text to a FIFO", {"render", one, "--text", "-o", fifo.string()}, "pipe"},
        {"render onto /dev/full", {"render", one, "-o", "/dev/full"}, nullptr},
        {"render where a folder stands", {"render", one, "-o", d + "/a-folder"}, nullptr},
        {"render into a missing folder", {"render", one, "-o", d + "/none/x.png"}, nullptr},
        {"crunch onto /dev/full", {"crunch", one, "-o", "/dev/full"}, nullptr},
        {"pack onto a file in the folder's place",
         {"pack", d + "/articles", "-o", d + "/kept.png"},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The FIFO's reading end is open first, without blocking, so nothing waits.
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        const auto res = magtool(c.args);
        char buf[64] = {};
        const ssize_t n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        EXPECT_EQ(res.status == 0, c.landed != nullptr) << res.err;
        if (c.landed == nullptr) {
            EXPECT_EQ(lines_of(res.err), 1u) << res.err;
        } else if (std::string(c.landed) == "pipe") {
            EXPECT_GT(n, 0);
        } else {
            EXPECT_TRUE(fs::is_regular_file(dir.path() / c.landed));
        }
    }
    EXPECT_EQ(dir.read("back/ONE.TXT"), "Hello\r\n");
    EXPECT_EQ(dir.read("kept.png"), "old picture");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"articles", "issue", "back", "kept.png", "a-folder", "pipe"}));
    EXPECT_EQ(names_in(dir.path() / "issue/one"),
              (std::set<std::string>{"QUAGMZ.IDX", "MYSTERY."}));
}

TEST(OutputTargets, APackThatCannotReplaceTheIndexKeepsTheOldPair) {
    TempDir dir;
    dir.write("old/A.TXT", "old\r\n");
    dir.write("new/B.TXT", "new article\r\n");
    const std::string d = dir.path().string();
    ASSERT_EQ(magtool({"pack", d + "/old", "-o", d + "/issue"}).status, 0);
    const std::string index = dir.read("issue/QUAGMZ.IDX"), archive = dir.read("issue/MYSTERY.");
    // A link to a folder in the index's place: it cannot be replaced.
    fs::rename(dir.path() / "issue/QUAGMZ.IDX", dir.path() / "kept.idx");
    fs::create_directory(dir.path() / "blocker");
    fs::create_symlink("../blocker", dir.path() / "issue/QUAGMZ.IDX");
    const auto res = magtool({"pack", d + "/new", "-o", d + "/issue"});
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(lines_of(res.err), 1u) << res.err;
    EXPECT_EQ(dir.read("issue/MYSTERY."), archive);
    EXPECT_EQ(names_in(dir.path() / "issue"), (std::set<std::string>{"QUAGMZ.IDX", "MYSTERY."}));
}

TEST(OutputTargets, NamesFromAnIndexAreShownEscaped) {
    TempDir dir;
    // One record named "A<ESC>[2J<NUL>B" (7 bytes), 0 bytes at offset 0.
    std::string record(21, '\0');
    record[0] = 7;
    record.replace(1, 7, std::string("A\x1b[2J\0B", 7));
    dir.write("issue/QUAGMZ.IDX", record);
    dir.write("issue/MYSTERY.", "");
    const std::string issue = (dir.path() / "issue").string();
    const auto list = magtool({"list", issue});
    EXPECT_EQ(list.out.rfind("A\\x1b[2J\\x00B ", 0), 0u) << list.out;
    const auto extract = magtool({"extract", issue, "-o", (dir.path() / "out").string()});
    EXPECT_EQ(extract.status, 1);
    EXPECT_EQ(extract.err, "magtool: A\\x1b[2J\\x00B: not a plain file name, not extracted\n");
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

}  // namespace

// Every output of the project, onto every kind of place. A file's outputs:
// the hosts' dumps, screenshots, sound; render, crunch, uncrunch, the
// resource builder. A folder's: the recording, pack's pair, extract.
namespace {

enum class Place { New, Mode0600, Link, Fifo, DevNull, DevFull, ReadOnly, MissingFolder, FullFs };

struct PlaceCase {
    const char* what;
    Place place;
};

void PrintTo(const PlaceCase& p, std::ostream* os) {
    *os << p.what;
}

bool lands(Place p, bool folder) {
    switch (p) {
        case Place::New:
        case Place::Mode0600:
        case Place::Link:
            return true;
        case Place::Fifo:
        case Place::DevNull:
            return !folder;  // a folder cannot be made where either stands
        case Place::MissingFolder:
            return folder;  // a folder's outputs make it; a file's say it is not there
        default:
            return false;
    }
}

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A folder's whole contents: each name with its type, mode and bytes (a
// FIFO's are not read, a link's target is named, not followed).
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::end(it); it.increment(ec)) {
        const fs::path p = it->path();
        struct stat st {};
        ::lstat(p.c_str(), &st);
        std::string v = std::to_string(st.st_mode) + ":";
        if (S_ISREG(st.st_mode)) v += slurp(p);
        if (S_ISLNK(st.st_mode)) v += fs::read_symlink(p).string();
        out[fs::relative(p, dir).string()] = v;
    }
    return out;
}

// Reads a FIFO from before the run until after it, so no writer ever waits.
class FifoReader {
  public:
    explicit FifoReader(const fs::path& p)
        : fd_(::open(p.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] { loop(); }) {}
    ~FifoReader() { finish(); }
    std::string finish() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            drain();
            ::close(fd_);
        }
        return bytes_;
    }

  private:
    void drain() {
        char buf[65536];
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) bytes_.append(buf, size_t(n));
    }
    void loop() {
        while (!stop_) {
            pollfd pfd{fd_, POLLIN, 0};
            ::poll(&pfd, 1, 20);
            drain();
        }
    }
    int fd_;
    std::string bytes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One output of a run: its name and whether it writes a folder.
struct Output {
    std::string name;
    bool folder;
};

class AllOutputs : public ::testing::TestWithParam<PlaceCase> {
  protected:
    // The inputs and what each run writes into a fresh folder are the same
    // for every row, and ctest runs each row in a process of its own: the
    // first row computes them, under a lock, into a folder of the build tree
    // named by the binaries' sizes and times, and the others read them there.
    static void SetUpTestSuite() {
        const fs::path cache = fs::path(QUAGMZ_BUILD_DIR) / "tests/output-references";
        fs::create_directories(cache);
        shared_ = cache / build_key();
        const int lock = ::open((cache / "lock").c_str(), O_RDWR | O_CREAT, 0600);
        ::flock(lock, LOCK_EX);
        if (!fs::exists(shared_ / "done")) {
            for (const auto& e : fs::directory_iterator(cache))
                if (e.path().filename() != "lock") fs::remove_all(e.path());
            setup_error_ = make_references();
            if (setup_error_.empty()) std::ofstream(shared_ / "done");
        }
        ::flock(lock, LOCK_UN);
        ::close(lock);
    }

    void TearDown() override {
        if (mounted_) ::umount2(place_.c_str(), MNT_DETACH);
    }

    // The binaries the runs start and this test's own, by size and time.
    static std::string build_key() {
        std::string key;
        for (const fs::path p :
             {fs::path(QUAGMZ_READER_BIN), fs::path(QUAGMZ_MAGTOOL_BIN),
              fs::path(QUAGMZ_BUILDER_BIN), fs::read_symlink("/proc/self/exe")}) {
            std::error_code ec;
            key += std::to_string(fs::file_size(p, ec)) + ":" +
                   std::to_string(fs::last_write_time(p, ec).time_since_epoch().count()) + ";";
        }
        return std::to_string(std::hash<std::string>{}(key));
    }

    // The fixtures the tools read, outside the place outputs go to, and what
    // each run writes into a fresh folder (ref); empty, or what went wrong.
    static std::string make_references() {
        auto put = [](const std::string& name, const std::string& bytes) {
            fs::create_directories(fs::path(in(name)).parent_path());
            std::ofstream(in(name), std::ios::binary) << bytes;
        };
        put("articles/ONE.TXT", "Hello\r\n");
        put("articles/TWO.ANS", "\x1b[1;31mred\x1b[0m\r\n");
        std::string page(4000, '\0');
        for (int x = 0; x < 20; ++x) page[x * 2] = char('A' + x), page[x * 2 + 1] = 0x1E;
        put("page.bin", page);
        if (magtool({"pack", in("articles"), "-o", in("issue")}).status != 0) return "pack failed";
        if (magtool({"crunch", in("page.bin"), "-o", in("page.crn")}).status != 0)
            return "crunch failed";
        fs::create_directories(ref());
        for (const Run& r : runs()) {
            const auto res = run(r, [&](const Output& o) { return (ref() / o.name).string(); });
            if (res.status != 0 && res.status != 124)
                return r.binary + ": " + std::to_string(res.status) + " " + res.err + res.out;
        }
        return {};
    }
    static std::string in(const std::string& name) { return (shared_ / "in" / name).string(); }
    static fs::path ref() { return shared_ / "ref"; }

    // The runs: one of the host with every output, one of each tool.
    // How a host's run is started: headless as it is; in a terminal of
    // script(1)'s, its messages sent to a file of their own (the terminal
    // gets the picture); in a window on an X server of xvfb-run's.
    enum class Display { None, Terminal, Window };
    struct Run {
        std::string binary;
        std::vector<std::string> args;  // "@NAME" stands for the output NAME's path
        std::vector<Output> outputs;
        Display display = Display::None;
    };
    // The reader with every dump and output of its host, each name prefixed.
    static Run host_run(const std::string& display, const std::string& prefix, Display how) {
        Run r{QUAGMZ_READER_BIN,
              {"--display", display, "--issue", QUAGMZ_ISSUE_FILES_DIR, "--until", "300"},
              {},
              how};
        const std::pair<const char*, const char*> outputs[] = {
            {"--dump-text", "text.txt"},     {"--dump-attrs", "attrs.txt"},
            {"--dump-cursor", "cursor.txt"}, {"--dump-bin", "page.bin"},
            {"--dump-keys", "keys.txt"},     {"--screenshot", "end.png"},
            {"--wav", "sound.wav"},          {"--record", "frames"}};
        for (const auto& [option, name] : outputs) {
            r.outputs.push_back({prefix + name, std::string(name) == "frames"});
            r.args.insert(r.args.end(), {option, "@" + prefix + name});
        }
        r.outputs.push_back({prefix + "at.png", false});
        r.args.insert(r.args.end(), {"--screenshot-at", "200:@" + prefix + "at.png"});
        return r;
    }
    static std::vector<Run> runs() {
        const std::string m = QUAGMZ_MAGTOOL_BIN;
        return {
            host_run("headless", "", Display::None),
            host_run("terminal", "term-", Display::Terminal),
            host_run("window", "win-", Display::Window),
            {m, {"pack", in("articles"), "-o", "@issue"}, {{"issue", true}}},
            {m, {"extract", in("issue"), "-o", "@back"}, {{"back", true}}},
            {m, {"render", in("articles/TWO.ANS"), "-o", "@two.png"}, {{"two.png", false}}},
            {m,
             {"render", in("articles/TWO.ANS"), "--text", "-o", "@two.txt"},
             {{"two.txt", false}}},
            {m,
             {"render", in("articles/TWO.ANS"), "--html", "-o", "@two.html"},
             {{"two.html", false}}},
            {m, {"crunch", in("page.bin"), "-o", "@page.crn"}, {{"page.crn", false}}},
            {m, {"uncrunch", in("page.crn"), "-o", "@back.bin"}, {{"back.bin", false}}},
            {QUAGMZ_BUILDER_BIN,
             {(fs::path(QUAGMZ_SOURCE_DIR) / "issue/intro").string(), "@image.cpp"},
             {{"image.cpp", false}}},
#ifdef QUAGMZ_HAVE_VIDEO
            // Every video format: each written through its muxer into a
            // temporary file first, which on a full disk fails mid-stream.
            video_run("mkv"),
            video_run("mp4"),
            video_run("webm"),
            video_run("gif"),
#endif
        };
    }
    static bool is_video(const Run& r) {
        return std::find(r.args.begin(), r.args.end(), "--video") != r.args.end();
    }
    static Run video_run(const std::string& format) {
        const std::string name = "video." + format;
        return {QUAGMZ_READER_BIN,
                {"--display", "headless", "--issue", QUAGMZ_ISSUE_FILES_DIR, "--until", "300",
                 "--video", "@" + name},
                {{name, false}}};
    }
    static e2e::RunResult run(const Run& r, const std::function<std::string(const Output&)>& path) {
        std::vector<std::string> args;
        for (std::string a : r.args) {
            for (const Output& o : r.outputs) {
                const size_t at = a.find("@" + o.name);
                if (at != std::string::npos) a.replace(at, o.name.size() + 1, path(o));
            }
            args.push_back(a);
        }
        if (r.display == Display::Window) {
            // A server number of its own for each process, as the table's
            // rows run side by side; no sound device needed. Under the
            // sanitizers, the X and D-Bus libraries SDL loads leave
            // allocations LeakSanitizer reports at exit, none of ours.
            const char* asan = std::getenv("ASAN_OPTIONS");
            const std::string no_leak_check =
                std::string("ASAN_OPTIONS=") +
                (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
                "detect_leaks=0";
            // The X authority file in a place of the run's own: xvfb-run's
            // own temporary folder is not always removed cleanly when many
            // run side by side, and it then fails the run.
            const fs::path auth =
                fs::temp_directory_path() / ("qmz-xauth-" + std::to_string(::getpid()));
            args.insert(args.begin(),
                        {"-a", "-n", std::to_string(200 + ::getpid() % 20000), "-f", auth.string(),
                         "env", "SDL_AUDIODRIVER=dummy", no_leak_check, r.binary});
            e2e::RunResult res = run_program(e2e::find_in_path("xvfb-run"), args);
            fs::remove(auth);
            return res;
        }
        if (r.display == Display::Terminal) {
            const fs::path err =
                fs::temp_directory_path() / ("qmz-terminal-" + std::to_string(::getpid()) + ".err");
            std::string command = "exec";
            args.insert(args.begin(), r.binary);
            for (const std::string& a : args) command += " '" + a + "'";
            command += " 2>'" + err.string() + "'";
            e2e::RunResult res =
                run_program(e2e::find_in_path("script"), {"-qec", command, "/dev/null"});
            res.err = slurp(err);
            fs::remove(err);
            return res;
        }
        return run_program(r.binary, args);
    }

    // The old contents that stand at an output's place before the run.
    static void put_old(const fs::path& p, const Output& o, mode_t mode) {
        if (o.folder) {
            fs::create_directories(p);
            for (const char* name : {"QUAGMZ.IDX", "MYSTERY.", "ONE.TXT", "frame-000001.png"}) {
                std::ofstream(p / name) << "old " << name;
                ::chmod((p / name).c_str(), mode);
            }
        } else {
            std::ofstream(p) << "old " << o.name;
            ::chmod(p.c_str(), mode);
        }
    }

    // A small file system of our own at place_ (room for the old files, then
    // filled); false when this user cannot mount one.
    bool mount_tmpfs() {
        fs::create_directories(place_);
        mounted_ = ::mount("tmpfs", place_.c_str(), "tmpfs", 0, "size=256k") == 0;
        return mounted_;
    }

    static inline fs::path shared_;
    static inline std::string setup_error_;
    TempDir dir_;
    fs::path place_ = dir_.path() / "place";
    bool mounted_ = false;
};

TEST_P(AllOutputs, LandWholeOrFailWithOneLineLeavingWhatStood) {
    const Place kind = GetParam().place;
    // What each output writes, from a run into a fresh folder (once a suite).
    ASSERT_EQ(setup_error_, "");
    ASSERT_TRUE(fs::exists(shared_ / "done"));
    const fs::path ref = AllOutputs::ref();

    if (kind == Place::ReadOnly || kind == Place::FullFs) {
        if (!mount_tmpfs())
            GTEST_SKIP() << "mounting a small tmpfs needs root; this row runs as root only";
    } else {
        fs::create_directories(place_);
    }
    std::map<std::string, std::unique_ptr<FifoReader>> fifos;
    auto path_of = [&](const Output& o) -> fs::path {
        switch (kind) {
            case Place::DevNull:
                return "/dev/null";
            case Place::DevFull:
                return "/dev/full";
            case Place::MissingFolder:
                // A folder of its own each, so that none is made by another's run.
                return place_ / ("none-" + std::string(o.name)) / "deeper" / o.name;
            default:
                return place_ / o.name;
        }
    };
    for (const Run& r : runs()) {
        for (const Output& o : r.outputs) {
            const fs::path p = path_of(o);
            switch (kind) {
                case Place::Mode0600:
                case Place::ReadOnly:
                case Place::FullFs:
                    put_old(p, o, 0600);
                    break;
                case Place::Link: {
                    const fs::path target = place_ / (std::string(o.name) + ".target");
                    if (o.folder) fs::create_directories(target);
                    fs::create_symlink(target.filename(), p);
                    break;
                }
                case Place::Fifo:
                    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
                    if (!o.folder) fifos[o.name] = std::make_unique<FifoReader>(p);
                    break;
                default:
                    break;
            }
        }
    }
    if (kind == Place::ReadOnly) {
        ASSERT_EQ(::mount(nullptr, place_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    // Filled to the last page, so no output's bytes fit; again before each
    // run, as a run that writes an empty output frees the old one's page.
    int filler_number = 0;
    auto fill = [&] {
        if (kind != Place::FullFs) return;
        std::ofstream filler(place_ / ("filler" + std::to_string(++filler_number)),
                             std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    };
    fill();
    const auto before = snapshot(place_);
    std::set<std::string> empty_written;

    for (const Run& r : runs()) {
        SCOPED_TRACE(r.args[0] == "--display" ? "the " + r.args[1] + " host" : r.args[0]);
        // A video's format is its name's extension, which a device has none of.
        if (is_video(r) && (kind == Place::DevNull || kind == Place::DevFull)) continue;
        fill();
        const auto res = run(r, [&](const Output& o) { return path_of(o).string(); });
        // An output of no bytes (no keys left) needs no room: it is written
        // whole even to /dev/full or a full file system.
        auto fails = [&](const Output& o) {
            const bool no_room = kind == Place::DevFull || kind == Place::FullFs;
            if (no_room && !o.folder && fs::file_size(ref / o.name) == 0) {
                if (kind == Place::FullFs) {
                    EXPECT_EQ(slurp(path_of(o)), "");
                }
                empty_written.insert(o.name);
                return false;
            }
            return !lands(kind, o.folder);
        };
        size_t failed = 0;
        for (const Output& o : r.outputs) failed += fails(o) ? 1 : 0;
        const bool host = r.binary == QUAGMZ_READER_BIN;
        EXPECT_EQ(res.status, failed > 0 ? (host ? 74 : 1) : (host ? 124 : 0)) << res.err;
        EXPECT_EQ(lines_of(res.err), failed) << res.err;
        for (const Output& o : r.outputs) {
            SCOPED_TRACE(o.name);
            const fs::path p = path_of(o);
            if (!lands(kind, o.folder)) continue;
            if (kind == Place::DevNull) continue;  // nothing to read back
            if (kind == Place::Fifo) {
                EXPECT_TRUE(fs::is_fifo(p));
                EXPECT_EQ(fifos[o.name]->finish(), slurp(ref / o.name));
                continue;
            }
            if (kind == Place::Link) {
                EXPECT_TRUE(fs::is_symlink(p));
            }
            const fs::path real = kind == Place::Link ? fs::canonical(p) : p;
            if (o.folder) {
                const auto got = snapshot(real);
                for (const auto& [name, bytes] : snapshot(ref / o.name)) {
                    const auto it = got.find(name);
                    ASSERT_NE(it, got.end()) << name;
                    // The bytes; the mode is the old file's where one stood.
                    EXPECT_EQ(it->second.substr(it->second.find(':')),
                              bytes.substr(bytes.find(':')))
                        << name;
                }
            } else {
                EXPECT_EQ(slurp(real), slurp(ref / o.name));
            }
            if (kind == Place::Mode0600) {
                // The old files' mode is kept by the files that replace them.
                const std::string name = o.name;
                const fs::path kept = !o.folder         ? real
                                      : name == "issue" ? real / "MYSTERY."
                                      : name == "back"  ? real / "ONE.TXT"
                                                        : real / "frame-000001.png";
                struct stat st {};
                ::stat(kept.c_str(), &st);
                EXPECT_EQ(st.st_mode & 0777, 0600u) << kept;
            }
        }
    }
    if (kind == Place::DevFull || kind == Place::ReadOnly || kind == Place::FullFs ||
        kind == Place::Fifo || kind == Place::DevNull) {
        // Where anything failed, what stood there stands as it was.
        const auto after = snapshot(place_);
        for (const auto& [name, was] : before) {
            if (empty_written.count(name) != 0 || name.rfind("filler", 0) == 0) continue;
            const auto it = after.find(name);
            ASSERT_NE(it, after.end()) << name;
            if (kind != Place::Fifo && kind != Place::DevNull) {
                EXPECT_EQ(it->second, was) << name;
            }
        }
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }
    if (kind == Place::MissingFolder) {
        // A file's output made no folder; the folders' outputs made theirs.
        EXPECT_TRUE(fs::is_directory(place_ / "none-frames/deeper/frames"));
        EXPECT_FALSE(fs::exists(place_ / "none-text.txt"));
    }
    // Nothing left behind: no temporary file, no mark of a half-done pack.
    for (const auto& [name, v] : snapshot(place_)) {
        EXPECT_EQ(fs::path(name).filename().string()[0] == '.', false) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryPlace, AllOutputs,
    ::testing::Values(PlaceCase{"NewFile", Place::New}, PlaceCase{"Mode0600", Place::Mode0600},
                      PlaceCase{"Symlink", Place::Link}, PlaceCase{"Fifo", Place::Fifo},
                      PlaceCase{"DevNull", Place::DevNull}, PlaceCase{"DevFull", Place::DevFull},
                      PlaceCase{"ReadOnlyFolder", Place::ReadOnly},
                      PlaceCase{"MissingFolder", Place::MissingFolder},
                      PlaceCase{"FullFileSystem", Place::FullFs}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.what); });

}  // namespace
