// PNG files of the screen: 8-bit RGB, written fast (screenshots, not archives),
// and read back as RGB for comparing screenshots.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, top row first
};

// Writes image as an RGB PNG. The file appears whole or not at all: it is
// written beside path and renamed over it. On failure sets error to one line
// naming the file.
bool write_png(const std::string& path, const RgbImage& image, std::string& error);

// Reads an 8-bit RGB, RGBA, grey or palette PNG as RGB; alpha is composited
// onto black. On failure sets error to one line naming the file.
bool read_png(const std::string& path, RgbImage& image, std::string& error);

}  // namespace host
