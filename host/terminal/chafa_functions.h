// The chafa functions the terminal display calls to draw mode 13h as
// kitty's, iTerm2's or sixel images, or as a mosaic of symbols. chafa (and
// its glib) is loaded when the terminal display starts, as ncursesw is,
// unless it is to draw half blocks (--terminal-graphics off); headless runs
// and magtool never load it (see loaded_library.h). Calls go through
// chafa::lib under the functions' own names.
#pragma once
#include <chafa.h>

#include <string>

#include "host/core/loaded_library.h"

// clang-format off
#define QUAGMZ_CHAFA_FUNCTIONS(X) \
    X(chafa_canvas_config_new) \
    X(chafa_canvas_config_unref) \
    X(chafa_canvas_config_set_canvas_mode) \
    X(chafa_canvas_config_set_pixel_mode) \
    X(chafa_canvas_config_set_geometry) \
    X(chafa_canvas_config_set_cell_geometry) \
    X(chafa_canvas_config_set_dither_mode) \
    X(chafa_canvas_config_set_color_extractor) \
    X(chafa_canvas_config_set_color_space) \
    X(chafa_canvas_config_set_work_factor) \
    X(chafa_canvas_config_set_symbol_map) \
    X(chafa_symbol_map_new) \
    X(chafa_symbol_map_unref) \
    X(chafa_symbol_map_add_by_tags) \
    X(chafa_canvas_new) \
    X(chafa_canvas_unref) \
    X(chafa_canvas_draw_all_pixels) \
    X(chafa_canvas_print) \
    X(chafa_term_db_get_default) \
    X(chafa_term_db_get_fallback_info) \
    X(chafa_term_info_unref) \
    X(g_string_free)
// clang-format on

namespace host::chafa {

struct Functions {
    QUAGMZ_CHAFA_FUNCTIONS(QUAGMZ_LOADED_POINTER)
};

extern Functions lib;

// Loads chafa and fills lib, once for the process: true when every function
// was found, else false with why (one line) on every call.
bool load(std::string& why);

}  // namespace host::chafa
