/*
 * Decides which emulated frames go into a recording and when, and turns their pixels into what the
 * encoders take. Timeline maps a frame's span of nanoseconds to zero or more slots with
 * presentation times, counted from the first frame it accepts, so frames must come in order. For
 * video, Scaler enlarges the picture and marks the rows that changed, and the to_yuv420 functions
 * convert only row pairs with such a mark. For GIFs, GifPictures maps colours to palette entries
 * and shrinks or stretches the result to a fixed size. Scaler and GifPictures both remember the
 * previous picture, so each instance serves one sequence.
 */
#include "host/record/layout.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "pc/speaker_sound.h"
#include "pc/timing.h"
#include "pc/vga_timing.h"

namespace host::video {

Rational frame_time_base() {
    // kFrameNumerator / kFrameDenominator ns, in seconds, in lowest terms.
    const uint64_t num = pc::vga_timing::kFrameNumerator;
    const uint64_t den = pc::vga_timing::kFrameDenominator * pc::timing::kNsPerSecond;
    // Reduced before the casts, because the product with a billion could be too large for the int
    // fields.
    const uint64_t g = std::gcd(num, den);
    return Rational{static_cast<int>(num / g), static_cast<int>(den / g)};
}

uint64_t sample_at_or_after(uint64_t t_ns) {
    // 48000 / 1e9 = 3 / 62500.
    static_assert(pc::SpeakerSound::kSampleRate == 48000);
    // Rounds up: sample 1 lies at 20833.33 ns, so t = 20833 gives 1 and t = 20834 gives 2.
    return (t_ns * 3 + 62499) / 62500;
}

uint64_t samples_end_ns(uint64_t samples) {
    // Also rounds up to a whole nanosecond: one sample ends at 62502 / 3 = 20834, three at exactly
    // 62500.
    return (samples * 62500 + 2) / 3;
}

Timeline::Timeline(uint32_t fps, uint64_t from_ns, std::optional<uint64_t> to_ns, bool gif)
    : fps_(fps), from_ns_(from_ns), to_ns_(to_ns), gif_(gif) {}

Rational Timeline::time_base() const {
    // A GIF counts in hundredths of a second whatever the rate, so slots_of() has to convert its
    // indexes to that unit.
    if (gif_) return Rational{1, 100};
    if (fps_ == 0) return frame_time_base();
    return Rational{1, static_cast<int>(fps_)};
}

uint64_t Timeline::refresh_ns(uint64_t j) const {
    // Multiplies before dividing, so the rounding never accumulates: at 60 a second, refresh 1 is
    // at 16666666 and refresh 3 at 50000000. Needs fps_ above zero; the callers handle 0 (the PC's
    // own frames) before coming here.
    return from_ns_ + j * pc::timing::kNsPerSecond / fps_;
}

uint64_t Timeline::first_refresh_at(uint64_t t_ns) const {
    if (t_ns <= from_ns_) return 0;
    // The least j with j * 1e9 / fps >= t - from, exactly.
    return ((t_ns - from_ns_) * fps_ + pc::timing::kNsPerSecond - 1) / pc::timing::kNsPerSecond;
}

// Foretells whether slots_of() would give this frame a slot, without recording a first frame. The
// two must apply the same tests, or the caller would skip a picture that is needed or prepare one
// that is not.
bool Timeline::wants(uint64_t frame, uint64_t next_ns) const {
    const uint64_t start = pc::vga_timing::frame_start_ns(frame);
    if (next_ns <= from_ns_ || over(start)) return false;
    if (fps_ == 0) return kept(first_frame_ ? frame - *first_frame_ : 0);
    // The frame owns the refreshes from its start up to, but not including, the next frame's
    // start, so no refresh falls to two frames. A short frame between two refreshes owns none.
    const uint64_t j0 = first_refresh_at(start), end = first_refresh_at(next_ns);
    // Before any slot was given, this frame's own first refresh would become number 0.
    const uint64_t base = first_frame_.value_or(j0);
    for (uint64_t j = j0; j < end && !over(refresh_ns(j)); ++j)
        if (kept(j - base)) return true;
    return false;
}

// Appends to out without clearing it. The first frame or refresh accepted fixes the zero of all
// later times, and the unsigned subtractions from it rely on nothing earlier coming afterwards.
void Timeline::slots_of(uint64_t frame, uint64_t next_ns, std::vector<Slot>& out) {
    const uint64_t start = pc::vga_timing::frame_start_ns(frame);
    if (next_ns <= from_ns_ || over(start)) return;
    if (fps_ == 0) {
        if (!first_frame_) {
            first_frame_ = frame;
            start_ns_ = start;
        }
        const uint64_t index = frame - *first_frame_;
        if (!kept(index)) return;
        int64_t pts = static_cast<int64_t>(index);
        if (gif_) {
            // The frame's own time in hundredths, rounded to the nearest.
            const Rational f = frame_time_base();
            // Adding half the divisor rounds to nearest. Each time comes from the index itself,
            // not from the slot before, so the error stays within half a hundredth.
            pts = static_cast<int64_t>((index * f.num * 100 * 2 + f.den) / (2 * uint64_t(f.den)));
        }
        // The slot carries the frame's true start, which may lie before from_ns_ when the frame
        // was already showing at that moment.
        out.push_back(Slot{pts, start});
        return;
    }
    const uint64_t end = first_refresh_at(next_ns);
    for (uint64_t j = first_refresh_at(start); j < end; ++j) {
        const uint64_t t = refresh_ns(j);
        if (over(t)) break;
        if (!first_frame_) {
            first_frame_ = j;  // for a display rate, the first refresh's number
            start_ns_ = t;
        }
        const uint64_t index = j - *first_frame_;
        if (!kept(index)) continue;
        // At 60 a second, indexes 1, 2 and 3 become 260 / 120 = 2, 460 / 120 = 3 and 660 / 120 = 5
        // hundredths.
        const int64_t pts = gif_ ? static_cast<int64_t>((index * 100 * 2 + fps_) / (2 * fps_))
                                 : static_cast<int64_t>(index);
        out.push_back(Slot{pts, t});
    }
}

Scaler::Scaler(int width, int height)
    : width_(width),
      height_(height),
      pixels_(static_cast<size_t>(width) * height, 0xFF000000u),
      changed_(static_cast<size_t>(height), 0),
      row_(static_cast<size_t>(width)) {}

// Works out the column weights and row ranges for one source size; scale() calls it again only
// when that size changes. The two weights of a tap add up to source_width, which scale() divides
// by.
void Scaler::prepare(int source_width, int source_height) {
    const int sw = source_width, w = width_;
    taps_.assign(static_cast<size_t>(w), Tap{});
    for (int x = 0; x < w; ++x) {
        Tap& t = taps_[x];
        if (sw > w) {
            // Narrower than the source (no size allowed asks for it): the nearest column.
            t.first = static_cast<int>((2 * int64_t{x} + 1) * sw / (2 * int64_t{w}));
            t.w = {sw, 0};
            continue;
        }
        // Output column x covers [x sw, (x + 1) sw) where source column i is
        // [i w, (i + 1) w): one column, or the end of one and the start of the next.
        const int64_t begin = int64_t{x} * sw, end = begin + sw;
        // With 2 source columns on 3 output columns, x = 1 covers [2, 4) and the boundary is at 3,
        // so it takes weights 1 and 1 from columns 0 and 1; x = 0 and x = 2 take one column whole.
        // The last output column ends on the last boundary, so no tap reads past the row.
        t.first = static_cast<int>(begin / w);
        const int64_t boundary = int64_t{t.first + 1} * w;
        if (end <= boundary) {
            t.w = {sw, 0};
        } else {
            t.w = {static_cast<int>(boundary - begin), static_cast<int>(end - boundary)};
        }
    }
    // Output row y shows the source row under its centre.
    first_row_.assign(static_cast<size_t>(source_height) + 1, height_);
    source_row_.resize(static_cast<size_t>(height_));
    // Runs upwards from the bottom so that the smallest y showing a source row is the one that
    // stays.
    for (int y = height_ - 1; y >= 0; --y) {
        const int sy =
            static_cast<int>((2 * int64_t{y} + 1) * source_height / (2 * int64_t{height_}));
        first_row_[sy] = y;
        source_row_[y] = sy;
    }
    // Source row sy fills output rows first_row_[sy] up to first_row_[sy + 1]. A source row that
    // is never shown takes its successor's start, which makes its range empty: 4 rows shown on 2
    // give 0, 0, 1, 1, 2, so only rows 1 and 3 appear.
    for (int sy = source_height - 1; sy >= 0; --sy)
        first_row_[sy] = std::min(first_row_[sy], first_row_[sy + 1]);
}

namespace {
inline uint32_t pack(const uint8_t* rgb) {
    return 0xFF000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
}
}  // namespace

void Scaler::scale(const pc::Frame& picture) {
    const bool anew = picture.width != last_.width || picture.height != last_.height;
    if (anew) prepare(picture.width, picture.height);
    // The marks describe only the step from the previous call. A buffer that missed a call needs
    // that call's rows too.
    std::fill(changed_.begin(), changed_.end(), 0);
    const int sw = picture.width;
    const size_t stride = static_cast<size_t>(sw) * 3;
    // When the width is an exact multiple, each pixel is simply repeated and no blending is
    // needed.
    const bool whole = sw > 0 && width_ % sw == 0;
    for (int sy = 0; sy < picture.height; ++sy) {
        const uint8_t* src = picture.rgb.data() + sy * stride;
        // The size test must come first: after a change of size, the old rows have another length
        // and place, and every row has to be redone.
        if (!anew && std::memcmp(src, last_.rgb.data() + sy * stride, stride) == 0) continue;
        uint32_t* o = row_.data();
        if (whole) {
            const int n = width_ / sw;
            for (int x = 0; x < sw; ++x, src += 3, o += n) std::fill_n(o, n, pack(src));
        } else {
            for (const Tap& t : taps_) {
                const uint8_t* a = src + t.first * 3;
                if (t.w[1] == 0) {
                    *o++ = pack(a);
                    continue;
                }
                const uint8_t* b = a + 3;
                uint32_t c = 0xFF000000u;
                for (int i = 0; i < 3; ++i) {
                    // Half of sw rounds to nearest. As the weights add up to sw, the result cannot
                    // pass 255.
                    const int v = (a[i] * t.w[0] + b[i] * t.w[1] + sw / 2) / sw;
                    c |= static_cast<uint32_t>(v) << (16 - 8 * i);
                }
                *o++ = c;
            }
        }
        for (int y = first_row_[sy]; y < first_row_[sy + 1]; ++y) {
            std::copy(row_.begin(), row_.end(), pixels_.begin() + static_cast<size_t>(y) * width_);
            changed_[y] = 1;
        }
    }
    last_ = picture;
}

namespace {

// BT.709's luma weights 0.2126, 0.7152, 0.0722, scaled to 219 (Y) and 224
// (Cb, Cr) steps of 255, in units of 1/65536.
struct Coefficients {
    // The first letter is the result (y for luma, b for Cb, r for Cr), the second the colour
    // component it weighs.
    int yr, yg, yb, br, bg, bb, rr, rg, rb;
};
constexpr int fixed(double v) {
    // The cast cuts towards zero, so the half is added away from zero for either sign.
    return static_cast<int>(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}
constexpr Coefficients make_coefficients() {
    const double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
    const double ys = 219.0 / 255.0, cs = 224.0 / 255.0;
    return Coefficients{fixed(kr * ys),
                        fixed(kg * ys),
                        fixed(kb * ys),
                        fixed(-kr / (2 * (1 - kb)) * cs),
                        fixed(-kg / (2 * (1 - kb)) * cs),
                        fixed(0.5 * cs),
                        fixed(0.5 * cs),
                        fixed(-kg / (2 * (1 - kr)) * cs),
                        fixed(-kb / (2 * (1 - kr)) * cs)};
}
constexpr Coefficients kC = make_coefficients();

inline uint8_t luma(uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // Adds the offset of 16 and a half for rounding: black gives 16 and white 235.
    return static_cast<uint8_t>((kC.yr * r + kC.yg * g + kC.yb * b + (16 << 16) + (1 << 15)) >> 16);
}
// Cb and Cr of the sums of four pixels' components (32 bits hold them: each
// weight is below 2^15, each sum at most 1020).
inline uint8_t chroma(int c_r, int c_g, int c_b, int r4, int g4, int b4) {
    // Two more bits than luma are shifted out because the inputs are sums of four pixels. The
    // offset of 128 keeps the total positive before the shift; greys give 128 and pure blue a Cb
    // of 240.
    return static_cast<uint8_t>((c_r * r4 + c_g * g4 + c_b * b4 + (128 << 18) + (1 << 17)) >> 18);
}

}  // namespace

Yuv bt709(uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t p = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
    // Four times each component stands for a 2x2 block of one colour, so this agrees with what the
    // row conversion writes for a flat area.
    return Yuv{luma(p), chroma(kC.br, kC.bg, kC.bb, r * 4, g * 4, b * 4),
               chroma(kC.rr, kC.rg, kC.rb, r * 4, g * 4, b * 4)};
}

void to_yuv420(const uint32_t* pixels, int width, int height, const std::vector<uint8_t>& changed,
               const std::vector<int>& source_row, const Planes& out) {
    to_yuv420_rows(pixels, width, 0, height, changed, source_row, out);
}

// Bands can run side by side if they start on even rows, since two rows share one chroma row.
// Skipped pairs keep what the planes already hold, so out must contain the earlier picture
// wherever changed is 0.
void to_yuv420_rows(const uint32_t* pixels, int width, int first_row, int end_row,
                    const std::vector<uint8_t>& changed, const std::vector<int>& source_row,
                    const Planes& out) {
    for (int y = first_row; y + 1 < end_row; y += 2) {
        if (!changed[y] && !changed[y + 1]) continue;
        uint8_t* y0 = out.y + static_cast<size_t>(y) * out.y_pitch;
        uint8_t* y1 = y0 + out.y_pitch;
        uint8_t* cb = out.cb + static_cast<size_t>(y / 2) * out.c_pitch;
        uint8_t* cr = out.cr + static_cast<size_t>(y / 2) * out.c_pitch;
        // Looks back only within the band, as the rows above may belong to another thread. The
        // pair above shows the same source row, so it was marked changed along with this one and
        // is up to date.
        if (y >= first_row + 2 && source_row[y - 2] == source_row[y] &&
            source_row[y - 1] == source_row[y] && source_row[y + 1] == source_row[y]) {
            // Four rows of one source row: the pair above, converted already.
            std::memcpy(y0, y0 - 2 * out.y_pitch, static_cast<size_t>(width));
            std::memcpy(y1, y1 - 2 * out.y_pitch, static_cast<size_t>(width));
            std::memcpy(cb, cb - out.c_pitch, static_cast<size_t>(width / 2));
            std::memcpy(cr, cr - out.c_pitch, static_cast<size_t>(width / 2));
            continue;
        }
        const uint32_t* top = pixels + static_cast<size_t>(y) * width;
        const uint32_t* bottom = top + width;
        for (int x = 0; x < width; ++x) {
            y0[x] = luma(top[x]);
            y1[x] = luma(bottom[x]);
        }
        for (int x = 0; x + 1 < width; x += 2) {
            const uint32_t a = top[x], b = top[x + 1], c = bottom[x], d = bottom[x + 1];
            const int r4 = static_cast<int>(((a >> 16) & 0xFF) + ((b >> 16) & 0xFF) +
                                            ((c >> 16) & 0xFF) + ((d >> 16) & 0xFF));
            const int g4 = static_cast<int>(((a >> 8) & 0xFF) + ((b >> 8) & 0xFF) +
                                            ((c >> 8) & 0xFF) + ((d >> 8) & 0xFF));
            const int b4 = static_cast<int>((a & 0xFF) + (b & 0xFF) + (c & 0xFF) + (d & 0xFF));
            cb[x / 2] = chroma(kC.br, kC.bg, kC.bb, r4, g4, b4);
            cr[x / 2] = chroma(kC.rr, kC.rg, kC.rb, r4, g4, b4);
        }
    }
}

namespace {

// Colours to palette entries for one picture: at most 256 colours a frame,
// looked up in an open-addressed table.
class ColourTable {
  public:
    // Needed before first use: the arrays start as zeros, and a zero key would read as black
    // already stored.
    void clear() { keys_.fill(kEmpty); }
    // The entry stored for rgb, or -1.
    int find(uint32_t rgb) const {
        // Ends at the colour or at an empty slot, so the table must never fill up; 256 colours in
        // 2048 slots leave plenty.
        for (size_t i = hash(rgb);; i = (i + 1) & kMask) {
            if (keys_[i] == kEmpty) return -1;
            if (keys_[i] == rgb) return values_[i];
        }
    }
    void put(uint32_t rgb, int value) {
        size_t i = hash(rgb);
        while (keys_[i] != kEmpty && keys_[i] != rgb) i = (i + 1) & kMask;
        keys_[i] = rgb;
        values_[i] = value;
    }

  private:
    static constexpr size_t kSize = 2048, kMask = kSize - 1;
    // No 24-bit colour can equal this, so it is free to mark empty slots.
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    // The shift leaves the top 11 bits of the product, just the range 0 to 2047.
    static size_t hash(uint32_t rgb) { return (rgb * 2654435761u) >> 21 & kMask; }
    std::array<uint32_t, kSize> keys_{};
    std::array<int, kSize> values_{};
};

inline uint32_t rgb_at(const uint8_t* p) {
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

}  // namespace

void GifPictures::convert(const pc::Frame& picture, const std::array<pc::Rgb6, 256>& dac,
                          GifFrame& out) {
    out.pixels.assign(static_cast<size_t>(kGifWidth) * kGifHeight, 0);
    // An empty picture gives all pixels entry 0 and leaves out.palette and the remembered picture
    // as they were.
    if (picture.width <= 0 || picture.height <= 0) return;
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
    // The picture's colours, in the order they first appear.
    ColourTable seen;
    seen.clear();
    std::vector<uint32_t> colours;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t c = rgb_at(&picture.rgb[i * 3]);
        if (seen.find(c) >= 0) continue;
        seen.put(c, 0);
        colours.push_back(c);
    }
    // Taken from the DAC at the first picture with any pixels; later DAC changes reach a frame
    // only through its missing colours.
    if (!global_) {
        std::array<uint32_t, 256> g{};
        for (size_t i = 0; i < 256; ++i)
            g[i] = 0xFF000000u | uint32_t{pc::dac_to_8bit(dac[i].r)} << 16 |
                   uint32_t{pc::dac_to_8bit(dac[i].g)} << 8 | pc::dac_to_8bit(dac[i].b);
        global_ = g;
    }
    // Each colour to the first entry of the global palette that holds it;
    // the rest need entries of their own.
    std::array<uint32_t, 256> palette = *global_;
    ColourTable lowest;
    lowest.clear();
    // Goes downwards because put() overwrites: a colour held by entries 0 and 200 ends up at 0,
    // and 200 counts as free.
    for (int i = 255; i >= 0; --i) lowest.put(palette[i] & 0xFFFFFF, i);
    std::array<bool, 256> used{};
    std::vector<uint32_t> missing;
    for (const uint32_t c : colours) {
        const int e = lowest.find(c);
        if (e >= 0) {
            used[e] = true;
        } else {
            missing.push_back(c);
        }
    }
    // Entries this picture leaves free, last first: a missing colour goes there.
    std::vector<int> free_entries;
    for (int i = 255; i >= 0; --i)
        if (!used[i]) free_entries.push_back(i);
    // (A VGA picture has at most 256 colours, all the DAC's but a blanked
    // screen's black, so there is always room.)
    ColourTable entry_of;
    entry_of.clear();
    for (const uint32_t c : colours) {
        const int e = lowest.find(c);
        if (e >= 0) entry_of.put(c, e);
    }
    size_t next_free = 0;
    for (const uint32_t c : missing) {
        const int e = next_free < free_entries.size() ? free_entries[next_free++] : 0;
        palette[e] = 0xFF000000u | c;
        used[e] = true;
        entry_of.put(c, e);
    }
    const bool first = last_pixels_.empty();
    // Must precede the comparison and copy below: with its extra colours made global, the first
    // picture's palette equals the global one.
    if (first && !missing.empty()) global_ = palette;  // the first picture's colours all in it
    if (!first && missing.empty() && last_palette_ != *global_) {
        // Written against the global palette, an entry both pictures use must
        // show the same colour in both, or the encoder would keep the old one.
        std::array<bool, 256> last_used{};
        for (const uint8_t p : last_pixels_) last_used[p] = true;
        bool clash = false;
        for (int i = 0; i < 256 && !clash; ++i)
            clash = used[i] && last_used[i] && last_palette_[i] != palette[i];
        // Say the last picture put blue in entry 255, where the global palette has red, and this
        // one uses the red. Changing one bit of an entry no pixel uses cannot be seen, but makes
        // the palette differ from the global one.
        if (clash && next_free < free_entries.size())
            palette[free_entries[next_free]] ^= 1;  // an unused entry: now a palette of its own
    }

    numbers_.resize(count);
    // Not a possible pixel value, so the first pixel is looked up; after that, runs of one colour
    // skip the table.
    uint32_t last_c = 0xFFFFFFFFu;
    uint8_t last_e = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t c = rgb_at(&picture.rgb[i * 3]);
        if (c != last_c) {
            last_c = c;
            last_e = static_cast<uint8_t>(entry_of.find(c));
        }
        numbers_[i] = last_e;
    }

    // Nearest neighbour to 640x480; 720 wide drops each cell's ninth column.
    out.pixels.resize(static_cast<size_t>(kGifWidth) * kGifHeight);
    // For 720 columns, x = 7 reads column 7 and x = 8 reads column 9, and the last, x = 639, reads
    // 79 * 9 + 7 = 718.
    std::vector<int> column(kGifWidth);
    for (int x = 0; x < kGifWidth; ++x)
        column[x] =
            picture.width == 720
                ? x / 8 * 9 + x % 8
                : static_cast<int>((2 * int64_t{x} + 1) * picture.width / (2 * int64_t{kGifWidth}));
    for (int y = 0; y < kGifHeight; ++y) {
        const int sy =
            static_cast<int>((2 * int64_t{y} + 1) * picture.height / (2 * int64_t{kGifHeight}));
        const uint8_t* src = numbers_.data() + static_cast<size_t>(sy) * picture.width;
        uint8_t* o = out.pixels.data() + static_cast<size_t>(y) * kGifWidth;
        for (int x = 0; x < kGifWidth; ++x) o[x] = src[column[x]];
    }
    out.palette = palette;
    // Kept as written, with any changed entry, since the next call's clash test compares against
    // what this frame really showed.
    last_palette_ = palette;
    last_pixels_ = out.pixels;
}

}  // namespace host::video
