// Starting the project's real binaries from end-to-end tests.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs program with args in directory cwd (empty: the current one), standard
// input from /dev/null, and waits for it.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd = {});

// How many lines a program's output holds (its messages are a line each).
size_t lines_of(const std::string& s);
// The lines of a text, without their ends.
std::vector<std::string> split_lines(const std::string& s);

// Starts argv in folder cwd (empty: the current one) with extra environment
// variables ("NAME=value"), its standard output and error to log; its pid.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::filesystem::path& cwd, const std::filesystem::path& log);
// Exit status of pid (128 + signal) when it ends within timeout, else -1; -2
// when it was waited for already.
int wait_exit(pid_t pid, std::chrono::milliseconds timeout);

// How long the tests wait for what a loaded machine may be slow to show: a
// terminal pane's screen (tmux), and a window's picture, title or program.
// Only what never happens fails.
inline constexpr std::chrono::seconds kPaneDeadline{10};
inline constexpr std::chrono::seconds kWindowDeadline{60};

// Polls until the condition holds or the deadline has passed; whether it held.
template <typename Condition>
bool eventually(Condition holds, std::chrono::milliseconds deadline,
                std::chrono::milliseconds every = std::chrono::milliseconds(50)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

// The full path of an executable found on PATH, or empty.
std::string find_in_path(const std::string& name);

// A fresh temporary folder, removed when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes a file below the folder and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

// The options that ask a run for every kind of output, into folder (frames/
// holds the recording), and the names of what they write.
std::vector<std::string> every_output(const std::filesystem::path& folder,
                                      const std::vector<uint32_t>& screenshot_ms);
std::vector<std::string> output_names(const std::vector<uint32_t>& screenshot_ms);

// Empty when the files of the same names (a folder: its files) in a and b
// hold the same bytes, else what differs first.
std::string first_difference(const std::filesystem::path& a, const std::filesystem::path& b,
                             const std::vector<std::string>& names);

}  // namespace e2e
