// A resource folder's text files in: settings, font, scroll text, song and
// exit line, split at lines of "%%" in that order (the pictures, a PNG and a
// grid, are valid ones). The builder must refuse bad files with one line and
// build only whole images; a setting may name any of the files for any use
// (a text file named as the picture goes to the grid's parser).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "media/png.h"
#include "tools/build/intro_image/resources.h"
#include "util/printable.h"

namespace {
// A valid 320x200 palette picture, made once.
std::string picture_bytes() {
    const std::string path = "/tmp/resources_fuzz_picture.png";
    std::vector<uint8_t> pixels(320 * 200);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 251);
    std::vector<std::array<uint8_t, 3>> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
    std::string error;
    if (!media::write_indexed_png(path, 320, 200, pixels, palette, error)) std::abort();
    std::string bytes;
    if (!util::read_input_file(path, intro_tools::kPictureFile, bytes, error)) std::abort();
    return bytes;
}
// A valid picture grid, the default picture file: two entries in stripes.
std::string picture_grid() {
    std::string text = "entry 0 0 0 0 a\nentry 245 63 63 48 b\nrows\n";
    for (int y = 0; y < 200; ++y) text += std::string(320, y % 2 ? 'b' : 'a') + "\n";
    return text;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string picture = picture_bytes();
    const std::string input(reinterpret_cast<const char*>(data), size);
    static const char* const kNames[] = {"settings.txt", "font.txt", "scroll.txt", "song.txt",
                                         "exit.txt"};
    std::map<std::string, std::string> files;
    size_t at = 0;
    for (const char* name : kNames) {
        const size_t end = std::min(input.find("\n%%\n", at), input.size());
        files[name] = input.substr(at, end - at);
        at = std::min(end + 4, input.size());
    }
    files["picture.png"] = picture;
    static const std::string grid = picture_grid();
    files["picture.pix"] = grid;
    auto read = [&](const std::string& path, const util::InputKind& kind, std::string& bytes,
                    std::string& error) {
        // By the name alone: a setting may reach into another folder.
        const auto it = files.find(std::filesystem::path(path).filename().string());
        if (it == files.end()) {
            error = path + ": cannot open: No such file or directory";
            return false;
        }
        if (it->second.size() > kind.max_bytes) {
            error = path + ": too long";
            return false;
        }
        bytes = it->second;
        return true;
    };
    intro_tools::BuiltImage built;
    std::string error;
    if (intro_tools::build_image("/r", built, error, read)) {
        if (built.image.size() != intro::kImageBytes || !error.empty()) std::abort();
    } else {
        if (error.empty() || util::printable(error).find('\n') != std::string::npos) std::abort();
    }
    return 0;
}
