// The ANSI display's sessions end as a board needs: at the caller's time
// (after a warning), after the idle timeout, at once when the caller hangs
// up, and cleanly whatever a hostile caller sends. Each test is a caller on
// a socketpair (given as a door's socket or as standard input and output);
// every wait is for a condition, bounded by a deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/run_program.h"

extern char** environ;

namespace {
using e2e::TempDir;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A session: the program with one end of a socketpair as its door socket
// (fd 5) or as its standard input and output, and its standard error kept.
class Session {
  public:
    Session(const std::string& program, std::vector<std::string> args, bool on_stdio) {
        int sv[2], err[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        caller_ = sv[0];
        err_ = err[0];
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (on_stdio) {
            posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
            posix_spawn_file_actions_adddup2(&fa, sv[1], 1);
        } else {
            posix_spawn_file_actions_adddup2(&fa, devnull, 0);
            posix_spawn_file_actions_adddup2(&fa, devnull, 1);
            posix_spawn_file_actions_adddup2(&fa, sv[1], 5);
        }
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(sv[1]);
        ::close(err[1]);
        ::close(devnull);
        ::fcntl(caller_, F_SETFL, O_NONBLOCK);
        ::fcntl(err_, F_SETFL, O_NONBLOCK);
    }
    ~Session() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        close_caller();
        ::close(err_);
    }

    void send(const std::string& bytes) {
        for (size_t at = 0; at < bytes.size();) {
            // A session that ended closes its end: the write fails, it
            // does not end the test with SIGPIPE.
            const ssize_t w = ::send(caller_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (w > 0) {
                at += static_cast<size_t>(w);
            } else {
                pollfd p{caller_, POLLOUT, 0};
                if (::poll(&p, 1, 1000) == 0 || ended()) return;  // the session went away
                if (p.revents & (POLLERR | POLLHUP)) return;
            }
        }
    }
    // Reads what came until received holds text or the deadline passed.
    bool receive_until(const std::string& text, double deadline_s) {
        const auto start = Clock::now();
        while (received_.find(text) == std::string::npos) {
            if (seconds_since(start) > deadline_s) return false;
            pollfd p{caller_, POLLIN, 0};
            ::poll(&p, 1, 100);
            char buf[65536];
            const ssize_t n = ::read(caller_, buf, sizeof buf);
            if (n > 0) received_.append(buf, static_cast<size_t>(n));
            if (n == 0) return received_.find(text) != std::string::npos;
        }
        return true;
    }
    void close_caller() {
        if (caller_ >= 0) ::close(caller_);
        caller_ = -1;
    }
    // Whether the program has ended (reaps it).
    bool ended() {
        if (status_ >= 0) return true;
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) == pid_) status_ = st;
        return status_ >= 0;
    }
    // Waits for the end, reading the caller's side meanwhile if asked; false at the deadline.
    bool wait_end(double deadline_s, bool read = true) {
        const auto start = Clock::now();
        while (!ended()) {
            if (seconds_since(start) > deadline_s) return false;
            if (read && caller_ >= 0) {
                receive_until("\x01never", 0.05);
            } else {
                pollfd p{err_, POLLIN, 0};
                ::poll(&p, 1, 50);
            }
            drain_err();
        }
        drain_err();
        return true;
    }
    int exit_status() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    bool crashed() const { return WIFSIGNALED(status_); }
    const std::string& log() {
        drain_err();
        return err_text_;
    }
    const std::string& received() const { return received_; }
    // The program's resident memory at its peak so far, in kB.
    long peak_kb() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
        return -1;
    }

  private:
    void drain_err() {
        char buf[4096];
        for (ssize_t n; (n = ::read(err_, buf, sizeof buf)) > 0;)
            err_text_.append(buf, static_cast<size_t>(n));
    }
    pid_t pid_ = -1;
    int status_ = -1;
    int caller_ = -1, err_ = -1;
    std::string received_, err_text_;
};

std::vector<std::string> reader_args(std::vector<std::string> more) {
    std::vector<std::string> args = {"--no-config", "--issue", QUAGMZ_ISSUE_FILES_DIR};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string door32(const TempDir& dir, int minutes) {
    return dir
        .write("DOOR32.SYS", "2\r\n5\r\n115200\r\nA Board 1.0\r\n1\r\nJane Caller\r\njc\r\n10\r\n" +
                                 std::to_string(minutes) + "\r\n1\r\n7\r\n")
        .string();
}

// The menu screen's words, as the caller's bytes carry them.
constexpr const char* kMenuWord = "Quit";

TEST(AnsiDoor, ServesTheDoor32SocketWarnsAndEndsAtTheTimeLeft) {
    TempDir dir;
    // The board gives 45 minutes; the sysop's --time-left of 4 s is shorter and wins.
    Session s(QUAGMZ_READER_BIN, reader_args({"--door32", door32(dir, 45), "--time-left", "4"}),
              false);
    const auto start = Clock::now();
    ASSERT_TRUE(s.receive_until(kMenuWord, 30)) << s.log();
    ASSERT_TRUE(s.receive_until("Your time is up in", 30)) << s.log();
    ASSERT_TRUE(s.wait_end(30)) << s.log();
    EXPECT_GE(seconds_since(start), 3.9);
    EXPECT_EQ(s.exit_status(), 0) << s.log();
    EXPECT_NE(s.log().find("node 7 user \"jc\""), std::string::npos) << s.log();
    EXPECT_NE(s.log().find("the caller's time is up"), std::string::npos) << s.log();
}

TEST(AnsiDoor, DoorSysSecondsLeftEndTheSession) {
    TempDir dir;
    std::string sys = "COM0:\r\n38400\r\n8\r\n2\r\n";
    for (int line = 5; line <= 52; ++line) {
        sys += line == 10   ? "Jane Caller"
               : line == 18 ? "3"
               : line == 19 ? "1"
               : line == 20 ? "GR"
                            : "";
        sys += "\r\n";
    }
    Session s(QUAGMZ_READER_BIN, reader_args({"--door-sys", dir.write("DOOR.SYS", sys).string()}),
              true);
    ASSERT_TRUE(s.receive_until("Your time is up in", 30)) << s.log();
    ASSERT_TRUE(s.wait_end(30)) << s.log();
    EXPECT_NE(s.log().find("the caller's time is up"), std::string::npos) << s.log();
}

TEST(AnsiDoor, TheIdleTimeoutWarnsAndEnds) {
    Session s(QUAGMZ_READER_BIN, reader_args({"--telnet", "--idle-timeout", "3"}), true);
    ASSERT_TRUE(s.receive_until("No key for a while", 30)) << s.log();
    ASSERT_TRUE(s.wait_end(30)) << s.log();
    EXPECT_NE(s.log().find("idle too long"), std::string::npos) << s.log();
}

// A hang-up ends the session within a second wherever the caller is: the
// menu, an article, the intro's picture.
TEST(AnsiDoor, AHangUpEndsTheSessionAtOnce) {
    TempDir dir;
    struct Case {
        const char* what;
        const char* program;
        std::vector<std::string> args;
        std::string keys;
        const char* wait_for;
    };
    const std::vector<Case> cases = {
        {"door32 socket, at the menu",
         QUAGMZ_READER_BIN,
         {"--door32", door32(dir, 30)},
         "",
         kMenuWord},
        {"telnet, in an article", QUAGMZ_READER_BIN, {"--telnet"}, "\x1b[B\r", "\x1b[?25l"},
        {"telnet, during the intro's picture",
         QUAGMZ_QUAGMZ_BIN,
         {"--telnet"},
         "",
         "\xDF"},  // a half block: the picture is on its way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool door = c.args[0] == "--door32";
        Session s(c.program, reader_args(c.args), !door);
        ASSERT_TRUE(s.receive_until(c.wait_for, 60)) << s.log();
        if (!c.keys.empty()) {
            s.send(c.keys);
            ASSERT_TRUE(s.receive_until("\x1b[2J", 30));  // a page's or the menu's redraw
        }
        s.close_caller();
        const auto start = Clock::now();
        ASSERT_TRUE(s.wait_end(10, false)) << s.log();
        EXPECT_LT(seconds_since(start), 1.0);
        EXPECT_FALSE(s.crashed());
        EXPECT_NE(s.log().find("hung up"), std::string::npos) << s.log();
    }
}

// Hostile callers: each ends with the session ended cleanly and its log
// line, never a crash, a hang or memory without bound.
TEST(AnsiDoor, HostileCallersEndCleanly) {
    std::mt19937 rng(27);
    std::string random(1 << 20, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    const std::string iac = "\xFF";
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"malformed IAC",
         iac + "\xFA\x1F" + iac + iac + "\x01" + iac + "\xFB" + iac + iac + "\xF0\xF0" + iac},
        {"an unterminated subnegotiation", iac + "\xFA\x18\x00" + std::string(100000, 'A')},
        {"NAWS 0x0", iac + "\xFA\x1F" + std::string(4, '\0') + iac + "\xF0" + "\x1b[B\r"},
        {"NAWS 65535x65535", iac + "\xFA\x1F" + iac + iac + iac + iac + iac + iac + iac + iac +
                                 iac + "\xF0" + "\x1b[B\r\x1b[6~"},
        {"a megabyte of random bytes", random},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s(QUAGMZ_READER_BIN, reader_args({"--telnet"}), true);
        ASSERT_TRUE(s.receive_until(kMenuWord, 30)) << s.log();
        std::thread sender([&] { s.send(c.bytes); });
        // Read meanwhile, so the caller is one who reads.
        while (!s.ended() && !s.receive_until("\x01never", 0.2)) {
            if (sender.joinable()) {
                sender.join();
                break;
            }
        }
        if (sender.joinable()) sender.join();
        EXPECT_LT(s.peak_kb(), 200 * 1024) << "kB at the peak";
        s.close_caller();
        ASSERT_TRUE(s.wait_end(10, false)) << s.log();
        EXPECT_FALSE(s.crashed());
        EXPECT_NE(s.log().find("ended after"), std::string::npos) << s.log();
    }
}

// One byte a second keeps no session past its time; inside an endless
// subnegotiation they are not keys, so the idle timeout ends it.
TEST(AnsiDoor, SlowCallersEnd) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string first;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"a byte a second", {"--time-left", "4"}, "", "time is up"},
        {"a byte a second in a subnegotiation",
         {"--idle-timeout", "3"},
         "\xFF\xFA\x18",
         "idle too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--telnet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Session s(QUAGMZ_READER_BIN, reader_args(args), true);
        s.send(c.first);
        const auto start = Clock::now();
        while (!s.ended() && seconds_since(start) < 30) {
            s.send("x");
            s.receive_until("\x01never", 1.0);  // a second between the bytes
        }
        ASSERT_TRUE(s.wait_end(10)) << s.log();
        EXPECT_NE(s.log().find(c.why), std::string::npos) << s.log();
    }
}

// A caller who sends keys and never reads: what waits for them is bounded,
// and the session ends with its log line.
TEST(AnsiDoor, ACallerWhoNeverReadsIsEnded) {
    Session s(QUAGMZ_READER_BIN, reader_args({"--telnet"}), true);
    const auto start = Clock::now();
    // Open an article and page it down and up, again and again; each key
    // gets a page's worth of changes to send.
    s.send("\x1b[B\r\r");
    for (int i = 0; !s.ended() && seconds_since(start) < 60; ++i) {
        s.send(i % 2 ? "\x1b[5~" : "\x1b[6~");
        pollfd p{-1, 0, 0};
        ::poll(&p, 0, 20);  // the keys' pace: the reader draws between them
    }
    ASSERT_TRUE(s.wait_end(10, false)) << s.log();
    EXPECT_LT(s.peak_kb(), 200 * 1024);
    EXPECT_NE(s.log().find("stopped reading"), std::string::npos) << s.log();
}

}  // namespace

namespace {

// --baud paces what is sent as a modem did: N/10 bytes a second, so a
// screen of bytes takes at least its share of a second.
TEST(AnsiDoor, BaudPacesTheOutput) {
    Session s(QUAGMZ_READER_BIN, reader_args({"--telnet", "--baud", "38400"}), true);
    const auto start = Clock::now();
    ASSERT_TRUE(s.receive_until(kMenuWord, 60)) << s.log();
    const double took = seconds_since(start);
    const double bytes = static_cast<double>(s.received().size());
    EXPECT_GT(bytes, 4000);
    EXPECT_GE(took, 0.9 * bytes / 3840) << bytes << " bytes in " << took << " s";
}

}  // namespace

namespace {

// Telnet's interrupt, its break and a plain Ctrl-C are the PC's Ctrl-Break:
// the reader ends at once with "^C" and exit code 255.
TEST(AnsiDoor, InterruptBreakAndCtrlCAreCtrlBreak) {
    for (const std::string& keys :
         {std::string("\xFF\xF4"), std::string("\xFF\xF3"), std::string("\x03")}) {
        SCOPED_TRACE(static_cast<int>(static_cast<uint8_t>(keys.back())));
        Session s(QUAGMZ_READER_BIN, reader_args({"--telnet"}), true);
        ASSERT_TRUE(s.receive_until(kMenuWord, 30)) << s.log();
        s.send(keys);
        ASSERT_TRUE(s.wait_end(30)) << s.log();
        EXPECT_EQ(s.exit_status(), 255) << s.log();
        EXPECT_NE(s.received().find("^C"), std::string::npos);
        EXPECT_NE(s.log().find("the program ended"), std::string::npos) << s.log();
    }
}

}  // namespace
