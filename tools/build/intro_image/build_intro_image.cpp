// Build-time generator: an intro resource folder -> the C++ source of its
// resource image, and a list of the files it read for the build to watch.
//
//   build_intro_image FOLDER OUT.cpp [DEPFILE]
#include <cstdio>
#include <exception>
#include <string>

#include "tools/build/intro_image/resources.h"
#include "util/atomic_file.h"
#include "util/printable.h"

namespace {
bool write_text(const char* path, const std::string& text, std::string& error) {
    return util::write_file_atomically(
        path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, error);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: build_intro_image FOLDER OUT.cpp [DEPFILE]\n");
        return 2;
    }
    intro_tools::BuiltImage built;
    std::string error;
    bool built_ok = false;
    try {
        built_ok = intro_tools::build_image(argv[1], built, error);
    } catch (const std::exception& e) {
        error = e.what();  // memory running out: one line, never an abort
    }
    if (!built_ok) {
        std::fprintf(stderr, "build_intro_image: %s\n", util::printable(error).c_str());
        return 1;
    }
    if (!write_text(argv[2], intro_tools::image_source(built, argv[1]), error)) {
        std::fprintf(stderr, "build_intro_image: %s\n", util::printable(error).c_str());
        return 1;
    }
    if (argc == 4) {
        std::string deps = std::string(argv[2]) + ":";
        for (const std::string& input : built.inputs) deps += " " + input;
        deps += "\n";
        if (!write_text(argv[3], deps, error)) {
            std::fprintf(stderr, "build_intro_image: %s\n", util::printable(error).c_str());
            return 1;
        }
    }
    return 0;
}
