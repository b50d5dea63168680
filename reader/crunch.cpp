#include "reader/crunch.h"

namespace reader {

void uncrunch(std::span<const uint8_t> stream, std::span<uint8_t> page) {
    uncrunch_cells(stream, page.size(), [&](size_t offset, uint8_t ch, uint8_t attr) {
        page[offset] = ch;
        page[offset + 1] = attr;
    });
}

}  // namespace reader
