#include "host/core/viewport.h"

#include <algorithm>

namespace host {
namespace {

constexpr int kPageColumns = pc::kTextColumns, kPageRows = pc::kTextRows;

// The first cell of a window of size cells onto length, keeping [f0, f1) in
// it when it can (its start when it is wider), else staying at previous.
int follow(int previous, int size, int length, int f0, int f1) {
    int start = std::clamp(previous, 0, length - size);
    if (f1 - f0 > size) return std::clamp(f0, 0, length - size);
    if (f0 < start) start = f0;
    if (f1 > start + size) start = f1 - size;
    return std::clamp(start, 0, length - size);
}

}  // namespace

PageFocus page_focus(const uint8_t* page, const pc::CursorState& cursor) {
    if (cursor.visible() && cursor.column < kPageColumns && cursor.row < kPageRows)
        return {cursor.row, cursor.column, cursor.column + 1};
    // The staircase menus open down and to the right, and the menus behind
    // the open one keep their chosen item on light grey too: the bar that
    // moves is the last in reading order.
    PageFocus best;
    for (int row = 0; row < kPageRows; ++row) {
        const uint8_t* r = page + row * kPageColumns * 2;
        for (int x = 0; x < kPageColumns;) {
            if ((r[x * 2 + 1] & 0x70) != 0x70) {
                ++x;
                continue;
            }
            int end = x;
            while (end < kPageColumns && (r[end * 2 + 1] & 0x70) == 0x70) ++end;
            if (end - x >= kBarCells) best = {row, x, end};
            x = end;
        }
    }
    return best;
}

Viewport place_page(int columns, int rows, const PageFocus& focus, const Viewport& previous) {
    Viewport v;
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    if (columns >= kPageColumns && rows >= kPageRows) {
        v.screen_left = (columns - kPageColumns) / 2;
        v.screen_top = (rows - kPageRows) / 2;
        return v;
    }
    // The hint takes the terminal's last row, unless that is the only one.
    const int usable_rows = rows > 1 ? rows - 1 : rows;
    v.hint_row = rows > 1 ? rows - 1 : -1;
    v.columns = std::min(columns, kPageColumns);
    v.rows = std::min(usable_rows, kPageRows);
    v.screen_left = (columns - v.columns) / 2;
    v.screen_top = (usable_rows - v.rows) / 2;
    if (focus.row >= 0) {
        v.page_top = follow(previous.page_top, v.rows, kPageRows, focus.row, focus.row + 1);
        v.page_left =
            follow(previous.page_left, v.columns, kPageColumns, focus.column0, focus.column1);
    } else {
        v.page_top = kPageRows - v.rows;
        v.page_left = 0;
    }
    return v;
}

std::string viewport_hint(int columns, int rows) {
    const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
    const std::string candidates[] = {
        "Part of the 80x25 screen (terminal " + size + "): enlarge it to 80x25 to see it all",
        "Part of the 80x25 screen: enlarge the terminal to see it all",
        "Part shown: enlarge the terminal to 80x25",
        "Enlarge to 80x25",
    };
    const size_t width = static_cast<size_t>(std::clamp(columns, 0, kPageColumns));
    for (const std::string& c : candidates) {
        if (c.size() <= width) return c;
    }
    return candidates[3].substr(0, width);
}

}  // namespace host
