#include "util/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {
namespace fs = std::filesystem;

TEST(AtomicFile, APipeOrDeviceIsWrittenAndStaysWhatItWas) {
    // A dump sent to a FIFO (or /dev/null) goes through it; renaming a
    // temporary file over it would replace the node with a plain file.
    const fs::path dir = fs::temp_directory_path() / ("atomic-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is open first (without blocking), so the write never waits.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const uint8_t bytes[] = {'d', 'u', 'm', 'p'};
    std::string error;
    EXPECT_TRUE(util::write_file_atomically(fifo, bytes, error)) << error;
    char buf[16] = {};
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    const std::string received(buf, n > 0 ? size_t(n) : 0);
    EXPECT_EQ(received, "dump");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_FALSE(fs::exists(dir / "pipe.tmp"));
    fs::remove_all(dir);
}

}  // namespace
