// Which cells of the PC's 80x25 text page a terminal of any size shows, and
// where. A terminal at least as large as the page shows all of it, centred.
// A smaller one shows a window of the page that keeps what matters in view
// (the focus: the cursor when it shows, else the menus' highlight bar), with
// one line below it that says how to see the whole page. The window moves only
// when the focus would leave it, so the screen does not jump at every key;
// with no focus (the pager, a picture) it shows the page's last rows, where
// the pager's status row and the end of its text window are.
#pragma once
#include <cstdint>
#include <string>

#include "pc/bios/int10_video.h"

namespace host {

// What must stay in view: the cells [column0, column1) of row; row < 0: nothing.
struct PageFocus {
    int row = -1;
    int column0 = 0, column1 = 0;
};

// The hardware cursor when it shows on the page; else the last run (in
// reading order) of at least kBarCells cells on a light grey background: the
// reader's highlight bar is bright white on light grey, and the open menu's
// is the lowest.
inline constexpr int kBarCells = 8;
PageFocus page_focus(const uint8_t* page, const pc::CursorState& cursor);

struct Viewport {
    int page_left = 0, page_top = 0;                       // the first page cell shown, 0-based
    int columns = pc::kTextColumns, rows = pc::kTextRows;  // how many are shown
    int screen_left = 0, screen_top = 0;                   // the terminal cell it goes to, 0-based
    int hint_row = -1;  // the terminal's row for the hint; -1: none
    bool whole() const { return columns == pc::kTextColumns && rows == pc::kTextRows; }
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

// The viewport for a terminal of columns x rows, keeping focus in view and
// otherwise where previous was.
Viewport place_page(int columns, int rows, const PageFocus& focus, const Viewport& previous);

// The hint for a viewport that shows part of the page: at most columns
// (and 80) characters, plain ASCII.
std::string viewport_hint(int columns, int rows);

}  // namespace host
