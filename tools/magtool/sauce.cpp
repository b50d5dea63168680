#include "tools/magtool/sauce.h"

#include <algorithm>
#include <cstring>

#include "pc/video_modes.h"

namespace magtool {
namespace {
std::string field(std::span<const uint8_t> r, size_t at, size_t n) {
    std::string s(reinterpret_cast<const char*>(r.data() + at), n);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}
uint16_t u16(std::span<const uint8_t> r, size_t at) {
    return static_cast<uint16_t>(r[at] | (r[at + 1] << 8));
}
}  // namespace

std::optional<Sauce> find_sauce(std::span<const uint8_t> bytes) {
    if (bytes.size() < 128) return std::nullopt;
    const auto r = bytes.subspan(bytes.size() - 128);
    if (std::memcmp(r.data(), "SAUCE00", 7) != 0) return std::nullopt;
    Sauce s;
    s.title = field(r, 7, 35);
    s.author = field(r, 42, 20);
    s.group = field(r, 62, 20);
    s.date = field(r, 82, 8);
    s.file_size = r[90] | (r[91] << 8) | (r[92] << 16) | (uint32_t{r[93]} << 24);
    s.data_type = r[94];
    s.file_type = r[95];
    s.width = u16(r, 96);
    s.height = u16(r, 98);
    s.columns = std::clamp<uint16_t>(s.width, pc::kTextColumns, kMaxSauceColumns);
    s.ice_colours = (r[105] & 1) != 0;
    s.offset = bytes.size() - 128;
    return s;
}

}  // namespace magtool
