// The VGA's frame timing in the 400-line modes (mode 3 and mode 13h): a 25.175
// MHz dot clock, 800 dots a line, 449 lines a frame, so 70.086 frames a second.
// Each frame: 400 lines of picture, 12 lines of blanking, 2 lines of vertical
// retrace (bit 3 of port 3DAh), 35 more lines of blanking.
#pragma once
#include <cstdint>

namespace pc::vga_timing {

// Frame k's picture starts at k * 14368000000 / 1007 ns (359200 dots a frame
// at 25.175 MHz, kept as an exact fraction so nothing drifts).
inline constexpr uint64_t kFrameNumerator = 14368000000ull;
inline constexpr uint64_t kFrameDenominator = 1007;
inline constexpr uint64_t kLineNs = 31778;                   // 800 dots
inline constexpr uint64_t kRetraceOffsetNs = 412 * kLineNs;  // picture start to retrace start
inline constexpr uint64_t kRetraceNs = 2 * kLineNs;          // the vertical sync pulse
inline constexpr uint64_t kHorizontalDisplayNs = 25422;      // 640 of a line's 800 dots

inline constexpr uint64_t frame_start_ns(uint64_t frame) {
    return frame * kFrameNumerator / kFrameDenominator;
}
// The frame whose picture started last at or before t.
inline constexpr uint64_t frame_at(uint64_t t_ns) {
    uint64_t k = t_ns / (kFrameNumerator / kFrameDenominator + 1);
    while (frame_start_ns(k + 1) <= t_ns) ++k;
    return k;
}
inline constexpr uint64_t retrace_start_ns(uint64_t frame) {
    return frame_start_ns(frame) + kRetraceOffsetNs;
}
inline constexpr bool in_retrace(uint64_t t_ns) {
    const uint64_t into = t_ns - frame_start_ns(frame_at(t_ns));
    return into >= kRetraceOffsetNs && into < kRetraceOffsetNs + kRetraceNs;
}
// The next time at or after t at which bit 3 of the status port changes.
inline constexpr uint64_t next_retrace_edge_ns(uint64_t t_ns) {
    const uint64_t k = frame_at(t_ns);
    const uint64_t start = retrace_start_ns(k);
    if (t_ns < start) return start;
    if (t_ns < start + kRetraceNs) return start + kRetraceNs;
    return retrace_start_ns(k + 1);
}

}  // namespace pc::vga_timing
