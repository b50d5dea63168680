// The intro's resource folder turned into its resource image: the settings,
// the picture, the fonts, the scroll text, the song and the exit line, read
// from their editable sources and laid out byte for byte.
//
// A resource folder holds settings.txt, which names the other files (each
// has a default name in the same folder).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "intro/image.h"
#include "intro/transitions.h"
#include "util/input_file.h"

namespace intro_tools {

struct BuiltImage {
    std::vector<uint8_t> image;                               // intro::kImageBytes
    std::array<uint8_t, intro::kExitLineLength> exit_line{};  // plain
    uint8_t exit_key = 0;
    std::vector<std::string> inputs;       // every file read, for the build's dependencies
    std::string scroll_path, scroll_text;  // the scroll text's file and its bytes
};

// Each parser takes a file's text and its name (for the messages) and sets
// error to one line, "name:line: what is wrong", when it refuses.
bool parse_font(const std::string& text, const std::string& name,
                uint8_t (&font)[intro::kFontBytes], std::string& error);
bool parse_song(const std::string& text, const std::string& name, intro::SongBlock& song,
                std::string& error);
// The picture as a grid of characters (picture.pix): "entry N R G B [C]"
// lines give palette entry N its 6-bit DAC colour and, for an entry pixels
// use, the character that draws it; after a line "rows", 200 rows of 320
// characters. Entries not listed are black.
bool parse_picture_grid(const std::string& text, const std::string& name,
                        intro::PictureBlock& picture, std::string& error);
// The scroll text as stored: the file without its CR and LF bytes.
bool parse_scroll_text(const std::string& text, const std::string& name,
                       uint8_t (&area)[intro::kScrollTextBytes], std::string& error);

// Every problem the intro would meet reading the scroll text (its file's
// bytes): an unknown or malformed command, a broken end mark, a value out of
// its command's range, each one line "name:line:column: what". What
// parse_scroll_text refuses (a NUL byte, too long a text) is left to it.
std::vector<std::string> check_scroll_text(const std::string& text, const std::string& name);

// How the builder reads each file: from disk through util::read_input_file by
// default; a test or fuzz target hands in files from memory. Sets error to
// one line naming the file when it cannot.
using ReadResource = std::function<bool(const std::string& path, const util::InputKind& kind,
                                        std::string& bytes, std::string& error)>;
bool read_resource_file(const std::string& path, const util::InputKind& kind, std::string& bytes,
                        std::string& error);

// The most each kind of file in a resource folder may hold: many times what
// fits in the image, so only a wrong file (or none at all) meets the limit.
inline constexpr util::InputKind kSettingsFile{"a settings file", 64u << 10};
inline constexpr util::InputKind kFontFile{"a font file", 1u << 20};
inline constexpr util::InputKind kScrollFile{"a scroll text", 1u << 20};
inline constexpr util::InputKind kSongFile{"a song", 1u << 20};
inline constexpr util::InputKind kExitFile{"an exit line file", 64u << 10};
inline constexpr util::InputKind kPictureFile{"a picture", 1u << 20};

// Reads the whole folder.
bool build_image(const std::string& folder, BuiltImage& out, std::string& error,
                 const ReadResource& read = read_resource_file);

// The C++ source that carries a built image into a program.
std::string image_source(const BuiltImage& built, const std::string& folder);

}  // namespace intro_tools
