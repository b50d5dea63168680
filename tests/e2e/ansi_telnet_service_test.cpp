// The telnet service as a sysop runs it: the package's systemd units pass
// systemd-analyze verify, and a real client, Debian's telnet in tmux,
// reaches quagmz --telnet behind systemd-socket-activate --accept --inetd on
// 127.0.0.1 and, once the batch file reaches the reader, sees the headless
// reader's screens after the same keys.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

// Two tests share a file reader and a scratch folder. The first copies the units, points the
// service at the built program and reads the verifier's verdict. The second works out its expected
// screens headlessly, starts a listener on a free loopback port, then drives one live telnet
// session and polls its pane against them. The listener must be up before the client connects, and
// the tmux server, the listener and the folder go away in that order. The variable declared here
// hands the test's own environment to the spawned listener.
extern char** environ;

namespace {
using e2e::find_in_path;
using e2e::run_program;
using e2e::TempDir;
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, which lets the wait for the listener poll
// the log without first checking that it exists.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(TelnetService, TheUnitsPassSystemdAnalyzeVerify) {
    const std::string analyze = find_in_path("systemd-analyze");
    if (analyze.empty()) GTEST_SKIP() << "systemd-analyze is not installed";
    TempDir dir;
    const fs::path units = fs::path(QUAGMZ_SOURCE_DIR) / "packaging/systemd";
    // The service names the installed program; here the one just built.
    std::string service = read_file(units / "quagmz-telnet@.service");
    const std::string installed = "/usr/bin/quagmz";
    ASSERT_NE(service.find(installed), std::string::npos);
    // Only the first occurrence of the path is replaced; the assertion above keeps find from
    // handing npos to replace, which would throw.
    service.replace(service.find(installed), installed.size(), QUAGMZ_QUAGMZ_BIN);
    // Both copies keep their unit names: with Accept=yes, systemd pairs a socket with the template
    // service of the same name, the one ending in @.
    const fs::path s = dir.write("quagmz-telnet@.service", service);
    const fs::path k = dir.write("quagmz-telnet.socket", read_file(units / "quagmz-telnet.socket"));
    // The manual page is checked by the package's test, where it is installed.
    const e2e::RunResult r = run_program(analyze, {"verify", "--man=no", k.string(), s.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "systemd-analyze warns: an unknown or misspelt setting";
    // The settings the service's limits rest on are there.
    for (const char* key : {"Accept=yes", "MaxConnections=", "MaxConnectionsPerSource="})
        EXPECT_NE(read_file(k).find(key), std::string::npos) << key;
    // These look in the substituted text. A key ending in = is checked for presence only, whatever
    // its value.
    for (const char* key : {"DynamicUser=yes", "ProtectSystem=strict", "NoNewPrivileges=yes",
                            "MemoryMax=", "CPUQuota=", "RuntimeMaxSec=", "StandardInput=socket"})
        EXPECT_NE(service.find(key), std::string::npos) << key;
}

// A free port on 127.0.0.1, as the kernel picks one.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0, which asks bind for an unused one; getsockname then fills in the
    // number chosen.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Owns a private tmux server: the socket name carries the process id, so the kill-server in the
// destructor leaves a user's own sessions alone.
class Tmux {
  public:
    explicit Tmux(std::string path) : path_(std::move(path)) {
        socket_ = "quagmz-ansi-" + std::to_string(::getpid());
    }
    ~Tmux() { run({"kill-server"}); }
    e2e::RunResult run(std::vector<std::string> args) const {
        // Server options must come before the tmux command, hence the insertion at the front. The
        // empty configuration keeps a user's settings from changing keys or layout.
        args.insert(args.begin(), {"-L", socket_, "-f", "/dev/null"});
        return run_program(path_, args);
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        std::istringstream in(run({"capture-pane", "-p", "-t", "main"}).out);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

  private:
    std::string path_, socket_;
};

// Applied to expected and captured rows alike, so padding on either side makes no difference: "ab
// " becomes "ab", a blank row "".
std::string rstrip(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST(TelnetService, DebiansTelnetInTmuxSeesTheHeadlessScreens) {
    const std::string tmux = find_in_path("tmux"), telnet = find_in_path("telnet"),
                      activate = find_in_path("systemd-socket-activate");
    if (tmux.empty() || telnet.empty() || activate.empty())
        GTEST_SKIP() << "needs tmux, telnet and systemd-socket-activate";
    TempDir dir;
    // The headless screens after each step's keys.
    const std::vector<std::pair<std::string, std::vector<std::string>>> steps = {
        {"", {}}, {"down enter", {"Down", "Enter"}}, {"pgdn", {"NPage"}}, {"esc", {"Escape"}}};
    std::vector<std::vector<std::string>> want;
    std::string keys;
    for (const auto& [script, _] : steps) {
        // Each headless run starts afresh, so the keys pile up: "", "down enter", "down enter
        // pgdn", "down enter pgdn esc". The live session gets only the new ones at each step.
        keys += (keys.empty() || script.empty() ? "" : " ") + script;
        const e2e::RunResult r = run_program(
            QUAGMZ_READER_BIN, {"--display", "headless", "--no-config", "--issue",
                                QUAGMZ_ISSUE_FILES_DIR, "--keys", keys, "--dump-text", "-"});
        std::vector<std::string> rows;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) rows.push_back(rstrip(line));
        // The comparison below relies on 25 rows, the height also asked of tmux.
        ASSERT_EQ(rows.size(), 25u) << r.err;
        want.push_back(rows);
    }

    const int port = free_port();
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    // The issue's batch file with the intro skipped, as a door would run it.
    std::vector<std::string> args = {activate,
                                     "--accept",
                                     "--inetd",
                                     "-l",
                                     listen,
                                     QUAGMZ_QUAGMZ_BIN,
                                     "--telnet",
                                     "--no-intro",
                                     "--no-config",
                                     "--issue",
                                     QUAGMZ_ISSUE_FILES_DIR};
    std::vector<char*> argv;
    // The pointers borrow from args, which must stay unchanged until the spawn; the closing null
    // ends the list.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, (dir.path() / "log").c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t listener = -1;
    ASSERT_EQ(::posix_spawn(&listener, activate.c_str(), &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    // Built only once the spawn has succeeded, since kill with pid -1 would signal every process
    // it may. It stops and reaps the listener however the test ends, a failed assertion included.
    struct Stop {
        pid_t pid;
        ~Stop() {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    } stop{listener};
    // Listening once the log says so.
    const auto start = std::chrono::steady_clock::now();
    // Bounds the wait, so a listener that never reports cannot hang the test.
    const auto waited = [&] {
        return std::chrono::steady_clock::now() - start > std::chrono::seconds(60);
    };
    while (read_file(dir.path() / "log").find("Listening") == std::string::npos && !waited())
        ::usleep(20'000);

    Tmux t(tmux);
    ASSERT_EQ(t.run({"new-session", "-d", "-s", "main", "-x", "80", "-y", "25",
                     telnet + " 127.0.0.1 " + std::to_string(port)})
                  .status,
              0);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("after \"" + steps[i].first + "\"");
        for (const std::string& k : steps[i].second) t.run({"send-keys", "-t", "main", k});
        std::vector<std::string> got;
        const auto step_start = std::chrono::steady_clock::now();
        // The screen arrives over a connection and may be caught half drawn, so it is captured
        // again until all rows match or 60 seconds pass.
        for (;;) {
            got.clear();
            for (const std::string& r : t.rows()) got.push_back(rstrip(r));
            // A short or failed capture is padded with empty rows, which keeps the row-by-row
            // indexing below in range.
            got.resize(25);
            if (got == want[i]) break;
            if (std::chrono::steady_clock::now() - step_start > std::chrono::seconds(60)) break;
            ::usleep(50'000);
        }
        for (size_t r = 0; r < want[i].size(); ++r)
            EXPECT_EQ(got[r], want[i][r]) << "row " << r + 1 << "\n"
                                          << read_file(dir.path() / "log");
        // Later steps build on this screen, so they would most likely fail too, each after its
        // full wait.
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
