#include "host/core/dumps.h"

#include <cstdio>

#include "media/cp437.h"
#include "util/atomic_file.h"

namespace host {

std::string text_dump(const pc::Pc& m) {
    const uint8_t* page = m.video.text_page();
    std::string out;
    for (int y = 0; y < pc::kTextRows; ++y) {
        for (int x = 0; x < pc::kTextColumns; ++x)
            out += media::cp437_utf8(page[(y * pc::kTextColumns + x) * 2]);
        out.push_back('\n');
    }
    return out;
}

std::string attr_dump(const pc::Pc& m) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const uint8_t* page = m.video.text_page();
    std::string out;
    for (int y = 0; y < pc::kTextRows; ++y) {
        for (int x = 0; x < pc::kTextColumns; ++x) {
            const uint8_t a = page[(y * pc::kTextColumns + x) * 2 + 1];
            out.push_back(kHex[a >> 4]);
            out.push_back(kHex[a & 15]);
        }
        out.push_back('\n');
    }
    return out;
}

std::string cursor_dump(const pc::Pc& m) {
    const pc::CursorState c = m.video.cursor();
    return std::to_string(c.column + 1) + " " + std::to_string(c.row + 1) + " " +
           (c.visible() ? "visible" : "hidden") + "\n";
}

std::string bin_dump(const pc::Pc& m) {
    const auto* page = reinterpret_cast<const char*>(m.video.text_page());
    return std::string(page, pc::kTextPageBytes);
}

std::string keys_dump(const pc::Pc& m) {
    std::string out;
    for (const uint16_t key : m.keyboard.waiting()) {
        char line[8];
        std::snprintf(line, sizeof line, "%02X %02X\n", key >> 8, key & 0xFF);
        out += line;
    }
    return out;
}

bool write_dump(const std::string& path, const std::string& content, std::string& error) {
    if (path == "-") {
        std::fwrite(content.data(), 1, content.size(), stdout);
        std::fflush(stdout);
        return true;
    }
    return util::write_file_atomically(
        path, std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()), error);
}

}  // namespace host
