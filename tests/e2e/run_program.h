// Starting the project's real binaries from end-to-end tests.
#pragma once
#include <filesystem>
#include <string>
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

}  // namespace e2e
