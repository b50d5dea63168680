#include "tests/e2e/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

// Every program the tests start looks for its settings in an empty folder of
// the tests' own, so the settings file of the person running them changes no
// run; a test of the settings makes its own and passes it the same way.
class NoUserSettings : public ::testing::Environment {
  public:
    void SetUp() override {
        folder_ = std::make_unique<TempDir>();
        ::setenv("XDG_CONFIG_HOME", folder_->path().c_str(), 1);
    }
    void TearDown() override { folder_.reset(); }

  private:
    std::unique_ptr<TempDir> folder_;
};
[[maybe_unused]] ::testing::Environment* const kNoUserSettings =
    ::testing::AddGlobalTestEnvironment(new NoUserSettings);

std::string slurp(int fd) {
    std::string s;
    std::array<char, 4096> buf{};
    ssize_t n;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0)
        s.append(buf.data(), static_cast<size_t>(n));
    return s;
}
}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd) {
    // Output goes to temporary files, so a chatty program never blocks on a pipe.
    char out_name[] = "/tmp/e2e_outXXXXXX";
    char err_name[] = "/tmp/e2e_errXXXXXX";
    const int out_fd = ::mkstemp(out_name);
    const int err_fd = ::mkstemp(err_name);
    if (out_fd < 0 || err_fd < 0) throw std::runtime_error("mkstemp failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        const int in_fd = ::open("/dev/null", O_RDONLY);
        ::dup2(in_fd, 0);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    RunResult r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    ::lseek(out_fd, 0, SEEK_SET);
    ::lseek(err_fd, 0, SEEK_SET);
    r.out = slurp(out_fd);
    r.err = slurp(err_fd);
    ::close(out_fd);
    ::close(err_fd);
    ::unlink(out_name);
    ::unlink(err_name);
    return r;
}

std::string find_in_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::filesystem::path p = std::filesystem::path(dir) / name;
        if (!dir.empty() && ::access(p.c_str(), X_OK) == 0) return p.string();
    }
    return {};
}

TempDir::TempDir() {
    char name[] = "/tmp/quagmz_testXXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << bytes;
    return p;
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream f(path_ / name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

namespace {
std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

std::vector<std::string> every_output(const std::filesystem::path& folder,
                                      const std::vector<uint32_t>& screenshot_ms) {
    std::filesystem::create_directories(folder / "frames");
    std::vector<std::string> args = {"--screenshot", (folder / "end.png").string(),
                                     "--record",     (folder / "frames").string(),
                                     "--wav",        (folder / "sound.wav").string(),
                                     "--dump-text",  (folder / "text.txt").string(),
                                     "--dump-bin",   (folder / "page.bin").string(),
                                     "--dump-keys",  (folder / "keys.txt").string()};
    for (const uint32_t ms : screenshot_ms) {
        args.push_back("--screenshot-at");
        args.push_back(std::to_string(ms) + ":" +
                       (folder / ("at-" + std::to_string(ms) + ".png")).string());
    }
    return args;
}

std::vector<std::string> output_names(const std::vector<uint32_t>& screenshot_ms) {
    std::vector<std::string> names = {"end.png",  "frames",   "sound.wav",
                                      "text.txt", "page.bin", "keys.txt"};
    for (const uint32_t ms : screenshot_ms) names.push_back("at-" + std::to_string(ms) + ".png");
    return names;
}

std::string first_difference(const std::filesystem::path& a, const std::filesystem::path& b,
                             const std::vector<std::string>& names) {
    namespace fs = std::filesystem;
    for (const std::string& name : names) {
        std::vector<std::string> files;
        if (fs::is_directory(a / name)) {
            std::vector<std::string> in_a, in_b;
            for (const auto& e : fs::directory_iterator(a / name))
                in_a.push_back(e.path().filename().string());
            for (const auto& e : fs::directory_iterator(b / name))
                in_b.push_back(e.path().filename().string());
            std::sort(in_a.begin(), in_a.end());
            std::sort(in_b.begin(), in_b.end());
            if (in_a != in_b)
                return name + ": " + std::to_string(in_a.size()) + " files against " +
                       std::to_string(in_b.size());
            if (in_a.empty()) return name + ": empty in both";
            for (const std::string& f : in_a) files.push_back(name + "/" + f);
        } else {
            files.push_back(name);
        }
        for (const std::string& f : files) {
            if (!fs::exists(a / f) || !fs::exists(b / f)) return f + ": not written by both runs";
            if (read_all(a / f) != read_all(b / f)) return f + " differs";
        }
    }
    return {};
}

size_t lines_of(const std::string& s) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::filesystem::path& cwd, const std::filesystem::path& log) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        FILE* f = std::fopen(log.c_str(), "w");
        if (f != nullptr) {
            ::dup2(fileno(f), 1);
            ::dup2(fileno(f), 2);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

int wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int ws = 0;
        const pid_t r = ::waitpid(pid, &ws, WNOHANG);
        if (r == pid) return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
        if (r < 0) return -2;
        if (std::chrono::steady_clock::now() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace e2e
