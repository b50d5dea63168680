// A video's pictures and times, kept apart from FFmpeg so they can be tested
// on their own (the formats and sizes are core's, for the options): which
// displayed frames a clip shows and when, the picture scaled to the output size, its 4:2:0 colour,
// and the GIF's palette.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/core/video_formats.h"
#include "pc/raster.h"
#include "pc/vga.h"

namespace host::video {

// A time base: num / den seconds.
struct Rational {
    int num = 0, den = 1;
};

// The time base in which each displayed frame of the VGA falls on a whole
// number: one frame, 359200 dots at 25.175 MHz, is 1796/125875 s exactly.
Rational frame_time_base();

// One picture of the clip: its presentation time in the clip's time base,
// and the emulated time at which it is shown.
struct Slot {
    int64_t pts = 0;
    uint64_t time_ns = 0;
};

// Which displayed frames a clip shows, and when.
//
// Without a display rate, every frame the VGA shows from the one on show at
// from_ns to the last that starts before to_ns: slot k is the clip's k-th
// frame, at the frame's own start, and the clip starts with the first one.
// With a rate (a 60 Hz display), refresh j at from_ns + j / fps shows the
// frame on show at that moment (the newest whose picture has begun: the PC's
// frame is complete when it starts, as the raster takes it then). A GIF keeps
// every second slot, stamped in hundredths of a second rounded from the slot's
// own time, so the rounding never adds up.
class Timeline {
  public:
    Timeline(uint32_t fps, uint64_t from_ns, std::optional<uint64_t> to_ns, bool gif);

    Rational time_base() const;
    // Whether frame number frame, on show until next_ns, gives the clip a picture.
    bool wants(uint64_t frame, uint64_t next_ns) const;
    // The slots that show frame number frame; frames come in order.
    void slots_of(uint64_t frame, uint64_t next_ns, std::vector<Slot>& out);
    // The clip's first moment, once its first frame has come.
    std::optional<uint64_t> start_ns() const { return start_ns_; }
    // No frame from t_ns on is wanted any more.
    bool over(uint64_t t_ns) const { return to_ns_ && t_ns >= *to_ns_; }
    std::optional<uint64_t> to_ns() const { return to_ns_; }

  private:
    // Refresh j's emulated time, rounded down to the nanosecond.
    uint64_t refresh_ns(uint64_t j) const;
    // The first refresh at or after t_ns.
    uint64_t first_refresh_at(uint64_t t_ns) const;
    bool kept(uint64_t index) const { return !gif_ || index % 2 == 0; }

    uint32_t fps_;
    uint64_t from_ns_;
    std::optional<uint64_t> to_ns_;
    bool gif_;
    std::optional<uint64_t> first_frame_;
    std::optional<uint64_t> start_ns_;
};

// The first sample (at 48 kHz) at or after t_ns, and the time a sample count
// ends at, rounded up to the nanosecond.
uint64_t sample_at_or_after(uint64_t t_ns);
uint64_t samples_end_ns(uint64_t samples);

// The picture at the output size, as 32-bit pixels 0xFFRRGGBB (in memory
// B, G, R, 255: FFmpeg's bgr0 on a little-endian host). Rows: whole
// repeats (x 6 for 200 rows, x 3 for 400 at 1200 high). Columns: each output
// column the area average of the source columns it covers, which is a
// whole-number nearest-neighbour scale to at least the width followed by one
// area-average step down to it: 320 wide goes x 5 untouched, 720 wide
// (1600 / 720 = 2.22) keeps every source column whole but for one blended
// output column where two meet. Only the source rows that differ from the
// last picture are scaled again.
class Scaler {
  public:
    Scaler(int width, int height);
    void scale(const pc::Frame& picture);
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint32_t>& pixels() const { return pixels_; }
    // Per output row: whether the last scale() wrote it anew.
    const std::vector<uint8_t>& changed_rows() const { return changed_; }
    // Per output row: the source row it shows (rows of one source row are alike).
    const std::vector<int>& source_rows() const { return source_row_; }

  private:
    struct Tap {
        int first = 0;           // the first source column it covers
        std::array<int, 2> w{};  // weights of that column and the next, summing to the source width
    };
    void prepare(int source_width, int source_height);

    int width_, height_;
    std::vector<uint32_t> pixels_;
    std::vector<uint8_t> changed_;
    pc::Frame last_;  // the source picture the pixels show
    std::vector<Tap> taps_;
    std::vector<int> first_row_;  // per source row, its first output row (and one past the last)
    std::vector<int> source_row_;
    std::vector<uint32_t> row_;
};

// BT.709 in the limited range (what players assume for HD sizes, and what the
// streams are tagged with): 8-bit RGB to Y, Cb, Cr.
struct Yuv {
    uint8_t y = 0, cb = 0, cr = 0;
};
Yuv bt709(uint8_t r, uint8_t g, uint8_t b);

// The 0xFFRRGGBB pixels of a width x height picture into 4:2:0 planes (each
// chroma sample the average of its 2 x 2 pixels' colour), only the pairs of
// rows that hold a changed row. source_row: per row, the source row it shows
// (a pair whose four rows, with the pair above, show one is copied from it).
// Width and height are even.
struct Planes {
    uint8_t* y = nullptr;
    uint8_t* cb = nullptr;
    uint8_t* cr = nullptr;
    int y_pitch = 0, c_pitch = 0;
};
void to_yuv420(const uint32_t* pixels, int width, int height, const std::vector<uint8_t>& changed,
               const std::vector<int>& source_row, const Planes& out);
// The same for the pairs of rows from first_row (even) to end_row alone, which
// reads no row outside them: bands of a picture converted side by side give
// the picture's bytes.
void to_yuv420_rows(const uint32_t* pixels, int width, int first_row, int end_row,
                    const std::vector<uint8_t>& changed, const std::vector<int>& source_row,
                    const Planes& out);

// A GIF frame: colour numbers at 640x480 and the palette they index
// (0xFFRRGGBB, as FFmpeg's pal8 takes it).
struct GifFrame {
    std::vector<uint8_t> pixels;
    std::array<uint32_t, 256> palette{};
};

// The GIF's pictures and palettes. The palette of the clip's first frame is
// the DAC's 256 colours then, which the GIF keeps as its global palette; a
// later frame whose colours are all in it (palette cycling moves colours
// between entries, it adds none) is written against it, as what changed
// since the frame before; a frame with colours of its own (a fade) carries
// its own palette, the global one with its new colours in entries it does not
// use, and is written whole. The encoder compares colour numbers with the
// frame before, so a frame written against the global palette after one with
// its own is given its own too whenever an entry they both use differs.
// Pictures: 320x200 twice as wide, each row two or three times (nearest
// neighbour at 2.4); 720x400 without each cell's ninth column (the 8-dot cell
// a VGA also drew), its rows as 320x200's.
class GifPictures {
  public:
    void convert(const pc::Frame& picture, const std::array<pc::Rgb6, 256>& dac, GifFrame& out);

  private:
    std::optional<std::array<uint32_t, 256>> global_;
    std::array<uint32_t, 256> last_palette_{};
    std::vector<uint8_t> last_pixels_;
    std::vector<uint8_t> numbers_;  // the source picture as colour numbers
};

}  // namespace host::video
