// The videos the options take: the formats by the file's extension, and the
// output sizes. The recorder (host/record) writes them.
#pragma once
#include <optional>
#include <string>

namespace host::video {

enum class Format { Mkv, Mp4, WebM, Gif };

// The format a file name's extension asks for (.mkv .mp4 .webm .gif, in any case).
std::optional<Format> format_of(const std::string& path);
const char* extension(Format format);

// The sizes whose pictures keep the monitor's 4:3 shape with 320x200 in whole
// pixels and 720x400 in whole rows: 1600x1200 (5 x 6 and x 3) and its whole
// multiples, up to four times (6400x4800).
inline constexpr int kBaseWidth = 1600, kBaseHeight = 1200, kMaxSizeFactor = 4;
bool size_allowed(int width, int height);
// A GIF is always this size (its pictures nearest-neighbour, its palette the PC's).
inline constexpr int kGifWidth = 640, kGifHeight = 480;

}  // namespace host::video
