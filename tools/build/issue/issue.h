// An issue's folder, everything an issue is made of:
//
//   articles/         the articles, named as the menus name them
//   menus.txt         the menus (tools/build/issue/menus.h)
//   menu_screen.bin   the menu screen and the viewer's frame, 80x25 pages of
//   viewer_frame.bin  cells (.BIN) or ANSI art (.ANS)
//   intro/            the intro's resource folder
//   QUAGMZ.BAT        the start-up batch file
//
// read_issue checks it all, as the build does before it generates anything,
// and gives one line per problem, each naming its file (and line).
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/build/crunch/encoder.h"
#include "tools/build/issue/menus.h"
#include "util/input_file.h"

namespace issue_tools {

inline constexpr char kMenusFile[] = "menus.txt";
// The most a menus file may hold: a few kilobytes make a whole issue.
inline constexpr util::InputKind kMenusText{"a menus file", 1u << 20};
inline constexpr char kArticlesFolder[] = "articles";
inline constexpr char kIntroFolder[] = "intro";
inline constexpr char kBatchFile[] = "QUAGMZ.BAT";

// The two stored screens: the file's name without its extension, the
// reader's symbol, and the length the reader reserves for the crunched stream.
struct ScreenKind {
    const char* file;
    const char* symbol;
    uint16_t reserved;
};
inline constexpr ScreenKind kMenuScreen{"menu_screen", "MenuScreenImage", 1241};
inline constexpr ScreenKind kViewerFrame{"viewer_frame", "ViewerFrameImage", 273};

struct Screen {
    std::filesystem::path path;
    crunch::Page page{};
    std::vector<uint8_t> stream;  // crunched, at most the reserved length
};

struct Issue {
    Menus menus;
    Screen menu_screen, viewer_frame;
    std::vector<std::string> inputs;  // every file read, for the build's dependencies
};

// Reads and checks the folder; an empty list means the issue can be built.
std::vector<std::string> read_issue(const std::filesystem::path& dir, Issue& out);

// The menu screen's or frame's page from a .BIN (exactly 4000 bytes) or an
// .ANS (rendered by the reader's renderer onto a cleared page, to its first
// byte 26; it must not scroll). Sets error to "FILE: problem".
bool load_screen(const std::filesystem::path& path, crunch::Page& page, std::string& error);

// The C++ sources the programs build in: the menu tree, and each screen.
std::string menu_tree_source(const Issue& issue, const std::string& from);
std::string screen_source(const Screen& screen, const ScreenKind& kind);

}  // namespace issue_tools
