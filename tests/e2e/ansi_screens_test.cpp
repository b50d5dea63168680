// The ANSI display as a caller of a board sees it: tests/e2e/ansi_caller.py
// connects over a socketpair, answers telnet as a BBS terminal, types keys,
// and shows the bytes on Debian's pyte (CP437- or UTF-8-decoded); after
// every step the screen must be the headless run's after the same keys.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace {
using e2e::run_program;
using e2e::TempDir;

const std::string kCaller = std::string(QUAGMZ_SOURCE_DIR) + "/tests/e2e/ansi_caller.py";
constexpr const char* kPython = "/usr/bin/python3";

bool have_pyte() {
    return run_program(kPython, {"-c", "import pyte"}).status == 0;
}

// The reader's screens after each of steps' keys, headless, as the caller's
// --step arguments: keys, the text dump and the attribute dump.
std::vector<std::string> headless_steps(const TempDir& dir, const std::vector<std::string>& steps) {
    std::vector<std::string> args;
    std::string keys;
    for (size_t i = 0; i < steps.size(); ++i) {
        // A caller's window change (naws:WxH) is no key of the PC's.
        std::istringstream words(steps[i]);
        for (std::string w; words >> w;)
            if (w.rfind("naws:", 0) != 0) keys += (keys.empty() ? "" : " ") + w;
        const std::string text = (dir.path() / ("s" + std::to_string(i) + ".txt")).string();
        const std::string attrs = (dir.path() / ("s" + std::to_string(i) + ".att")).string();
        const e2e::RunResult r =
            run_program(QUAGMZ_READER_BIN,
                        {"--display", "headless", "--no-config", "--issue", QUAGMZ_ISSUE_FILES_DIR,
                         "--keys", keys, "--dump-text", text, "--dump-attrs", attrs});
        EXPECT_EQ(r.status, 124) << r.err;  // ends waiting for a key after the script
        args.insert(args.end(), {"--step", steps[i], text, attrs});
    }
    return args;
}

struct Caller {
    const char* name;
    std::vector<std::string> caller_args;  // how the caller connects
    std::vector<std::string> program_args;
};

TEST(AnsiScreens, EveryCallerSeesTheHeadlessScreensAfterTheSameKeys) {
    if (!have_pyte()) GTEST_SKIP() << "python3-pyte is not installed";
    const std::vector<Caller> callers = {
        {"telnet, TTYPE ANSI: CP437 at 80x25", {"--ttype", "ANSI"}, {"--telnet"}},
        {"telnet, NAWS 80x24: the part of the page in view", {"--size", "80x24"}, {"--telnet"}},
        {"telnet, TTYPE XTERM: UTF-8", {"--ttype", "XTERM", "--utf8"}, {"--telnet"}},
        {"standard input and output, no telnet", {"--no-telnet"}, {"--display", "ansi"}},
        {"a bigger caller, NAWS 132x50", {"--size", "132x50"}, {"--telnet"}},
    };
    TempDir dir;
    const std::vector<std::string> steps =
        headless_steps(dir, {"", "down enter", "pgdn", "pgdn", "home", "esc", "down down"});
    for (const Caller& c : callers) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {kCaller, "--program", QUAGMZ_READER_BIN, "--log",
                                         (dir.path() / "log").string()};
        args.insert(args.end(), c.caller_args.begin(), c.caller_args.end());
        args.insert(args.end(), steps.begin(), steps.end());
        args.insert(args.end(), {"--", "--no-config", "--issue", QUAGMZ_ISSUE_FILES_DIR});
        args.insert(args.end(), c.program_args.begin(), c.program_args.end());
        const e2e::RunResult r = run_program(kPython, args);
        EXPECT_EQ(r.status, 0) << r.out << r.err << dir.read("log");
        // The session's one log line says how it ended.
        EXPECT_NE(dir.read("log").find("ended after"), std::string::npos) << dir.read("log");
    }
}

// A caller smaller than the page sees the part of it that matters after
// every key: the open menu's highlight bar, or the pager's status row, cell
// for cell as the headless page has them at their place, with the hint on
// the caller's last row (ansi_caller.py's judge finds the place itself).
TEST(AnsiScreens, ASmallerCallerSeesTheHighlightAndThePagersStatusRow) {
    if (!have_pyte()) GTEST_SKIP() << "python3-pyte is not installed";
    TempDir dir;
    // One key a step, through the menus (the section's menu opens to the
    // right, beyond 60 columns), an article and back.
    const std::vector<std::string> steps =
        headless_steps(dir, {"", "down", "enter", "down", "up", "enter", "pgdn", "pgdn", "end",
                             "home", "esc", "esc", "down", "down", "down", "up"});
    for (const char* size : {"80x24", "60x20"}) {
        SCOPED_TRACE(size);
        std::vector<std::string> args = {
            kCaller,  "--program", QUAGMZ_READER_BIN, "--log", (dir.path() / "log").string(),
            "--size", size};
        args.insert(args.end(), steps.begin(), steps.end());
        args.insert(args.end(),
                    {"--", "--no-config", "--issue", QUAGMZ_ISSUE_FILES_DIR, "--telnet"});
        const e2e::RunResult r = run_program(kPython, args);
        EXPECT_EQ(r.status, 0) << r.out << r.err << dir.read("log");
    }
}

}  // namespace

namespace {

// The bytes the session's log line says were sent.
long bytes_out(const std::string& log) {
    const size_t at = log.find(" out");
    size_t from = log.rfind(' ', at - 1);
    return at == std::string::npos ? -1 : std::stol(log.substr(from + 1, at - from - 1));
}

// NAWS at any time: the caller's window shrinks and grows during the
// session, and each time the screen is drawn anew for its size.
TEST(AnsiScreens, TheCallersWindowChangesDuringTheSession) {
    if (!have_pyte()) GTEST_SKIP() << "python3-pyte is not installed";
    TempDir dir;
    const std::vector<std::string> steps =
        headless_steps(dir, {"", "naws:80x24", "down enter", "naws:100x30", "pgdn", "naws:80x25"});
    std::vector<std::string> args = {kCaller, "--program", QUAGMZ_READER_BIN, "--log",
                                     (dir.path() / "log").string()};
    args.insert(args.end(), steps.begin(), steps.end());
    args.insert(args.end(), {"--", "--no-config", "--issue", QUAGMZ_ISSUE_FILES_DIR, "--telnet"});
    const e2e::RunResult r = run_program(kPython, args);
    EXPECT_EQ(r.status, 0) << r.out << r.err << dir.read("log");
}

// A session runs under its own ceilings of memory and CPU time: the issue
// with its intro's picture, then the menus and an article, as at 80x25, and
// /proc says the limits are on it.
TEST(AnsiScreens, ASessionRunsUnderItsMemoryAndCpuCeilings) {
    if (!have_pyte()) GTEST_SKIP() << "python3-pyte is not installed";
    TempDir dir;
    const std::vector<std::string> steps =
        headless_steps(dir, {"space", "down enter enter", "pgdn", "pgdn", "esc"});
    const std::string limits = (dir.path() / "limits").string();
    std::vector<std::string> args = {
        kCaller,      "--program", QUAGMZ_QUAGMZ_BIN, "--log", (dir.path() / "log").string(),
        "--deadline", "60",        "--proc-limits",   limits};
    args.insert(args.end(), steps.begin(), steps.end());
    args.insert(args.end(), {"--", "--no-config", "--issue", QUAGMZ_ISSUE_FILES_DIR, "--telnet"});
    const e2e::RunResult r = run_program(kPython, args);
    ASSERT_EQ(r.status, 0) << r.out << r.err << dir.read("log");
    const std::string proc = dir.read("limits");
    // Soft and hard, as /proc shows them: the hard CPU limit a little above
    // the soft one, so SIGXCPU ends the session with its line first.
    EXPECT_NE(proc.find("Max cpu time              600                  610"), std::string::npos)
        << proc;
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_NE(proc.find("Max address space         134217728            134217728"),
              std::string::npos)
        << proc;
#endif
}

TEST(AnsiScreens, TheIssueReachesTheMenuWithTheIntroShownOrSkipped) {
    if (!have_pyte()) GTEST_SKIP() << "python3-pyte is not installed";
    TempDir dir;
    const std::vector<std::string> menu = headless_steps(dir, {"space"});
    long sent[2] = {0, 0};
    for (const bool intro : {true, false}) {
        SCOPED_TRACE(intro ? "intro shown" : "--no-intro");
        std::vector<std::string> args = {
            kCaller,      "--program", QUAGMZ_QUAGMZ_BIN, "--log", (dir.path() / "log").string(),
            "--deadline", "60"};
        args.insert(args.end(), menu.begin(), menu.end());
        args.insert(args.end(),
                    {"--", "--no-config", "--issue", QUAGMZ_ISSUE_FILES_DIR, "--telnet"});
        if (!intro) args.push_back("--no-intro");
        const e2e::RunResult r = run_program(kPython, args);
        EXPECT_EQ(r.status, 0) << r.out << r.err << dir.read("log");
        sent[intro ? 0 : 1] = bytes_out(dir.read("log"));
    }
    // The intro's picture is sent as symbols: many times the bytes of the
    // prompt and the menu alone.
    EXPECT_GT(sent[0], 3 * sent[1]) << sent[0] << " with the intro, " << sent[1] << " without";
}

}  // namespace
