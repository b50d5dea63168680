// The arithmetic of the displays that show the picture in a window of their
// own (the window display, the web page's canvas), kept apart from SDL so it
// can be tested on its own: where the picture goes in the window, its
// scaling (nearest neighbour for the page, sharp-bilinear for the window),
// and the speaker's output filter. Its namespace
// is the window display's, which it was first written for.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/raster.h"

namespace host::window {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The 4:3 shape a VGA monitor gave a picture of width x height pixels: as wide
// as the picture, three quarters of that high (720x400 -> 720x540,
// 320x200 -> 320x240).
Rect monitor_shape(int width, int height);

// Where a picture of width x height goes in a window of win_w x win_h, centred
// with black borders around it: its 4:3 shape times the largest whole number
// that fits, or (fit, or a window smaller than the shape itself) the largest
// 4:3 rectangle that fits.
Rect picture_rect(int win_w, int win_h, int width, int height, bool fit);

// The largest whole scale at which the text picture's 4:3 shape (720x540)
// fits a desktop of desk_w x desk_h; at least 1.
int default_scale(int desk_w, int desk_h);

// Draws frame into a w x h block of 32-bit pixels (0xAARRGGBB, alpha FF),
// pitch_px pixels a row, nearest neighbour: output pixel (x, y) takes the
// source pixel under its centre, ((2x + 1) * width / 2w, (2y + 1) * height / 2h).
// Only output rows first_row to last_row - 1 are drawn (all by default).
void scale_picture(const pc::Frame& frame, int w, int h, uint32_t* out, int pitch_px,
                   int first_row = 0, int last_row = -1);

// The first of the h output rows that shows source row sy (of height rows)
// or one below it, as scale_picture picks them: source rows a to b - 1 are
// output rows first_output_row(a) to first_output_row(b) - 1.
int first_output_row(int sy, int height, int h);

// Output rows first to last - 1.
struct RowSpan {
    int first = 0, last = 0;
};
// The output rows (of h) that show the source rows marked in changed (of
// height), into spans in ascending order; runs that meet are one.
void changed_spans(const std::vector<uint8_t>& changed, int height, int h,
                   std::vector<RowSpan>& spans);

// Whether the picture of that frame changes with the blink or cursor phase
// (8 frames a phase): a display waiting for a key must wake for it then.
bool picture_blinks(const pc::Vga& vga, uint64_t frame, bool blink);

// How a 32-bit pixel holds its colour: 0xAARRGGBB (a window's framebuffer),
// or the bytes R, G, B, A in memory order (a canvas's image data).
enum class PixelOrder { Argb, Rgba };
// The same for several spans of output rows, in ascending order.
void scale_picture(const pc::Frame& frame, int w, int h, uint32_t* out, int pitch_px,
                   const std::vector<RowSpan>& spans, PixelOrder order = PixelOrder::Argb);

// Sharp-bilinear scaling, the window display's: each axis is first scaled by
// the largest whole number that fits (nearest neighbour: every source pixel k
// pixels), then linearly to the final size. Where the final size is that whole
// multiple the picture is nearest neighbour exactly; elsewhere every source row
// and column is as wide as the next, only its edges blended, where nearest
// neighbour alone would make rows 2 pixels high beside rows of 3.
class SharpScaler {
  public:
    // What output pixel i of d shows of s source pixels: source pixels first
    // and second blended, second weighing weight/256. The output pixel's centre
    // in the whole-multiple picture of k*s pixels, k = max(1, d / s), is at
    // (i + 1/2) * k s / d - 1/2; the two pixels there are blended linearly.
    struct Tap {
        int first = 0, second = 0, weight = 0;
        friend bool operator==(const Tap&, const Tap&) = default;
    };
    static std::vector<Tap> taps(int s, int d);

    // As scale_picture: spans of the w x h output's rows, in ascending order.
    void scale(const pc::Frame& frame, int w, int h, uint32_t* out, int pitch_px,
               const std::vector<RowSpan>& spans);
    // As changed_spans: the output rows (of h) whose pixels come from the
    // source rows (of height) marked in changed.
    void changed_spans(const std::vector<uint8_t>& changed, int height, int h,
                       std::vector<RowSpan>& spans);

    // The window's way, pixel by pixel: draws into the w x h output only
    // the pixels that show source pixels which differ from the picture this
    // scaler drew last time (the whole output when whole, at a new size, or
    // the first time). changed marks the source rows that may differ (the
    // raster's changed rows); the others are taken as they were. The output
    // rectangles drawn go into drawn, top to bottom, none when nothing
    // changed; together they cover every output pixel that changed.
    // changed_pixels, when given, narrows the rows marked to the pixels
    // marked in it ((width + 63) / 64 words a row, a bit a pixel, as the
    // raster's changed_pixels()): only those are compared, and the others
    // taken as they were.
    void update(const pc::Frame& frame, const std::vector<uint8_t>& changed, bool whole, int w,
                int h, uint32_t* out, int pitch_px, std::vector<Rect>& drawn,
                const std::vector<uint64_t>* changed_pixels = nullptr);

  private:
    void prepare(int width, int height, int w, int h);
    // The output row of source row sy, scaled across, in a slot other than avoid.
    int scaled_row(const pc::Frame& frame, int sy, int avoid);
    // update()'s steps: the runs of source row sy whose pixels differ from
    // the picture drawn last time (of those marked in maybe, when given: the
    // row's words), which takes them; output row y's columns first to
    // last - 1 drawn from that picture.
    void find_changes(const pc::Frame& frame, int sy, const uint64_t* maybe);
    void draw_columns(int y, int first, int last, uint32_t* out, int pitch_px) const;

    int width_ = 0, height_ = 0, w_ = 0, h_ = 0;
    std::vector<Tap> columns_, rows_;
    std::vector<uint32_t> packed_;   // a source row as pixels
    std::vector<uint32_t> slot_[2];  // two source rows scaled across
    int slot_row_[2] = {-1, -1};
    // update()'s: the picture drawn last time, as pixels,
    // the output columns and rows each source column and row reaches
    // (source columns a to b - 1: output columns column_first_[a] to
    // column_end_[b] - 1), and the changed runs found, in output columns,
    // runs_[row_runs_[sy]] to runs_[row_runs_[sy + 1]] - 1 for source row sy.
    std::vector<uint32_t> drawn_;
    std::vector<int> column_first_, column_end_;
    bool columns_blend_ = false;  // some output column blends two source columns
    int column_times_ = 0;        // output columns a source column, when a whole number
    std::vector<RowSpan> runs_, merged_;
    std::vector<uint64_t> changed_pixels_;  // a bit for each pixel of a source row
    std::vector<int> row_runs_;
};

// The speaker as the window plays it: the volume (50 of 100 is the samples
// unchanged, 100 twice as loud) and a gentle one-pole low-pass at about 8 kHz
// that rounds the square wave's edges, as a small cone did.
class SpeakerFilter {
  public:
    static constexpr double kCutoffHz = 8000;
    // Another cutoff only for the tests, which show a wrong one is caught.
    explicit SpeakerFilter(int volume, double cutoff_hz = kCutoffHz);
    void set_volume(int volume) { gain_ = volume / 50.0; }
    void process(const std::vector<int16_t>& in, std::vector<int16_t>& out);

  private:
    double gain_;
    double a_;
    double state_ = 0;
};

}  // namespace host::window
