// Mode 13h drawn through chafa: as real pixels (kitty's graphics protocol,
// iTerm2's inline images, sixel) at the monitor's 4:3 shape and a whole
// scale, or as a mosaic of symbols at the 4:3 shape for the terminal's cell
// shape, each cell's colours the average of the pixels it covers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/options.h"
#include "host/terminal/terminal_output.h"
#include "pc/raster.h"

namespace host::terminal {

// A cell's size in pixels, as the terminal said (CSI 16 t), else assumed.
struct CellSize {
    int width = 0, height = 0;
};
// A cell of 1:2 where the terminal does not say (8x16, the VGA's own).
CellSize cell_or_default(CellSize said);

// Where the picture goes: its grid of cells, centred in the terminal, and
// for pixels the image sent (width x height, the 4:3 picture at scale at its
// top left, black in the rest of its last cells).
struct PictureLayout {
    int columns = 0, rows = 0, left = 0, top = 0;
    int scale = 0;              // pixels: the picture is 320 * scale x 240 * scale
    int width = 0, height = 0;  // pixels: the image, whole cells of it
    friend bool operator==(const PictureLayout&, const PictureLayout&) = default;
};
PictureLayout picture_layout(TerminalGraphics how, CellSize cell, int columns, int rows);

// The 320x200 frame at the 4:3 shape and a whole scale: each pixel scale
// wide, each row 240 * scale / 200 rows tall as rounding down gives, into an
// image of width x height RGBA, black past the picture.
void scale_picture(const pc::Frame& frame, int scale, int width, int height,
                   std::vector<uint8_t>& rgba);

class ChafaPicture {
  public:
    // Appends what shows frame in layout the way how says, for a terminal
    // of depth colours and cells of cell size; nothing when the frame is
    // the one drawn last in the same layout (unless invalidated).
    void encode(const pc::Frame& frame, TerminalGraphics how, const PictureLayout& layout,
                ColourDepth depth, CellSize cell, std::string& out);
    void invalidate() { last_.clear(); }

  private:
    std::vector<uint8_t> last_, rgba_;
    PictureLayout last_layout_;
};

}  // namespace host::terminal
