/*
 * Turns a folder of hand-edited text files, plus a picture that may be a PNG, into one binary
 * resource image, then prints that image as C++ source. build_image zeroes the image, fills in
 * fixed tables and defaults, applies settings.txt over them, and has each further file parsed
 * straight into its place in the image. Each parser returns false and leaves one message in error,
 * with the file and, where it applies, the line. Settings are erased from their map as they are
 * used, so whatever is left at the end is unknown. check_scroll_text is a separate pass that lists
 * doubtful markup in the scroll text without refusing it.
 */
#include "tools/build/intro_image/resources.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "intro/driver.h"
#include "intro/markup.h"
#include "intro/tables.h"
#include "media/png.h"

namespace intro_tools {
namespace {

using intro::DataBlock;
using intro::ResourceImage;

// Line numbers here count from 1, so callers with a zero-based index pass n + 1.
std::string where(const std::string& name, int line) {
    return name + ":" + std::to_string(line) + ": ";
}

// Strips spaces, tabs and carriage returns only. A line holding just a form feed therefore comes
// back non-empty, though words_of finds no word in it.
std::string trim(std::string_view s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return std::string(s.substr(a, b - a + 1));
}

// A newline at the very end of the text adds no empty last line, which parse_exit_line relies on
// when it asks for exactly one line. A CR before the newline is dropped, so files with either line
// ending parse alike.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> words_of(const std::string& s) {
    std::vector<std::string> words;
    std::istringstream in(s);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// A whole number, decimal or 0x hexadecimal, possibly negative.
std::optional<long> number(const std::string& w) {
    // The sign comes off first, so "-0x10" is read as hexadecimal 10 and negated to -16. A bare
    // "0x" fails the length test, is read as decimal and stops at the "x", which refuses it.
    std::string_view s = w;
    bool negative = false;
    if (!s.empty() && s[0] == '-') negative = true, s.remove_prefix(1);
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16, s.remove_prefix(2);
    long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // The whole word must be used up, so "12a" gives no number rather than 12. A value too large
    // for a long also comes back as none, through ec.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return negative ? -v : v;
}

// The settings: every value as numbers, or as a file name, by key.
struct Setting {
    // The value split at white space, for settings that hold numbers.
    std::vector<std::string> words;
    // The trimmed value as one piece, for settings that name a file, so a file name may contain
    // spaces.
    std::string text;
    int line = 0;
};

// Reads "key = value" lines into the map without judging the keys; unknown ones come to light in
// build_image after the known ones are taken out. The split is at the first "=", so a value may
// itself contain one. A "#" starts a comment only at the start of a line.
bool parse_settings(const std::string& text, const std::string& name,
                    std::map<std::string, Setting>& out, std::string& error) {
    int n = 0;
    for (const std::string& raw : lines_of(text)) {
        ++n;
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error = where(name, n) + "expected \"key = value\"";
            return false;
        }
        const std::string key = trim(std::string_view(line).substr(0, eq));
        const std::string value = trim(std::string_view(line).substr(eq + 1));
        if (key.empty() || value.empty()) {
            error = where(name, n) + "expected \"key = value\"";
            return false;
        }
        // A repeated key is refused instead of letting the later line win, so each entry in the
        // map has one line number to report.
        if (out.count(key) != 0) {
            error = where(name, n) + "\"" + key + "\" is set twice";
            return false;
        }
        out[key] = Setting{words_of(value), value, n};
    }
    return true;
}

// Takes count whole numbers in [low, high] from a setting.
bool numbers_of(const Setting& s, const std::string& name, const std::string& key, size_t count,
                long low, long high, std::vector<long>& values, std::string& error) {
    // values is a scratch vector the caller uses again and again; clearing it first keeps numbers
    // of an earlier setting out of this one.
    values.clear();
    if (s.words.size() != count) {
        error = where(name, s.line) + key + " takes " + std::to_string(count) +
                (count == 1 ? " number" : " numbers");
        return false;
    }
    for (const std::string& w : s.words) {
        const auto v = number(w);
        if (!v || *v < low || *v > high) {
            error = where(name, s.line) + key + ": \"" + w + "\" is not a number from " +
                    std::to_string(low) + " to " + std::to_string(high);
            return false;
        }
        values.push_back(*v);
    }
    return true;
}

// Apply the settings to the data block; everything not set keeps the
// issue's own value.
bool apply_settings(std::map<std::string, Setting>& settings, const std::string& name, DataBlock& d,
                    uint8_t& exit_key, std::string& error) {
    // Holds the numbers of the latest setting taken. Each take that finds its key overwrites it,
    // so the values must be used before the next call.
    std::vector<long> v;
    std::map<std::string, int> line_of;  // of the settings taken, for the messages
    // Looks up one setting, checks it into v and removes it from the map. The result is 1 when
    // taken, 0 when the folder does not set it, and -1 on an error already described in error. The
    // line is saved in line_of first, because the checks that follow still need it once the entry
    // is erased.
    auto take = [&](const std::string& key, size_t count, long low, long high) -> int {
        const auto it = settings.find(key);
        if (it == settings.end()) return 0;
        line_of[key] = it->second.line;
        const bool ok = numbers_of(it->second, name, key, count, low, high, v, error);
        settings.erase(it);
        return ok ? 1 : -1;
    };
    int got = 0;
    if ((got = take("config", 4, -128, 255)) < 0) return false;
    if (got > 0) {
        // The in-transition stops one short of the out-transition: with N transitions the first
        // may be 0 to N-2 and the second 0 to N-1. take's wide range only lets the numbers through
        // to these separate limits, whose messages say which of the three is wrong.
        const long limits[3] = {intro::kPreEffectCount - 1, intro::kTransitionCount - 2,
                                intro::kTransitionCount - 1};
        const char* what[3] = {"pre-effect", "in-transition", "out-transition"};
        for (int i = 0; i < 3; ++i) {
            if (v[i] < 0 || v[i] > limits[i]) {
                error = where(name, line_of["config"]) + "config: the " + std::string(what[i]) +
                        " must be 0 to " + std::to_string(limits[i]) + ", not " +
                        std::to_string(v[i]);
                return false;
            }
        }
        d.Config = intro::ConfigBlock{static_cast<int8_t>(v[0]), static_cast<int8_t>(v[1]),
                                      static_cast<int8_t>(v[2]), static_cast<uint8_t>(v[3])};
    }
    for (int slot = 0; slot < intro::kCycleSlotCount; ++slot) {
        const std::string key = "cycle." + std::to_string(slot);
        const auto it = settings.find(key);
        // Read before take, which erases the entry that the iterator points to.
        const int line = it != settings.end() ? it->second.line : 0;
        if ((got = take(key, 4, 0, 255)) < 0) return false;
        if (got == 0) continue;
        // A slot that is switched off may hold any pair, as the defaults do with 21 and 21. Any
        // other mode needs a range of at least two entries, so 92 to 95 passes and 95 to 95 is
        // refused.
        if (v[3] != intro::CycleModeOff && v[0] >= v[1]) {
            error = where(name, line) + key + ": the first entry must be below the last";
            return false;
        }
        // take allows 255 for all four numbers of a slot, so the tighter limit on the period is
        // checked here on its own.
        if (v[2] > 127) {
            error = where(name, line) + key + ": the period must be 0 to 127";
            return false;
        }
        d.Slots.First[slot] = static_cast<uint8_t>(v[0]);
        d.Slots.Last[slot] = static_cast<uint8_t>(v[1]);
        d.Slots.Period[slot] = static_cast<uint8_t>(v[2]);
        d.Slots.Mode[slot] = static_cast<uint8_t>(v[3]);
    }
    // One row for each setting that is a single number with a plain range. The lambdas capture
    // nothing, so they convert to the function pointer in set.
    struct Scalar {
        const char* key;
        long low, high;
        void (*set)(DataBlock&, long);
    };
    static const Scalar scalars[] = {
        {"band.row", 0, 165, [](DataBlock& b, long x) { b.BandRow = static_cast<uint16_t>(x); }},
        {"band.top", 0, 165, [](DataBlock& b, long x) { b.BandTop = static_cast<uint16_t>(x); }},
        {"band.bottom", 1, 166,
         [](DataBlock& b, long x) { b.BandBottom = static_cast<uint16_t>(x); }},
        {"band.left", 0, 320, [](DataBlock& b, long x) { b.BandLeft = static_cast<uint16_t>(x); }},
        {"band.right", 0, 320,
         [](DataBlock& b, long x) { b.BandRight = static_cast<uint16_t>(x); }},
        {"band.mode", 0, 255, [](DataBlock& b, long x) { b.BounceMode = static_cast<uint8_t>(x); }},
        {"band.font", 0, 7, [](DataBlock& b, long x) { b.FontNumber = static_cast<uint8_t>(x); }},
        {"band.double", 0, 1,
         [](DataBlock& b, long x) { b.DoubleHeight = static_cast<uint8_t>(x); }},
        {"band.colour", 0, 255,
         [](DataBlock& b, long x) {
             // One number colours the whole map: band.colour replaces each of its entries, as the
             // default of 245 does.
             std::fill(std::begin(b.GlyphColourMap), std::end(b.GlyphColourMap), uint8_t(x));
         }},
    };
    for (const Scalar& s : scalars) {
        if ((got = take(s.key, 1, s.low, s.high)) < 0) return false;
        if (got > 0) s.set(d, v[0]);
    }
    // The range 2 to 8 cannot rule out 3, 5, 6 or 7, so the allowed steps are tested again below.
    if ((got = take("band.step", 1, 2, 8)) < 0) return false;
    if (got > 0) {
        if (v[0] != 2 && v[0] != 4 && v[0] != 8) {
            error = where(name, line_of["band.step"]) + "band.step must be 2, 4 or 8";
            return false;
        }
        d.StepPixels = static_cast<uint16_t>(v[0]);
    }
    if ((got = take("band.protect", 8, 0, 65535)) < 0) return false;
    if (got > 0)
        for (int i = 0; i < 8; ++i) d.ProtectedColours[i] = static_cast<uint16_t>(v[i]);
    // Compared only after both edges have been applied, so that setting just one is checked
    // against the default of the other. For example, band.top = 20 alone fails against the default
    // bottom of 14.
    if (d.BandTop >= d.BandBottom) {
        error = where(name, std::max(line_of["band.top"], line_of["band.bottom"])) +
                "band.top must be below band.bottom";
        return false;
    }
    // Equal columns pass here, whereas the rows above must differ.
    if (d.BandLeft > d.BandRight) {
        error = where(name, std::max(line_of["band.left"], line_of["band.right"])) +
                "band.left must not be right of band.right";
        return false;
    }
    if ((got = take("exit.key", 1, 0, 255)) < 0) return false;
    if (got > 0) exit_key = static_cast<uint8_t>(v[0]);
    return true;
}

// The issue's own values, which a folder's settings change.
void set_defaults(DataBlock& d, uint8_t& exit_key) {
    d.Config = intro::ConfigBlock{1, 8, 10, 1};
    const uint8_t first[3] = {92, 96, 208}, last[3] = {95, 100, 212};
    // The first three slots cycle upwards over 92-95, 96-100 and 208-212; the others are off and
    // hold 21 as filler.
    for (int k = 0; k < intro::kCycleSlotCount; ++k) {
        const bool on = k < 3;
        d.Slots.First[k] = on ? first[k] : 21;
        d.Slots.Last[k] = on ? last[k] : 21;
        d.Slots.Period[k] = on ? 0 : 21;
        d.Slots.Mode[k] = on ? intro::CycleModeUp : intro::CycleModeOff;
    }
    d.Music.NoteIndex = 0xFFFF;
    d.BandRow = 0;
    d.BandTop = 0;
    d.BandBottom = 14;
    d.BounceMode = 0;
    d.BandLeft = 8;
    d.BandRight = 309;
    std::fill(std::begin(d.GlyphColourMap), std::end(d.GlyphColourMap), uint8_t{245});
    d.StepPixels = 4;
    d.StepCount = 8;
    d.FontNumber = 3;
    d.DoubleHeight = 0;
    for (int i = 0; i < 8; ++i) d.ProtectedColours[i] = 277;  // matches no palette index
    d.TextIndex = 0xFFFF;
    exit_key = 0x5A;
}

}  // namespace

// Reads the picture in two parts: "entry" lines that give palette colours and the characters that
// stand for them, then, after a line "rows", 200 lines of 320 such characters. Comments and blank
// lines are allowed only in the first part. The picture block is cleared first and filled as the
// lines are read, so after a failure it holds part of the picture.
bool parse_picture_grid(const std::string& text, const std::string& name,
                        intro::PictureBlock& picture, std::string& error) {
    // Entries that the file does not list keep the colour 0 0 0.
    std::memset(picture.Palette, 0, sizeof picture.Palette);
    std::memset(picture.Pixels, 0, sizeof picture.Pixels);
    // Tells a repeated entry from one listed as black, which the zeroed palette alone could not
    // do.
    std::array<bool, 256> listed{};
    std::array<int, 128> entry_of;  // a pixel character's palette entry, -1: none
    entry_of.fill(-1);
    const std::vector<std::string> lines = lines_of(text);
    size_t n = 0;
    bool rows = false;
    for (; n < lines.size() && !rows; ++n) {
        const std::string line = trim(lines[n]);
        if (line.empty() || line[0] == '#') continue;
        const std::string at = where(name, int(n + 1));
        const std::vector<std::string> w = words_of(line);
        if (w.empty()) continue;  // only white space, a form feed say
        if (w[0] == "rows" && w.size() == 1) {
            rows = true;
            // Leaves n on the "rows" line itself, since break skips the loop's own increment.
            break;
        }
        if (w[0] != "entry") {
            error = at + "expected \"entry N R G B [CHARACTER]\" or \"rows\"";
            return false;
        }
        if (w.size() != 5 && w.size() != 6) {
            error = at + "an entry is \"entry N R G B\" and, if pixels use it, one character";
            return false;
        }
        const auto index = number(w[1]);
        if (!index || *index < 0 || *index > 255) {
            error = at + "the entry \"" + w[1] + "\" is not 0 to 255";
            return false;
        }
        if (listed[size_t(*index)]) {
            error = at + "entry " + w[1] + " is listed twice";
            return false;
        }
        listed[size_t(*index)] = true;
        for (int c = 0; c < 3; ++c) {
            const auto v = number(w[size_t(2 + c)]);
            if (!v || *v < 0 || *v > 63) {
                error = at + "entry " + w[1] + ": \"" + w[size_t(2 + c)] +
                        "\" is not a DAC value 0 to 63";
                return false;
            }
            // Three bytes for each entry, in the file's order R G B: entry 10 fills bytes 30, 31
            // and 32.
            picture.Palette[size_t(*index) * 3 + size_t(c)] = static_cast<uint8_t>(*v);
        }
        if (w.size() == 6) {
            // The character is optional, so a colour can be defined that no pixel uses. The bounds
            // 33 to 126 also keep key inside entry_of. A "#" is allowed here and in the rows,
            // because neither place treats it as a comment.
            const unsigned char key = static_cast<unsigned char>(w[5][0]);
            if (w[5].size() != 1 || key < 33 || key > 126) {
                error = at + "entry " + w[1] + ": its pixels' character \"" + w[5] +
                        "\" must be one printable character, not a space";
                return false;
            }
            // One character may stand for one entry only, or the rows would be ambiguous.
            if (entry_of[key] >= 0) {
                error = at + "entry " + w[1] + ": the character " + w[5] + " already draws entry " +
                        std::to_string(entry_of[key]);
                return false;
            }
            entry_of[key] = int(*index);
        }
    }
    if (!rows) {
        error = name + ": no \"rows\" line before the picture's 200 rows";
        return false;
    }
    ++n;  // the rows follow the "rows" line
    for (int y = 0; y < intro::kPictureHeight; ++y, ++n) {
        const std::string at = where(name, int(n + 1));
        if (n >= lines.size()) {
            error = at + "the picture has " + std::to_string(y) + " rows, not 200";
            return false;
        }
        // Taken untrimmed: a row must be exactly 320 characters, and stray spaces at either end
        // are reported, not ignored. Only a CR has been removed, by lines_of.
        const std::string& row = lines[n];
        if (row.size() != intro::kPictureWidth) {
            error = at + "row " + std::to_string(y) + " has " + std::to_string(row.size()) +
                    " characters, not 320";
            return false;
        }
        for (int x = 0; x < intro::kPictureWidth; ++x) {
            const unsigned char c = static_cast<unsigned char>(row[size_t(x)]);
            // The test against 128 comes before the lookup because entry_of has just 128 places; a
            // byte of a UTF-8 letter would index beyond it.
            const int entry = c < 128 ? entry_of[c] : -1;
            if (entry < 0) {
                error = name + ":" + std::to_string(n + 1) + ":" + std::to_string(x + 1) +
                        ": no entry is drawn with the character " +
                        (c >= 33 && c <= 126 ? std::string(1, char(c))
                                             : "of byte " + std::to_string(c));
                return false;
            }
            picture.Pixels[y][x] = static_cast<uint8_t>(entry);
        }
    }
    // Blank lines after the last row are tolerated; anything else means that there are too many
    // rows.
    for (; n < lines.size(); ++n)
        if (!trim(lines[n]).empty()) {
            error = where(name, int(n + 1)) + "more than the picture's 200 rows";
            return false;
        }
    return true;
}

namespace {

bool parse_picture(const std::string& bytes, const std::string& path, intro::PictureBlock& picture,
                   std::string& error) {
    // A paint program's PNG, or else the hand-editable grid of characters.
    if (bytes.rfind("\x89PNG", 0) != 0) return parse_picture_grid(bytes, path, picture, error);
    media::IndexedImage png;
    // The third argument, 320 x 200 = 64000, is the size limit given to the decoder. A larger
    // picture can thus fail here with its width already set, which the next checks use to tell it
    // from a file that cannot be read.
    const bool read = media::decode_indexed_png(
        {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, path,
        size_t{intro::kPictureWidth} * intro::kPictureHeight, png, error);
    // A picture too large to read is named by its size, as one that is read.
    if (!read && png.width == 0) return false;
    // Tested before read, so that a picture of the wrong size gets the message about its size. The
    // memcpy below also depends on it, since it copies a full 320x200 block.
    if (png.width != intro::kPictureWidth || png.height != intro::kPictureHeight) {
        error = path + ": the picture must be 320x200, not " + std::to_string(png.width) + "x" +
                std::to_string(png.height);
        return false;
    }
    // The size is right but decoding failed; error still holds the decoder's own message.
    if (!read) return false;
    std::memset(picture.Palette, 0, sizeof picture.Palette);
    // PNG colours have 8 bits and the DAC takes 6, so the two low bits are dropped: 255 becomes 63
    // and 130 becomes 32. Entries beyond a short palette stay black.
    for (size_t i = 0; i < png.palette.size() && i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            picture.Palette[i * 3 + c] = static_cast<uint8_t>(png.palette[i][c] >> 2);
    std::memcpy(picture.Pixels, png.pixels.data(), sizeof picture.Pixels);
    return true;
}

// The line is not trimmed, so spaces count towards the 64 characters and a shorter message must be
// padded with them in the file.
bool parse_exit_line(const std::string& text, const std::string& name,
                     std::array<uint8_t, 64>& line, std::string& error) {
    const std::vector<std::string> lines = lines_of(text);
    // One newline at the end of the file is fine, but a further blank line counts as a second line
    // and is refused.
    if (lines.size() != 1 || lines[0].size() != line.size()) {
        error = name + ": the exit line must be one line of exactly 64 characters";
        return false;
    }
    for (size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<uint8_t>(lines[0][i]);
        if (c < 32 || c > 126) {
            error = name + ": the exit line must be printable ASCII (column " +
                    std::to_string(i + 1) + ")";
            return false;
        }
        line[i] = c;
    }
    return true;
}

}  // namespace

// Reads blocks of a "glyph N" line followed directly by 16 rows of 8 cells. Glyphs that are not
// drawn stay blank, and the blocks may come in any order, since N alone decides where the rows go.
bool parse_font(const std::string& text, const std::string& name,
                uint8_t (&font)[intro::kFontBytes], std::string& error) {
    std::memset(font, 0, sizeof font);
    bool seen[256] = {};
    const std::vector<std::string> lines = lines_of(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string line = trim(lines[n]);
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> w = words_of(line);
        // Both the shape of the line and the number are folded into one optional, so a wrong word,
        // a wrong count of words and a bad number share the message below.
        const auto code = w.size() == 2 && w[0] == "glyph" ? number(w[1]) : std::nullopt;
        if (!code || *code < 0 || *code > 255) {
            error = where(name, int(n + 1)) + "expected \"glyph N\" with N from 0 to 255";
            return false;
        }
        if (seen[*code]) {
            error = where(name, int(n + 1)) + "glyph " + std::to_string(*code) + " is drawn twice";
            return false;
        }
        seen[*code] = true;
        for (int row = 0; row < 16; ++row) {
            // The 16 rows are fetched by position, past the comment test above, so a row starting
            // with "#" is read as pixels. For the same reason no comment or blank line may stand
            // inside a glyph. Past the end of the file the row is empty and fails the length test.
            const size_t at = n + 1 + size_t(row);
            const std::string r = at < lines.size() ? trim(lines[at]) : std::string();
            if (r.size() != 8 || r.find_first_not_of("#.") != std::string::npos) {
                error = where(name, int(at + 1)) + "glyph " + std::to_string(*code) +
                        ": expected 16 rows of 8 '#' or '.'";
                return false;
            }
            // The leftmost cell is the highest bit: ".##....." gives 0x40 + 0x20 = 0x60.
            uint8_t bits = 0;
            for (int x = 0; x < 8; ++x)
                if (r[x] == '#') bits |= static_cast<uint8_t>(0x80 >> x);
            // Sixteen bytes for each glyph, top row first: row 2 of glyph 65 is byte 65 * 16 + 2 =
            // 1042.
            font[*code * 16 + row] = bits;
        }
        // Skips the rows just read; the loop's own increment then steps past the "glyph" line.
        n += 16;
    }
    return true;
}

// Reads settings and notes in file order. A line with "=" sets the title or the articulation, and
// any other line is a run of notes written PITCH:LENGTH with an optional ~ARTICULATION, such as
// F#4:1.5~3. The block is cleared first, and the note count goes in last, once the whole file has
// been accepted.
bool parse_song(const std::string& text, const std::string& name, intro::SongBlock& song,
                std::string& error) {
    song.fill(0);
    // Counting starts at 1 so that semitone 0 is free for a rest. Sharps and flats of the same key
    // share a number, as C# and Db do.
    static const std::map<std::string, int> kSemitones = {
        {"C", 1},  {"C#", 2}, {"Db", 2},  {"D", 3},   {"D#", 4}, {"Eb", 4},
        {"E", 5},  {"F", 6},  {"F#", 7},  {"Gb", 7},  {"G", 8},  {"G#", 9},
        {"Ab", 9}, {"A", 10}, {"A#", 11}, {"Bb", 11}, {"B", 12}};
    // Applies to the notes that come after it, until the next "articulation" line changes it.
    int articulation = 0;
    size_t count = 0;
    const std::vector<std::string> lines = lines_of(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string line = trim(lines[n]);
        const std::string at = where(name, int(n + 1));
        if (line.empty() || line[0] == '#') continue;
        // No valid note contains "=", so its presence is enough to tell a setting from a line of
        // notes.
        if (const size_t eq = line.find('='); eq != std::string::npos) {
            const std::string key = trim(std::string_view(line).substr(0, eq));
            const std::string value = trim(std::string_view(line).substr(eq + 1));
            if (key == "title") {
                if (value.size() > 20) {
                    error = at + "a title has at most 20 characters";
                    return false;
                }
                // Copied without a terminator; after a shorter title the zeros from fill remain.
                std::memcpy(song.data(), value.data(), value.size());
            } else if (key == "articulation") {
                const auto a = number(value);
                if (!a || *a < 0 || *a > 10) {
                    error = at + "articulation must be 0 to 10";
                    return false;
                }
                articulation = static_cast<int>(*a);
            } else {
                error = at + "unknown setting \"" + key + "\" (title, articulation)";
                return false;
            }
            continue;
        }
        for (const std::string& token : words_of(line)) {
            const std::string bad = at + "\"" + token + "\": ";
            const size_t colon = token.find(':');
            if (colon == std::string::npos) {
                error = bad + "expected PITCH:LENGTH, as A3:4 or R:2";
                return false;
            }
            const std::string pitch = token.substr(0, colon);
            std::string length = token.substr(colon + 1);
            int art = articulation;
            // The part after "~" overrides the articulation for this one note only. It is cut off
            // here so that the rest of length is a plain number.
            if (const size_t tilde = length.find('~'); tilde != std::string::npos) {
                const auto a = number(length.substr(tilde + 1));
                if (!a || *a < 0 || *a > 10) {
                    error = bad + "the articulation after ~ must be 0 to 10";
                    return false;
                }
                art = static_cast<int>(*a);
                length.resize(tilde);
            }
            int octave = 0, semitone = 0;
            if (pitch != "R") {
                // The last character is the octave and what precedes it is the note name, so "F#4"
                // splits into "F#" and 4. A pitch of one character cannot have both parts and is
                // sent to the error below.
                const auto it = pitch.size() >= 2
                                    ? kSemitones.find(pitch.substr(0, pitch.size() - 1))
                                    : kSemitones.end();
                const char digit = pitch.empty() ? 0 : pitch.back();
                if (it == kSemitones.end() || digit < '0' || digit > '8') {
                    error =
                        bad + "the pitch is a note C to B (with # or b) and an octave 0 to 8, or R";
                    return false;
                }
                semitone = it->second;
                octave = digit - '0';
            }
            // Ticks with up to three decimals, in 1/48 of a tick.
            const size_t dot = length.find('.');
            // Without a dot, substr up to npos takes the whole length and the fraction stays
            // empty.
            const std::string whole = length.substr(0, dot);
            std::string fraction = dot == std::string::npos ? "" : length.substr(dot + 1);
            const auto w = whole.empty() ? std::optional<long>(0) : number(whole);
            const bool digits_only = fraction.find_first_not_of("0123456789") == std::string::npos;
            // number also accepts a sign and hexadecimal, so the digits are tested again here to
            // refuse "0x10". Either side of the dot may be left out, as in ".5" or "5.", but not
            // both.
            if (!w || *w < 0 || whole.find_first_not_of("0123456789") != std::string::npos ||
                !digits_only || fraction.size() > 3 || (whole.empty() && fraction.empty())) {
                error = bad + "the length is in ticks, a number with at most 3 decimals";
                return false;
            }
            // Padding on the right makes the digits thousandths: "5" becomes "500" and "25"
            // becomes "250". An empty fraction becomes "000", so stol always has digits to read.
            fraction.resize(3, '0');
            // A whole part past 255 is too long anyway; capped, it cannot overflow.
            const long thousandths = std::min(*w, 1000L) * 1000 + std::stol(fraction);
            // The 500 rounds to the nearest unit. A length of 1.5 gives (1500 * 48 + 500) / 1000 =
            // 72 units.
            const long units = (thousandths * 48 + 500) / 1000;
            // The upper bound is 256 * 48, so 255.98 gives 12287 and passes, while 255.99 rounds
            // up to 12288 and is refused. A length such as 0.01 rounds to 0 units and is refused
            // too.
            if (units < 1 || units >= 12288) {
                error = bad + "the length must be from 0.021 to 255 ticks";
                return false;
            }
            // Checked before put_note writes, so a song one note too long never reaches beyond the
            // last record.
            if (count == intro::kMaxNoteRecords) {
                error = at + "a song has at most 2491 notes";
                return false;
            }
            intro::put_note(song, static_cast<uint16_t>(count), static_cast<uint8_t>(octave),
                            static_cast<uint8_t>(semitone), static_cast<uint8_t>(art),
                            static_cast<uint16_t>(units));
            ++count;
        }
    }
    // Low byte first: 300 notes are stored as 0x2C, 0x01.
    song[intro::kSongNoteCountOffset] = static_cast<uint8_t>(count);
    song[intro::kSongNoteCountOffset + 1] = static_cast<uint8_t>(count >> 8);
    return true;
}

// Joins the lines of the file into one run of characters, since line breaks serve the editor and
// are not part of the text. A space wanted between two lines must therefore be in the file. The
// area is written only after all checks have passed.
bool parse_scroll_text(const std::string& text, const std::string& name,
                       uint8_t (&area)[intro::kScrollTextBytes], std::string& error) {
    std::string s;
    std::vector<int> line_of;  // each stored character's line in the file
    int line = 1;
    for (char c : text) {
        if (c == '\n') ++line;
        if (c == '\r' || c == '\n') continue;
        s += c;
        line_of.push_back(line);
    }
    // The space after the text is filled with zeros, so a NUL within it could not be told from its
    // end.
    if (s.find('\0') != std::string::npos) {
        error = name + ": the scroll text holds a NUL byte";
        return false;
    }
    // A text of exactly kScrollTextBytes is refused as well, which leaves at least one zero byte
    // after the longest text allowed.
    if (s.size() >= intro::kScrollTextBytes) {
        error = name + ": the scroll text has " + std::to_string(s.size()) +
                " characters; at most " + std::to_string(intro::kScrollTextBytes - 1) + " fit";
        return false;
    }
    // A plain search, made on the joined text, so an end mark broken across two lines is found
    // too. Its position also serves the error message further down; line_of has one entry for each
    // character of s, so the index fits.
    const size_t first_end = s.find("[END]");
    if (first_end == std::string::npos) {
        error = name + ": the scroll text has no end mark [END]";
        return false;
    }
    // The end mark is looked for as the intro reads the text, on a data block
    // of its own (the pattern sizes decide how many parameters Tg reads).
    const auto reading = std::make_unique<DataBlock>();
    intro::fill_fixed_tables(*reading);
    std::memcpy(reading->ScrollText, s.data(), s.size());
    if (intro::FindEndMark(*reading) < 0) {
        // None is read as one; the message names the line of the first that looks like one.
        error = where(name, line_of[first_end]) +
                "this [END] is read as text or as a command's parameter (an escaped \"[[\" or "
                "an open command before it), and the scroll text has no other end mark";
        return false;
    }
    std::memset(area, 0, sizeof area);
    std::memcpy(area, s.data(), s.size());
    return true;
}

namespace {

// What each command's parameters may be: a name and the largest value that
// does what the command says (Tm also takes 277, none; Tw takes no 2).
struct ParamRange {
    const char* name;
    // The largest value allowed; the smallest is 0 for each parameter.
    uint16_t max;
};
struct CommandRanges {
    // Letter 0 marks a group whose command has no second letter, as M; check_command looks it up
    // under the same 0.
    char group, letter;
    std::vector<ParamRange> params;  // Tg: the pattern, then every colour as the last one
};
const std::vector<CommandRanges>& command_ranges() {
    // The order of parameters within a row is the order in which they are written in the command,
    // because check_command matches them by position.
    static const std::vector<CommandRanges> table = {
        {'C', 'c', {{"slot", 15}, {"first", 255}, {"last", 255}, {"mode", 2}, {"period", 255}}},
        {'C', 's', {{"slot", 15}, {"period", 255}}},
        {'C', 'd', {{"slot", 15}, {"mode", 2}}},
        {'C', 'f', {{"slot", 15}, {"first", 255}}},
        {'C', 'l', {{"slot", 15}, {"last", 255}}},
        {'M', 0, {{"state", 2}}},
        {'P', 'c', {{"index", 255}, {"red", 63}, {"green", 63}, {"blue", 63}}},
        {'P', 'r', {{"first", 255}, {"count", 256}}},
        {'T', 'f', {{"font", 7}}},
        {'T', 'd', {{"double height", 1}}},
        {'T', 's', {{"speed", 3}}},
        {'T', 'c', {{"colour", 255}}},
        {'T', 'i', {{"pattern", 8}, {"first colour", 255}}},
        {'T', 'g', {{"pattern", 8}, {"colour", 255}}},
        {'T', 'w', {{"mode", 4}}},
        {'T', 'l', {{"column", 319}}},
        {'T', 'r', {{"column", 319}}},
        {'T', 't', {{"row", 199}}},
        {'T', 'b', {{"row", 199}}},
        {'T', 'm', {{"colour", 255}}},
        {'T', 'v', {{"row", 31}}},
        {'S', 'b', {{"state", 1}}},
        {'S', 'w', {{"hundredths", 9999}}},
    };
    return table;
}

// Collects a line for each problem the reading meets, at file:line:column.
class ScrollCheck : public intro::MarkupWatch {
  public:
    // Keeps references to all four arguments, so they must outlive the checker. text is the joined
    // text without line breaks, and both vectors hold one entry for each of its characters.
    ScrollCheck(const std::string& name, const std::string& text, const std::vector<int>& line_of,
                const std::vector<int>& column_of)
        : name_(name), text_(text), line_of_(line_of), column_of_(column_of) {}

    // Called back by intro::WatchMarkup for the markup it meets. The positions in seen index the
    // joined text, and add turns them into places in the file.
    void Seen(const intro::MarkupSeen& seen) override {
        using K = intro::MarkupSeen;
        // The command as written: up to its closing character, or its letters.
        const int to = seen.kind == K::kCommand   ? seen.close
                       : seen.kind == K::kNoGroup ? seen.open + 1
                                                  : seen.open + 2;
        const std::string command = shown(seen.open, to);
        switch (seen.kind) {
            case K::kBrokenEndMark:
                add(seen.open, command +
                                   ": not the end mark [END]; the intro draws what follows "
                                   "\"[E\" as text (\"[[\" draws a \"[\")");
                return;
            case K::kNoGroup:
                add(seen.open, command + ": no command group " + letter(seen.group) +
                                   " (C, M, P, T, S, or [END]; \"[[\" draws a \"[\"); the intro "
                                   "draws it as text");
                return;
            case K::kNoCommand:
                add(seen.open, command + ": no command " + letter(seen.group) +
                                   letter(seen.letter) + " (" + letter(seen.group) + " takes " +
                                   letters_of(seen.group) + "); the intro draws what follows");
                return;
            case K::kCommand:
                check_command(seen, command);
                return;
        }
    }
    // One finished message for each problem, in the order reported; check_scroll_text moves the
    // list out at the end.
    std::vector<std::string> problems;

  private:
    // Makes a byte printable for a message: "A" stays as it is and byte 0xE9 becomes \xe9, so odd
    // bytes in the file do not reach the terminal raw.
    static std::string letter(uint8_t c) {
        if (c == 0) return "(the text's end)";
        if (c < 0x20 || c >= 0x7F)
            return "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        return std::string(1, static_cast<char>(c));
    }
    static std::string letters_of(uint8_t group) {
        std::string out;
        for (const CommandRanges& c : command_ranges())
            if (c.group == group)
                out += out.empty() ? std::string(1, c.letter) : std::string(", ") + c.letter;
        return out;
    }
    // The command as written, up to its closing character (or a few characters).
    std::string shown(int from, int to) const {
        // Both bounds matter: an unclosed command could otherwise quote the rest of the text, and
        // its closing position may lie at or beyond the text's end. At most 41 characters are
        // shown.
        to = std::min<int>({to, from + 40, static_cast<int>(text_.size()) - 1});
        std::string out;
        for (int i = from; i <= to; ++i) out += letter(static_cast<uint8_t>(text_[i]));
        return out;
    }
    void add(int at, const std::string& what) {
        // A problem at the end of the text may point one past the last character; it is then
        // reported at that character. This needs a text that is not empty, which check_scroll_text
        // ensures before it creates the checker.
        at = std::clamp<int>(at, 0, static_cast<int>(line_of_.size()) - 1);
        problems.push_back(name_ + ":" + std::to_string(line_of_[at]) + ":" +
                           std::to_string(column_of_[at]) + ": " + what);
    }
    // Gives NUL outside the text. No stored character is NUL, so callers can take it as the end of
    // the text without testing the index.
    char at(int i) const { return i >= 0 && i < static_cast<int>(text_.size()) ? text_[i] : '\0'; }

    // Checks a command that the intro recognises, first its form and then its values. A fault of
    // form ends the check, because the parameters after it were read from shifted positions and
    // would only add misleading messages. A value out of range does not end it, so several can be
    // reported for one command.
    void check_command(const intro::MarkupSeen& seen, const std::string& command) {
        const char key = seen.group == 'M' ? 0 : static_cast<char>(seen.letter);
        const CommandRanges* ranges = nullptr;
        for (const CommandRanges& c : command_ranges())
            if (c.group == seen.group && c.letter == key) ranges = &c;
        if (ranges == nullptr) return;
        // The separator: one character, which the intro skips whatever it is.
        const int separator = seen.params > 0 ? seen.param_first[0] - 1 : -1;
        const char sep = at(separator);
        // These characters show that the separator was left out. In "[Cs5,10]" the 5 stands where
        // the separator belongs and is skipped, so it would be lost from the slot number.
        if (sep == ',' || sep == ']' || (sep >= '0' && sep <= '9')) {
            add(separator, command + ": no separator before the first parameter (write " +
                               letter(seen.group) + (key ? letter(key) : "") +
                               " and a space); the intro skips \"" + sep + "\" in its place");
            return;
        }
        for (int i = 0; i < seen.params; ++i) {
            const int first = seen.param_first[i], end = seen.param_end[i];
            const bool last = i + 1 == seen.params;
            // The max keeps a negative length from turning into a huge unsigned one, which would
            // take in the rest of the text.
            const std::string param = text_.substr(first, std::max(0, end - first));
            const bool digits = !param.empty() && param.size() <= 4 &&
                                param.find_first_not_of("0123456789") == std::string::npos;
            const char ends = at(end);
            // A parameter that stops at neither "," nor "]" has met no delimiter, so this is
            // tested before its digits, which would hide the real cause.
            if (ends != ',' && ends != ']') {
                add(first, command + ": the command runs to the text's end without its \"]\"");
                return;
            }
            if (!digits) {
                add(first, command + ": parameter " + std::to_string(i + 1) + " is \"" +
                               shown(first, end - 1) + "\", not a number of at most four digits" +
                               (param.empty() ? " (a parameter is missing)" : ""));
                return;
            }
            // Too few parameters: in "[Cs 3]" the slot is closed by "]" although a period must
            // still follow.
            if (!last && ends == ']') {
                add(end, command + ": takes " + std::to_string(seen.params) +
                             " parameters; the \"]\" after parameter " + std::to_string(i + 1) +
                             " is read as part of the next");
                return;
            }
            // Too many parameters: in "[Tf 3,4]" the font is the last one expected, yet a comma
            // follows it.
            if (last && ends == ',') {
                add(end, command + ": takes " + std::to_string(seen.params) + " parameter" +
                             (seen.params == 1 ? "" : "s") + "; the intro draws the rest as text");
                return;
            }
            // Parameters beyond the listed ones use the last range, which serves Tg: its parameter
            // 0 is the pattern and each one after that is a colour.
            const ParamRange& r = ranges->params[std::min<size_t>(i, ranges->params.size() - 1)];
            const uint16_t v = seen.value[i];
            const bool none = seen.group == 'T' && key == 'm' && v == 277;
            const bool still_mode = seen.group == 'T' && key == 'w' && v == 2;
            // The two exceptions to the simple maximum: Tm accepts 277 although its limit is 255,
            // and Tw refuses 2 although it lies below its limit of 4.
            if ((v > r.max && !none) || still_mode) {
                std::string allowed = "0-" + std::to_string(r.max);
                if (seen.group == 'T' && key == 'm') allowed += ", or 277 for none";
                if (seen.group == 'T' && key == 'w') allowed = "0, 1, 3 or 4";
                add(first, command + ": " + r.name + " " + std::to_string(v) +
                               " is out of range (" + allowed + ")");
            }
        }
    }

    const std::string& name_;
    const std::string& text_;
    const std::vector<int>& line_of_;
    const std::vector<int>& column_of_;
};

}  // namespace

// Lists the problems as file:line:column messages and returns an empty list when there are none.
// It joins the lines just as parse_scroll_text does, so both see the same characters, but it also
// records columns.
std::vector<std::string> check_scroll_text(const std::string& text, const std::string& name) {
    std::string s;
    std::vector<int> line_of, column_of;  // each stored character's place in the file
    int line = 1, column = 1;
    for (char c : text) {
        if (c == '\n') {
            ++line;
            column = 1;
            continue;
        }
        if (c == '\r') continue;
        s += c;
        line_of.push_back(line);
        // Columns count bytes from 1, so a tab counts as one and a UTF-8 letter as two or more.
        column_of.push_back(column++);
    }
    // What parse_scroll_text refuses is its to tell.
    if (s.empty() || s.find('\0') != std::string::npos || s.size() >= intro::kScrollTextBytes)
        return {};
    const auto reading = std::make_unique<DataBlock>();
    // The tables must be filled before the text is read, since the pattern sizes in them decide
    // how many parameters a Tg command takes.
    intro::fill_fixed_tables(*reading);
    std::memcpy(reading->ScrollText, s.data(), s.size());
    ScrollCheck check(name, s, line_of, column_of);
    intro::WatchMarkup(*reading, check);
    // problems is a member and not a local variable, so without the explicit move the list would
    // be copied.
    return std::move(check.problems);
}

bool read_resource_file(const std::string& path, const util::InputKind& kind, std::string& bytes,
                        std::string& error) {
    return util::read_input_file(path, kind, bytes, error);
}

// Builds the whole image from the folder, getting the bytes of each file through read. On false,
// error says why and out may be partly filled, so it must not be used. The order matters: defaults
// come before the settings that change them, and the test for unknown settings comes after all the
// known ones have been taken.
bool build_image(const std::string& folder, BuiltImage& out, std::string& error,
                 const ReadResource& read) {
    namespace fs = std::filesystem;
    out = BuiltImage{};
    // im and d point into this buffer from here on, so the vector must not be resized or
    // reassigned before the function returns.
    out.image.assign(intro::kImageBytes, 0);
    auto* im = reinterpret_cast<ResourceImage*>(out.image.data());
    DataBlock& d = im->Data;
    intro::fill_fixed_tables(d);
    set_defaults(d, out.exit_key);

    auto path_of = [&](const std::string& file) {
        // A relative name is taken from the resource folder, while an absolute one replaces it, as
        // the path operator "/" does. Normalising turns "a/./b" into "a/b", so the paths in
        // messages and in inputs stay short.
        return (fs::path(folder) / file).lexically_normal().string();
    };
    const std::string settings_path = path_of("settings.txt");
    std::string text;
    // settings.txt itself is required, though it may set nothing and leave the defaults in force.
    if (!read(settings_path, kSettingsFile, text, error)) return false;
    out.inputs.push_back(settings_path);
    std::map<std::string, Setting> settings;
    if (!parse_settings(text, settings_path, settings, error)) return false;
    if (!apply_settings(settings, settings_path, d, out.exit_key, error)) return false;

    // The files, by setting or default name.
    auto file_setting = [&](const std::string& key, const std::string& fallback) {
        const auto it = settings.find(key);
        std::string file = fallback;
        if (it != settings.end()) {
            file = it->second.text;
            // Erased once used, as in apply_settings, so that the test at the end does not call it
            // unknown.
            settings.erase(it);
        }
        return file.empty() ? std::string() : path_of(file);
    };
    // Reads into the shared text buffer, replacing the file before it, so each file must be parsed
    // or copied before the next load. A path joins inputs only after it has been read.
    auto load = [&](const std::string& path, const util::InputKind& kind) {
        if (!read(path, kind, text, error)) return false;
        out.inputs.push_back(path);
        return true;
    };
    const std::string picture = file_setting("picture", "picture.pix");
    if (!load(picture, kPictureFile) || !parse_picture(text, picture, im->Picture, error))
        return false;
    // Slots count from 1 in the settings and from 0 in the bank. Only the first has a default
    // file; the others are skipped unless set and keep the zeros of the fresh image.
    for (int slot = 1; slot <= intro::kFontBankSlots; ++slot) {
        const std::string font =
            file_setting("font." + std::to_string(slot), slot == 1 ? "font.txt" : "");
        if (font.empty()) continue;
        if (!load(font, kFontFile) || !parse_font(text, font, im->FontBank[slot - 1], error))
            return false;
    }
    const std::string scroll = file_setting("text", "scroll.txt");
    if (!load(scroll, kScrollFile) || !parse_scroll_text(text, scroll, d.ScrollText, error))
        return false;
    out.scroll_path = scroll;
    // The text as it is in the file, with its line breaks, which check_scroll_text needs to give
    // lines and columns. The copy is made here because loading the song overwrites text.
    out.scroll_text = text;
    const std::string song = file_setting("song", "song.txt");
    if (!load(song, kSongFile) || !parse_song(text, song, d.Song, error)) return false;
    const std::string exit = file_setting("exit", "exit.txt");
    if (!load(exit, kExitFile) || !parse_exit_line(text, exit, out.exit_line, error)) return false;

    if (!settings.empty()) {
        // The map is sorted by key, so with several unknown settings the first by name is
        // reported, not the first in the file.
        const auto& [key, s] = *settings.begin();
        error = where(settings_path, s.line) + "unknown setting \"" + key + "\"";
        return false;
    }
    return true;
}

// Writes the image as a byte array, the exit line as a second one, and a kBuiltResources object
// that ties them together with the key and the check value. The text depends only on its
// arguments, so the same input gives the same source.
std::string image_source(const BuiltImage& built, const std::string& folder) {
    std::string s;
    // A byte takes at most four characters, as in "255,", and each 32 bytes add a newline, so five
    // for each byte is enough and the string need not grow while it is filled.
    s.reserve(built.image.size() * 5 + 4096);
    s += "// The intro's resource image, built from " + folder + " by build_intro_image.\n";
    s += "// Generated at build time: edit the resource folder, not this file.\n";
    s += "#include \"intro/driver.h\"\n\nnamespace intro {\nnamespace {\n\n";
    auto bytes = [&s](const uint8_t* p, size_t n) {
        char buf[8];
        for (size_t i = 0; i < n; ++i) {
            const int len = std::snprintf(buf, sizeof buf, "%u,", p[i]);
            s.append(buf, size_t(len));
            // Breaks the line after each 32 values, so no line of the generated source holds more
            // than that.
            if (i % 32 == 31) s += '\n';
        }
    };
    s += "alignas(16) const uint8_t kImage[" + std::to_string(built.image.size()) + "] = {\n";
    bytes(built.image.data(), built.image.size());
    s += "};\n\n";
    std::array<uint8_t, intro::kExitLineLength> stored = built.exit_line;
    // Works on a copy, because the check value below is computed from the line in clear. With the
    // default key 0x5A, "A" (0x41) is stored as 0x1B; a key of 0 would store the line unchanged.
    for (uint8_t& c : stored) c ^= built.exit_key;
    s += "// The exit line as stored: each character XORed with the key.\n";
    s += "const uint8_t kExitLine[" + std::to_string(stored.size()) + "] = {\n";
    bytes(stored.data(), stored.size());
    s += "};\n\n}  // namespace\n\n";
    char tail[200];
    std::snprintf(tail, sizeof tail,
                  "const BuiltResources kBuiltResources{kImage, kExitLine, %u, 0x%08Xu};\n",
                  built.exit_key, intro::exit_line_check(built.exit_line.data()));
    s += tail;
    s += "\n}  // namespace intro\n";
    return s;
}

}  // namespace intro_tools
