/*
 * Fits mode 13h frames into a terminal's grid of cells and turns them into the escape text that
 * shows them through chafa. picture_layout comes first and encode takes its result, so both need
 * the same mode and cell size. Image modes send a copy enlarged by scale_picture, while symbols
 * hand chafa the frame as it is, to be fitted to the grid. encode remembers the last frame and
 * layout, so an unchanged picture adds no output until invalidate() is called.
 */
#include "host/terminal/chafa_picture.h"

#include <algorithm>
#include <cmath>

#include "host/terminal/chafa_functions.h"

namespace host::terminal {
namespace {

using pc::kGraphicsHeight;
using pc::kGraphicsWidth;
constexpr int kShapeWidth = 320, kShapeHeight = 240;  // 4:3

// The image cases here and the modes pixels() accepts must stay the same set, since encode picks
// its buffer and output path by pixels().
ChafaPixelMode pixel_mode(TerminalGraphics how) {
    switch (how) {
        case TerminalGraphics::Kitty:
            return CHAFA_PIXEL_MODE_KITTY;
        case TerminalGraphics::Sixel:
            return CHAFA_PIXEL_MODE_SIXELS;
        case TerminalGraphics::Iterm:
            return CHAFA_PIXEL_MODE_ITERM2;
        default:
            return CHAFA_PIXEL_MODE_SYMBOLS;
    }
}

ChafaCanvasMode canvas_mode(ColourDepth depth) {
    switch (depth) {
        case ColourDepth::TrueColour:
            return CHAFA_CANVAS_MODE_TRUECOLOR;
        case ColourDepth::Colours256:
            return CHAFA_CANVAS_MODE_INDEXED_240;
        case ColourDepth::Colours16:
            return CHAFA_CANVAS_MODE_INDEXED_16;
        case ColourDepth::Colours8:
            return CHAFA_CANVAS_MODE_INDEXED_8;
    }
    return CHAFA_CANVAS_MODE_TRUECOLOR;
}

bool pixels(TerminalGraphics how) {
    return how == TerminalGraphics::Kitty || how == TerminalGraphics::Sixel ||
           how == TerminalGraphics::Iterm;
}

}  // namespace

// Both sides must be positive, as the layout divides by them: 10x0 is dropped whole and gives
// 8x16.
CellSize cell_or_default(CellSize said) {
    if (said.width > 0 && said.height > 0) return said;
    return CellSize{8, 16};
}

PictureLayout picture_layout(TerminalGraphics how, CellSize said, int columns, int rows) {
    const CellSize cell = cell_or_default(said);
    PictureLayout l;
    // The empty layout has 0 columns, which encode takes as nothing to draw.
    if (columns <= 0 || rows <= 0) return l;
    if (pixels(how)) {
        // A sixel image that reaches the last row would scroll the terminal.
        const int usable_rows = how == TerminalGraphics::Sixel && rows > 1 ? rows - 1 : rows;
        // The largest whole scale that fits, but at least 1 even where the image is then too big.
        // With 8x16 cells in 80 columns and 30 rows, kitty gets min(640 / 320, 480 / 240) = 2;
        // sixel has 29 usable rows, so 464 / 240 = 1.
        l.scale = std::max(1, std::min(columns * cell.width / kShapeWidth,
                                       usable_rows * cell.height / kShapeHeight));
        // Rounded up so that whole cells cover the picture: at scale 1 with cells 9 wide, 328 / 9
        // gives 36 columns, an image 324 wide with 4 black pixels at the right.
        l.columns = (kShapeWidth * l.scale + cell.width - 1) / cell.width;
        l.rows = (kShapeHeight * l.scale + cell.height - 1) / cell.height;
        l.width = l.columns * cell.width;
        l.height = l.rows * cell.height;
        l.left = std::max(0, (columns - l.columns) / 2);
        l.top = std::max(0, (usable_rows - l.rows) / 2);
        return l;
    }
    // Symbols: as many rows as fit, with the columns that make 4:3 for cells
    // of this shape.
    const double columns_per_row =
        static_cast<double>(kShapeWidth) * cell.height / (kShapeHeight * cell.width);
    // With 8x16 cells a row needs about 2.67 columns, so 100x25 gives min(25, 37) = 25 rows and 67
    // columns. The clamp below matters when tiny: 2 columns still give 1 row, which would round to
    // 3 columns.
    l.rows = std::max(1, std::min(rows, static_cast<int>(columns / columns_per_row)));
    l.columns = std::clamp(static_cast<int>(std::lround(l.rows * columns_per_row)), 1, columns);
    l.left = (columns - l.columns) / 2;
    l.top = (rows - l.rows) / 2;
    return l;
}

void scale_picture(const pc::Frame& frame, int scale, int width, int height,
                   std::vector<uint8_t>& rgba) {
    rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    const int picture_width = std::min(width, kGraphicsWidth * scale);
    const int picture_height = std::min(height, kShapeHeight * scale);
    for (int y = 0; y < picture_height; ++y) {
        // Repeats one source row in five to make 240 of 200: at scale 1, rows 0 to 7 read source
        // rows 0, 0, 1, 2, 3, 4, 5, 5.
        const int source_y = y * frame.height / (kShapeHeight * scale);
        const uint8_t* src = &frame.rgb[static_cast<size_t>(source_y) * frame.width * 3];
        uint8_t* dst = &rgba[static_cast<size_t>(y) * width * 4];
        for (int x = 0; x < picture_width; ++x, dst += 4) {
            const uint8_t* p = src + (x / scale) * 3;
            dst[0] = p[0];
            dst[1] = p[1];
            dst[2] = p[2];
        }
    }
    // Covers the padding too, which would otherwise stay transparent instead of black.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
}

void ChafaPicture::encode(const pc::Frame& frame, TerminalGraphics how, const PictureLayout& layout,
                          ColourDepth depth, CellSize said, std::string& out) {
    if (layout.columns <= 0 || frame.width <= 0) return;
    // Only layout and pixels are compared, so a change of how, depth or cell size alone needs
    // invalidate() to show.
    if (layout == last_layout_ && frame.rgb == last_) return;
    last_ = frame.rgb;
    last_layout_ = layout;
    const CellSize cell = cell_or_default(said);
    auto& c = chafa::lib;

    // These calls go through pointers that chafa::load fills, so it must have succeeded before the
    // first picture.
    ChafaCanvasConfig* config = c.chafa_canvas_config_new();
    c.chafa_canvas_config_set_pixel_mode(config, pixel_mode(how));
    c.chafa_canvas_config_set_canvas_mode(
        config, pixels(how) ? CHAFA_CANVAS_MODE_TRUECOLOR : canvas_mode(depth));
    c.chafa_canvas_config_set_geometry(config, layout.columns, layout.rows);
    c.chafa_canvas_config_set_cell_geometry(config, cell.width, cell.height);
    // Our colours as they are: no dithering, the average of each cell's pixels.
    c.chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    c.chafa_canvas_config_set_color_extractor(config, CHAFA_COLOR_EXTRACTOR_AVERAGE);
    c.chafa_canvas_config_set_color_space(config, CHAFA_COLOR_SPACE_RGB);
    c.chafa_canvas_config_set_work_factor(config, 1.0f);
    ChafaSymbolMap* symbols = nullptr;
    if (!pixels(how)) {
        // Blocks and box-drawing symbols: the shapes a picture is made of,
        // which every terminal font has.
        symbols = c.chafa_symbol_map_new();
        c.chafa_symbol_map_add_by_tags(
            symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                                  CHAFA_SYMBOL_TAG_SPACE));
        c.chafa_canvas_config_set_symbol_map(config, symbols);
    }
    ChafaCanvas* canvas = c.chafa_canvas_new(config);
    if (pixels(how)) {
        scale_picture(frame, layout.scale, layout.width, layout.height, rgba_);
        c.chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba_.data(),
                                       layout.width, layout.height, layout.width * 4);
    } else {
        c.chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, frame.rgb.data(), frame.width,
                                       frame.height, frame.width * 3);
    }
    ChafaTermInfo* info = c.chafa_term_db_get_fallback_info(c.chafa_term_db_get_default());
    GString* printed = c.chafa_canvas_print(canvas, info);
    // Borrows printed's buffer, so it must be copied into out before g_string_free.
    const std::string_view text(printed->str, printed->len);
    if (how == TerminalGraphics::Kitty) {
        // The image drawn before goes, with its data: every picture is a new one.
        out += "\x1b_Ga=d,d=A,q=2\x1b\\";
    }
    if (pixels(how)) {
        append_cursor_move(out, layout.left, layout.top);
        out += text;
    } else {
        // One row a line: each placed where it goes.
        size_t start = 0;
        // A raw newline would not bring the next row to layout.left, so the text is split there.
        // After a last row without one, start passes the text's size and the loop ends, even with
        // fewer rows than the layout has.
        for (int row = 0; row < layout.rows && start <= text.size(); ++row) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            append_cursor_move(out, layout.left, layout.top + row);
            out += text.substr(start, end - start);
            start = end + 1;
        }
        out += "\x1b[0m";
    }
    c.g_string_free(printed, TRUE);
    c.chafa_term_info_unref(info);
    c.chafa_canvas_unref(canvas);
    if (symbols != nullptr) c.chafa_symbol_map_unref(symbols);
    c.chafa_canvas_config_unref(config);
}

}  // namespace host::terminal
