// Feeds every file of the folders (or the files) named on the command line to
// a fuzz target's LLVMFuzzerTestOneInput, in name order, without libFuzzer:
// the normal build's tests replay each target's seeds this way. A target
// that finds a fault aborts; a folder with no seeds is an error of its own.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> seeds;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (fs::is_directory(argv[i], ec)) {
            for (const auto& e : fs::directory_iterator(argv[i], ec))
                if (e.is_regular_file()) seeds.push_back(e.path());
        } else if (fs::is_regular_file(argv[i], ec)) {
            seeds.push_back(argv[i]);
        } else {
            std::fprintf(stderr, "replay_seeds: %s: no such file or folder\n", argv[i]);
            return 1;
        }
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "replay_seeds: no seeds to replay\n");
        return 1;
    }
    std::sort(seeds.begin(), seeds.end());
    for (const fs::path& seed : seeds) {
        std::ifstream in(seed, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        std::printf("%s (%zu bytes)\n", seed.filename().c_str(), bytes.size());
        std::fflush(stdout);  // the seed that aborts is the last one named
        // An empty seed has no byte to point at; libFuzzer passes a valid pointer too.
        static const uint8_t none = 0;
        LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
    }
    std::printf("%zu seeds replayed\n", seeds.size());
    return 0;
}
