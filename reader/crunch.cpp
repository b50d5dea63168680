#include "reader/crunch.h"

namespace reader {

void uncrunch(std::span<const uint8_t> stream, std::span<uint8_t> page) {
    using namespace crunch_code;
    size_t row_start = 0;
    size_t out = 0;
    uint8_t attr = 0;
    auto put = [&](uint8_t ch) {
        if (out + 1 < page.size()) {
            page[out] = ch;
            page[out + 1] = attr;
        }
        out += 2;
    };
    for (size_t i = 0; i < stream.size(); ++i) {
        const uint8_t b = stream[i];
        if (b <= kLastForeground) {
            attr = static_cast<uint8_t>((attr & 0xF0) | b);
        } else if (b <= kLastBackground) {
            attr = static_cast<uint8_t>((attr & 0x8F) | ((b - kFirstBackground) << 4));
        } else if (b == kNewRow) {
            row_start += kPageRowBytes;
            out = row_start;
        } else if (b == kSpaces) {
            if (i + 1 >= stream.size()) break;
            const int n = stream[++i] + 1;
            for (int k = 0; k < n; ++k) put(' ');
        } else if (b == kRepeat) {
            if (i + 2 >= stream.size()) break;
            const int n = stream[i + 1] + 1;
            const uint8_t ch = stream[i + 2];
            i += 2;
            for (int k = 0; k < n; ++k) put(ch);
        } else if (b == kBlink) {
            attr ^= 0x80;
        } else if (b >= kFirstChar) {
            put(b);
        }
        // 28-31: ignored.
    }
}

}  // namespace reader
