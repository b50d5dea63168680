/*
 * Turns a path's extension into a video format and back, and checks output sizes against whole
 * multiples of the base.
 */
#include "host/core/video_formats.h"

#include <algorithm>
#include <cctype>

namespace host::video {

std::optional<Format> format_of(const std::string& path) {
    // Stopping at a slash too keeps a folder's dot out: "a.b/clip" finds the slash, so no format.
    const size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return std::nullopt;
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A new format must join this list as well as extension's switch, or its files go
    // unrecognised.
    for (const Format f : {Format::Mkv, Format::Mp4, Format::WebM, Format::Gif})
        if (ext == extension(f)) return f;
    return std::nullopt;
}

const char* extension(Format format) {
    switch (format) {
        case Format::Mkv:
            return ".mkv";
        case Format::Mp4:
            return ".mp4";
        case Format::WebM:
            return ".webm";
        case Format::Gif:
            return ".gif";
    }
    return "";
}

bool size_allowed(int width, int height) {
    // One factor must fit both sides: 3200x2400 passes at k = 2, 3200x1200 fails.
    for (int k = 1; k <= kMaxSizeFactor; ++k)
        if (width == kBaseWidth * k && height == kBaseHeight * k) return true;
    return false;
}

}  // namespace host::video
