// The SAUCE record ANSI editors append to a file: 128 bytes at the very end,
// "SAUCE00" then fixed-width fields, often after a byte 26.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace magtool {

struct Sauce {
    std::string title, author, group, date;  // date as CCYYMMDD
    uint32_t file_size = 0;
    uint8_t data_type = 0, file_type = 0;
    uint16_t width = 0;   // TInfo1: columns, for character files, as stored
    uint16_t height = 0;  // TInfo2: lines, as stored
    // The columns a page lays the art out in: the width, bounded to what a
    // text screen of the time could be, and never less than the reader's 80.
    // Only this sizes anything; the stored fields are shown, never used.
    uint16_t columns = 80;
    bool ice_colours = false;  // TFlags bit 0: bit 7 is a bright background, not blink
    size_t offset = 0;         // where the record starts in the file
};

// The widest text art the pages lay out: 160 columns, twice the VGA's text
// screen (the widest art of the time was drawn for that).
inline constexpr uint16_t kMaxSauceColumns = 160;

std::optional<Sauce> find_sauce(std::span<const uint8_t> bytes);

}  // namespace magtool
