#include "host/core/window_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace host::window {

Rect monitor_shape(int width, int /*height*/) {
    return Rect{0, 0, width, width * 3 / 4};
}

Rect picture_rect(int win_w, int win_h, int width, int height, bool fit) {
    const Rect shape = monitor_shape(width, height);
    Rect r;
    const int n = std::min(win_w / shape.w, win_h / shape.h);
    if (!fit && n >= 1) {
        r.w = shape.w * n;
        r.h = shape.h * n;
    } else {
        // As wide as the window, or as high, whichever runs out first.
        r.w = std::min(win_w, win_h * 4 / 3);
        r.h = std::min(win_h, r.w * 3 / 4);
    }
    r.w = std::max(r.w, 1);
    r.h = std::max(r.h, 1);
    r.x = (win_w - r.w) / 2;
    r.y = (win_h - r.h) / 2;
    return r;
}

int default_scale(int desk_w, int desk_h) {
    const Rect shape = monitor_shape(720, 400);
    return std::max(1, std::min(desk_w / shape.w, desk_h / shape.h));
}

int first_output_row(int sy, int height, int h) {
    // The least y with (2y + 1) * height / 2h >= sy, i.e. (2y + 1) height >= 2 h sy.
    const int64_t over = 2 * int64_t{h} * sy - height;
    if (over <= 0) return 0;
    return static_cast<int>((over + 2 * int64_t{height} - 1) / (2 * int64_t{height}));
}

void changed_spans(const std::vector<uint8_t>& changed, int height, int h,
                   std::vector<RowSpan>& spans) {
    spans.clear();
    for (int y = 0; y < height;) {
        if (!changed[y]) {
            ++y;
            continue;
        }
        int end = y;
        while (end < height && changed[end]) ++end;
        const int top = first_output_row(y, height, h);
        const int bottom = first_output_row(end, height, h);
        if (top < bottom && !spans.empty() && top <= spans.back().last) {
            spans.back().last = bottom;
        } else if (top < bottom) {
            spans.push_back({top, bottom});
        }
        y = end;
    }
}

bool picture_blinks(const pc::Vga& vga, uint64_t frame, bool blink) {
    pc::Frame a, b;
    pc::render_frame(vga, frame, a, blink);
    for (uint64_t later : {frame + 8, frame + 16, frame + 24}) {
        pc::render_frame(vga, later, b, blink);
        if (a.rgb != b.rgb) return true;
    }
    return false;
}

namespace {
template <PixelOrder order>
uint32_t pack(const uint8_t* rgb) {
    if constexpr (order == PixelOrder::Argb)
        return 0xFF000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
    // R, G, B, A in memory: the byte order of a little-endian 32-bit word, as
    // the page's WebAssembly always has it.
    return 0xFF000000u | uint32_t{rgb[2]} << 16 | uint32_t{rgb[1]} << 8 | rgb[0];
}

template <PixelOrder order>
void scale_spans(const pc::Frame& frame, int w, int h, uint32_t* out, int pitch_px,
                 const std::vector<RowSpan>& spans);
}  // namespace

void scale_picture(const pc::Frame& frame, int w, int h, uint32_t* out, int pitch_px, int first_row,
                   int last_row) {
    if (last_row < 0 || last_row > h) last_row = h;
    scale_picture(frame, w, h, out, pitch_px, {RowSpan{first_row, last_row}});
}

void scale_picture(const pc::Frame& frame, int w, int h, uint32_t* out, int pitch_px,
                   const std::vector<RowSpan>& spans, PixelOrder order) {
    if (order == PixelOrder::Argb) {
        scale_spans<PixelOrder::Argb>(frame, w, h, out, pitch_px, spans);
    } else {
        scale_spans<PixelOrder::Rgba>(frame, w, h, out, pitch_px, spans);
    }
}

namespace {
template <PixelOrder order>
void scale_spans(const pc::Frame& frame, int w, int h, uint32_t* out, int pitch_px,
                 const std::vector<RowSpan>& spans) {
    std::vector<uint32_t> row(static_cast<size_t>(w));
    std::vector<int> column_of(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
        column_of[x] = static_cast<int>((2 * int64_t{x} + 1) * frame.width / (2 * int64_t{w})) * 3;
    // A whole number of output columns a source column: output column x
    // shows source column x / n exactly then.
    const int whole_times = frame.width > 0 && w % frame.width == 0 ? w / frame.width : 0;
    int built = -1;  // the source row that row holds
    for (const RowSpan& span : spans) {
        for (int y = std::max(span.first, 0); y < std::min(span.last, h); ++y) {
            const int sy = static_cast<int>((2 * int64_t{y} + 1) * frame.height / (2 * int64_t{h}));
            if (sy != built) {
                const uint8_t* src = &frame.rgb[static_cast<size_t>(sy) * frame.width * 3];
                uint32_t* o = row.data();
                if (whole_times == 2) {
                    // Mode 13h in a window of its usual sizes: its own loop, unrolled.
                    for (int x = 0; x < frame.width; ++x, src += 3, o += 2)
                        o[0] = o[1] = pack<order>(src);
                } else if (whole_times > 0) {
                    // Each source pixel packed once, then repeated.
                    for (int x = 0; x < frame.width; ++x, src += 3, o += whole_times)
                        std::fill_n(o, whole_times, pack<order>(src));
                } else {
                    for (int x = 0; x < w; ++x) o[x] = pack<order>(src + column_of[x]);
                }
                built = sy;
            }
            std::copy(row.begin(), row.end(), out + static_cast<size_t>(y) * pitch_px);
        }
    }
}
}  // namespace

// y[n] = y[n-1] + a (x[n] - y[n-1]), a = 1 - e^(-2 pi fc / fs).
SpeakerFilter::SpeakerFilter(int volume, double cutoff_hz)
    : gain_(volume / 50.0), a_(1.0 - std::exp(-2.0 * std::numbers::pi * cutoff_hz / 48000.0)) {}

std::vector<SharpScaler::Tap> SharpScaler::taps(int s, int d) {
    std::vector<Tap> out(static_cast<size_t>(std::max(d, 0)));
    if (s <= 0 || d <= 0) return out;
    const int k = std::max(1, d / s);
    const int64_t whole = int64_t{k} * s;  // the whole-multiple picture's pixels
    for (int i = 0; i < d; ++i) {
        // The centre at ((2i + 1) whole - d) / 2d in the whole-multiple picture.
        const int64_t at = (2 * int64_t{i} + 1) * whole - d;
        int64_t j = 0;
        int weight = 0;
        if (at > 0) {
            j = at / (2 * int64_t{d});
            weight = static_cast<int>(((at % (2 * int64_t{d})) * 256 + d) / (2 * int64_t{d}));
            if (weight == 256) ++j, weight = 0;
        }
        if (j >= whole - 1) j = whole - 1, weight = 0;
        Tap& t = out[static_cast<size_t>(i)];
        t.first = static_cast<int>(j / k);
        t.second = static_cast<int>((weight != 0 ? j + 1 : j) / k);
        t.weight = t.second == t.first ? 0 : weight;
    }
    return out;
}

void SharpScaler::prepare(int width, int height, int w, int h) {
    if (width == width_ && height == height_ && w == w_ && h == h_) return;
    width_ = width;
    height_ = height;
    w_ = w;
    h_ = h;
    columns_ = taps(width, w);
    rows_ = taps(height, h);
    packed_.resize(static_cast<size_t>(width));
    for (std::vector<uint32_t>& slot : slot_) slot.resize(static_cast<size_t>(w));
    // Output column x shows source columns columns_[x].first and .second,
    // both growing with x: source columns a to b - 1 reach the output columns
    // from the first whose second is a or more to the last whose first is
    // under b.
    column_first_.assign(static_cast<size_t>(width) + 1, w);
    column_end_.assign(static_cast<size_t>(width) + 1, w);
    for (int x = 0, by_second = 0, by_first = 0; x < w; ++x) {
        for (; by_second <= columns_[x].second; ++by_second) column_first_[by_second] = x;
        for (; by_first <= columns_[x].first; ++by_first) column_end_[by_first] = x;
    }
    column_times_ = width > 0 && w % width == 0 ? w / width : 0;
    columns_blend_ =
        std::any_of(columns_.begin(), columns_.end(), [](const Tap& t) { return t.weight != 0; });
    changed_pixels_.assign((static_cast<size_t>(width) + 63) / 64, 0);
    drawn_.clear();  // the next update draws it all
}

namespace {
// a and b blended, b weighing weight/256, rounded: the two bytes of red and
// blue side by side, then green.
inline uint32_t blend(uint32_t a, uint32_t b, int weight) {
    const uint32_t wb = static_cast<uint32_t>(weight), wa = 256 - wb;
    const uint32_t rb =
        (((a & 0xFF00FFu) * wa + (b & 0xFF00FFu) * wb + 0x800080u) >> 8) & 0xFF00FFu;
    const uint32_t g = (((a & 0x00FF00u) * wa + (b & 0x00FF00u) * wb + 0x008000u) >> 8) & 0x00FF00u;
    return 0xFF000000u | rb | g;
}
// The same for two pixels side by side in a 64-bit word: each channel in a
// 16-bit lane of its own, where a * (256 - weight) + b * weight + 128 fits.
inline uint64_t blend2(uint64_t a, uint64_t b, int weight) {
    constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
    constexpr uint64_t kHalf = 0x0080008000800080ull;
    const uint64_t wb = static_cast<uint64_t>(weight), wa = 256 - wb;
    const uint64_t rb = (((a & kLanes) * wa + (b & kLanes) * wb + kHalf) >> 8) & kLanes;
    const uint64_t g = ((((a >> 8) & kLanes) * wa + ((b >> 8) & kLanes) * wb + kHalf)) & ~kLanes;
    return 0xFF000000FF000000ull | rb | (g & 0x0000FF000000FF00ull);
}
}  // namespace

int SharpScaler::scaled_row(const pc::Frame& frame, int sy, int avoid) {
    for (int s = 0; s < 2; ++s)
        if (slot_row_[s] == sy) return s;
    const int s = avoid == 0 ? 1 : 0;
    const uint8_t* src = &frame.rgb[static_cast<size_t>(sy) * frame.width * 3];
    for (int x = 0; x < frame.width; ++x, src += 3) packed_[x] = pack<PixelOrder::Argb>(src);
    uint32_t* o = slot_[s].data();
    for (int x = 0; x < w_; ++x) {
        const Tap& t = columns_[x];
        o[x] =
            t.weight == 0 ? packed_[t.first] : blend(packed_[t.first], packed_[t.second], t.weight);
    }
    slot_row_[s] = sy;
    return s;
}

void SharpScaler::scale(const pc::Frame& frame, int w, int h, uint32_t* out, int pitch_px,
                        const std::vector<RowSpan>& spans) {
    if (frame.width <= 0 || frame.height <= 0 || w <= 0 || h <= 0) return;
    prepare(frame.width, frame.height, w, h);
    slot_row_[0] = slot_row_[1] = -1;  // the frame's rows are new
    for (const RowSpan& span : spans) {
        for (int y = std::max(span.first, 0); y < std::min(span.last, h); ++y) {
            const Tap& t = rows_[y];
            uint32_t* o = out + static_cast<size_t>(y) * pitch_px;
            const int a = scaled_row(frame, t.first, -1);
            if (t.weight == 0) {
                std::copy(slot_[a].begin(), slot_[a].end(), o);
                continue;
            }
            const int b = scaled_row(frame, t.second, a);
            const uint32_t* pa = slot_[a].data();
            const uint32_t* pb = slot_[b].data();
            for (int x = 0; x < w; ++x) o[x] = blend(pa[x], pb[x], t.weight);
        }
    }
}

void SharpScaler::draw_columns(int y, int first, int last, uint32_t* out, int pitch_px) const {
    const Tap& t = rows_[y];
    const uint32_t* a = &drawn_[static_cast<size_t>(t.first) * width_];
    const uint32_t* b = &drawn_[static_cast<size_t>(t.second) * width_];
    uint32_t* o = out + static_cast<size_t>(y) * pitch_px;
    const Tap* c = columns_.data();
    // As scale(): each source row scaled across, then the two rows blended;
    // a loop for each case, since most rows and columns blend nothing.
    if (column_times_ == 2) {
        // Mode 13h at twice its width, the window's usual case: two source
        // pixels at a time in one 64-bit word, each shown twice.
        int sx = first / 2;
        const int end = last / 2;
        uint32_t* to = o + 2 * sx;
        if (t.weight == 0) {
            for (; sx < end; ++sx, to += 2) to[0] = to[1] = a[sx];
            return;
        }
        for (; sx + 2 <= end; sx += 2, to += 4) {
            uint64_t pa, pb;
            std::memcpy(&pa, a + sx, 8);
            std::memcpy(&pb, b + sx, 8);
            const uint64_t p = blend2(pa, pb, t.weight);
            to[0] = to[1] = static_cast<uint32_t>(p);
            to[2] = to[3] = static_cast<uint32_t>(p >> 32);
        }
        if (sx < end) to[0] = to[1] = blend(a[sx], b[sx], t.weight);
        return;
    }
    if (!columns_blend_ && t.weight == 0) {
        for (int x = first; x < last; ++x) o[x] = a[c[x].first];
    } else if (!columns_blend_) {
        for (int x = first; x < last; ++x) o[x] = blend(a[c[x].first], b[c[x].first], t.weight);
    } else if (t.weight == 0) {
        for (int x = first; x < last; ++x)
            o[x] = c[x].weight == 0 ? a[c[x].first]
                                    : blend(a[c[x].first], a[c[x].second], c[x].weight);
    } else {
        for (int x = first; x < last; ++x) {
            const Tap& k = c[x];
            const uint32_t p =
                k.weight == 0 ? a[k.first] : blend(a[k.first], a[k.second], k.weight);
            const uint32_t q =
                k.weight == 0 ? b[k.first] : blend(b[k.first], b[k.second], k.weight);
            o[x] = blend(p, q, t.weight);
        }
    }
}

void SharpScaler::find_changes(const pc::Frame& frame, int sy, const uint64_t* maybe) {
    // Source pixels closer than this are one run: a run's own cost (its
    // cache lines begun in the window's memory, its rectangle) outweighs
    // drawing the pixels between; 16 measured cheapest for the intro.
    constexpr int kGap = 16;
    const size_t row = static_cast<size_t>(sy) * width_;
    const uint8_t* now = &frame.rgb[row * 3];
    uint32_t* was = &drawn_[row];
    // The pixels that differ from the picture drawn, a bit each, eight
    // pixels at a time; blocks that differ take the new pixels. Only the
    // packed picture is kept, the one the drawing reads anyway: each byte
    // kept besides is memory that is cold again at the next frame.
    bool any = false;
    const size_t width = static_cast<size_t>(width_);
    const size_t words = (width + 63) / 64;
    if (maybe != nullptr) {
        // Only the pixels marked: each compared on its own.
        for (size_t word = 0; word < words; ++word) {
            uint64_t differ = 0;
            for (uint64_t bits = maybe[word]; bits != 0; bits &= bits - 1) {
                const int bit = std::countr_zero(bits);
                const size_t x = word * 64 + static_cast<size_t>(bit);
                if (x >= width) break;
                const uint32_t p = pack<PixelOrder::Argb>(now + x * 3);
                if (p == was[x]) continue;
                was[x] = p;
                differ |= uint64_t{1} << bit;
            }
            changed_pixels_[word] = differ;
            any |= differ != 0;
        }
    }
    for (size_t x0 = 0; maybe == nullptr && x0 < width; x0 += 8) {
        const size_t n = std::min<size_t>(8, width - x0);
        uint32_t p[8];
        uint32_t differ = 0;
        for (size_t k = 0; k < n; ++k) {
            p[k] = pack<PixelOrder::Argb>(now + (x0 + k) * 3);
            differ |= uint32_t{p[k] != was[x0 + k]} << k;
        }
        if (x0 % 64 == 0) changed_pixels_[x0 / 64] = 0;
        if (differ == 0) continue;
        any = true;
        std::memcpy(was + x0, p, n * 4);
        changed_pixels_[x0 / 64] |= uint64_t{differ} << (x0 % 64);
    }
    if (!any) return;
    // The runs, in output columns.
    const size_t first_run = runs_.size();
    int run_first = -1, run_last = -1;  // the last pixel of the run being found
    for (size_t word = 0; word < words; ++word) {
        uint64_t bits = changed_pixels_[word];
        while (bits != 0) {
            // The next pixels that differ, one after another.
            const int at = std::countr_zero(bits);
            const int ones = std::countr_one(bits >> at);
            const int first = static_cast<int>(word * 64) + at;
            const int last = first + ones - 1;
            bits = ones + at >= 64 ? 0 : bits & (~uint64_t{0} << (at + ones));
            if (run_first >= 0 && first - run_last <= kGap) {
                run_last = last;
                continue;
            }
            if (run_first >= 0) runs_.push_back({run_first, run_last + 1});
            run_first = first;
            run_last = last;
        }
    }
    runs_.push_back({run_first, run_last + 1});
    // Source columns to output columns; runs that meet there are one.
    size_t kept = first_run;
    for (size_t r = first_run; r < runs_.size(); ++r) {
        const RowSpan source = runs_[r];
        const RowSpan out{column_first_[source.first], column_end_[source.last]};
        if (kept > first_run && out.first <= runs_[kept - 1].last) {
            runs_[kept - 1].last = std::max(runs_[kept - 1].last, out.last);
        } else {
            runs_[kept++] = out;
        }
    }
    runs_.resize(kept);
}

void SharpScaler::update(const pc::Frame& frame, const std::vector<uint8_t>& changed, bool whole,
                         int w, int h, uint32_t* out, int pitch_px, std::vector<Rect>& drawn,
                         const std::vector<uint64_t>* changed_pixels) {
    drawn.clear();
    if (frame.width <= 0 || frame.height <= 0 || w <= 0 || h <= 0) return;
    prepare(frame.width, frame.height, w, h);
    const size_t pixels = static_cast<size_t>(width_) * height_;
    if (whole || drawn_.size() != pixels || changed.size() < static_cast<size_t>(height_)) {
        drawn_.resize(pixels);
        for (size_t i = 0; i < pixels; ++i) drawn_[i] = pack<PixelOrder::Argb>(&frame.rgb[i * 3]);
        for (int y = 0; y < h; ++y) draw_columns(y, 0, w, out, pitch_px);
        drawn.push_back({0, 0, w, h});
        return;
    }
    const size_t words = (static_cast<size_t>(width_) + 63) / 64;
    if (changed_pixels != nullptr && changed_pixels->size() < words * height_)
        changed_pixels = nullptr;  // not this picture's: every pixel of a row marked is compared
    runs_.clear();
    row_runs_.resize(static_cast<size_t>(height_) + 1);
    for (int sy = 0; sy < height_; ++sy) {
        row_runs_[sy] = static_cast<int>(runs_.size());
        if (changed[sy])
            find_changes(frame, sy,
                         changed_pixels != nullptr ? &(*changed_pixels)[sy * words] : nullptr);
    }
    row_runs_[height_] = static_cast<int>(runs_.size());
    if (runs_.empty()) return;
    for (int y = 0; y < h; ++y) {
        // The runs of the output row's two source rows, merged in order.
        const Tap& t = rows_[y];
        const RowSpan* a = runs_.data() + row_runs_[t.first];
        const RowSpan* a_end = runs_.data() + row_runs_[t.first + 1];
        const RowSpan* b = a_end;
        const RowSpan* b_end = a_end;
        if (t.second != t.first) {
            b = runs_.data() + row_runs_[t.second];
            b_end = runs_.data() + row_runs_[t.second + 1];
        }
        if (a == a_end && b == b_end) continue;
        merged_.clear();
        while (a != a_end || b != b_end) {
            const RowSpan next = b == b_end || (a != a_end && a->first <= b->first) ? *a++ : *b++;
            if (!merged_.empty() && next.first <= merged_.back().last) {
                merged_.back().last = std::max(merged_.back().last, next.last);
            } else {
                merged_.push_back(next);
            }
        }
        for (const RowSpan& run : merged_) draw_columns(y, run.first, run.last, out, pitch_px);
        // Rows drawn one under another are one rectangle, as wide as all of them.
        const int left = merged_.front().first, right = merged_.back().last;
        if (!drawn.empty() && drawn.back().y + drawn.back().h == y) {
            Rect& r = drawn.back();
            const int r_right = std::max(r.x + r.w, right);
            r.x = std::min(r.x, left);
            r.w = r_right - r.x;
            ++r.h;
        } else {
            drawn.push_back({left, y, right - left, 1});
        }
    }
}

void SharpScaler::changed_spans(const std::vector<uint8_t>& changed, int height, int h,
                                std::vector<RowSpan>& spans) {
    spans.clear();
    if (height <= 0 || h <= 0) return;
    prepare(width_, height, w_, h);
    for (int y = 0; y < h; ++y) {
        const Tap& t = rows_[y];
        if (!changed[t.first] && !changed[t.second]) continue;
        if (!spans.empty() && spans.back().last == y) {
            spans.back().last = y + 1;
        } else {
            spans.push_back({y, y + 1});
        }
    }
}

void SpeakerFilter::process(const std::vector<int16_t>& in, std::vector<int16_t>& out) {
    out.clear();
    out.reserve(in.size());
    for (const int16_t s : in) {
        state_ += a_ * (s * gain_ - state_);
        // Clamped, then rounded half away from zero (the whole part and the
        // fraction are exact): lround's result, clamped, without its call.
        const double v = std::clamp(state_, -32768.0, 32767.0);
        const int whole = static_cast<int>(v);
        const double fraction = v - whole;
        out.push_back(static_cast<int16_t>(whole + (fraction >= 0.5) - (fraction <= -0.5)));
    }
}

}  // namespace host::window
