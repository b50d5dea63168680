#include "pc/raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "pc/video_modes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc {
namespace {

struct Rgb8 {
    uint8_t r, g, b;
};

Rgb8 dac_rgb(const Vga& vga, uint8_t index) {
    const Rgb6 c = vga.dac[index];
    return Rgb8{dac_to_8bit(c.r), dac_to_8bit(c.g), dac_to_8bit(c.b)};
}

void read_text(const Vga& vga, uint64_t frame_number, bool blink, TextSource& s) {
    s.columns = vga.crtc[Vga::kCrtcHorizontalDisplayEnd] + 1;
    s.char_height = (vga.crtc[Vga::kCrtcMaxScanLine] & 0x1F) + 1;
    s.rows = 400 / s.char_height;
    TextLook& look = s.look;
    look = TextLook{};
    look.cell_width = (vga.seq[Vga::kSeqClocking] & Vga::kClocking8Dot) ? 8 : 9;
    // The sixteen text colours through the palette registers (and the colour
    // select register's top bits) into the DAC.
    for (int i = 0; i < 16; ++i) {
        const Rgb8 c =
            dac_rgb(vga, static_cast<uint8_t>((vga.attr[i] & 0x3F) |
                                              ((vga.attr[Vga::kAttrColourSelect] & 0x0C) << 4)));
        look.colours[i] = {c.r, c.g, c.b};
    }
    const uint8_t mode_control = vga.attr[Vga::kAttrModeControl];
    look.blink_enabled = blink && (mode_control & Vga::kModeControlBlink) != 0;
    look.line_graphics = (mode_control & Vga::kModeControlLineGraphics) != 0;
    look.blink_on = (frame_number / 16) % 2 == 0;  // attribute blink: 16 frames on, 16 off
    const uint16_t start =
        static_cast<uint16_t>((vga.crtc[Vga::kCrtcStartHigh] << 8) | vga.crtc[Vga::kCrtcStartLow]);
    const int cursor_at =
        ((vga.crtc[Vga::kCrtcCursorHigh] << 8) | vga.crtc[Vga::kCrtcCursorLow]) - start;
    const bool cursor_on = (frame_number / 8) % 2 == 0;  // cursor: 8 frames on, 8 off
    if ((vga.crtc[Vga::kCrtcCursorStart] & Vga::kCursorStartOff) == 0 && cursor_on) {
        look.cursor_cell = cursor_at;
        look.cursor_first = vga.crtc[Vga::kCrtcCursorStart] & 0x1F;
        look.cursor_last = vga.crtc[Vga::kCrtcCursorEnd] & 0x1F;
    }
    // Font block A of the character map select register, out of plane 2.
    const uint8_t map_select = vga.seq[Vga::kSeqCharMapSelect];
    const int block = ((map_select >> 5) & 1) << 2 | ((map_select >> 2) & 3);
    const uint32_t font_base = static_cast<uint32_t>((block & 3) * 16384 + (block >> 2) * 8192);
    for (uint32_t i = 0; i < s.font.size(); ++i) s.font[i] = vga.plane(2, font_base + i);
    s.cells.resize(static_cast<size_t>(s.columns) * s.rows * 2);
    for (size_t i = 0; i < s.cells.size() / 2; ++i) {
        const uint32_t offset = static_cast<uint32_t>((start + i) * 2);
        s.cells[i * 2] = vga.plane(0, offset);
        s.cells[i * 2 + 1] = vga.plane(1, offset + 1);
    }
}

void render_text(const Vga& vga, uint64_t frame_number, bool blink, Frame& f) {
    TextSource s;
    read_text(vga, frame_number, blink, s);
    render_cells(s.cells.data(), s.columns, s.rows, s.font.data(), 32, s.char_height, s.look, f);
}

// Mode 13h's colour numbers as the monitor scans them: chain-4 puts byte a
// of the window into plane a & 3 at offset a, the display start counts in
// groups of four.
void read_mode13(const Vga& vga, uint8_t* pixels) {
    const uint32_t start =
        static_cast<uint32_t>((vga.crtc[Vga::kCrtcStartHigh] << 8) | vga.crtc[Vga::kCrtcStartLow]) *
        4;
    vga.read_chain4(start, pixels, size_t{kGraphicsWidth} * kGraphicsHeight);
}

using Colours = std::array<std::array<uint8_t, 3>, 256>;

Colours dac_colours(const Vga& vga) {
    Colours colour{};
    for (int i = 0; i < 256; ++i) {
        const Rgb8 c = dac_rgb(vga, static_cast<uint8_t>(i));
        colour[i] = {c.r, c.g, c.b};
    }
    return colour;
}

// The colours as four bytes each (R, G, B, 0), for stores of four bytes.
using PackedColours = std::array<uint32_t, 256>;
PackedColours packed(const Colours& colour) {
    PackedColours out{};
    for (int i = 0; i < 256; ++i) std::memcpy(&out[i], colour[i].data(), 3);
    return out;
}

// Row y of a mode 13h picture from its colour numbers: four bytes a pixel,
// each store's fourth byte overwritten by the next pixel's, the last pixel
// only its three.
void draw_mode13_row(const uint8_t* pixels, const PackedColours& colour, int y, Frame& f) {
    const uint8_t* src = pixels + static_cast<size_t>(y) * kGraphicsWidth;
    uint8_t* out = &f.rgb[static_cast<size_t>(y) * kGraphicsWidth * 3];
    for (int x = 0; x < kGraphicsWidth - 1; ++x, out += 3) std::memcpy(out, &colour[src[x]], 4);
    std::memcpy(out, &colour[src[kGraphicsWidth - 1]], 3);
}

void render_mode13(const Vga& vga, Frame& f) {
    f.width = kGraphicsWidth;
    f.height = kGraphicsHeight;
    f.rgb.resize(static_cast<size_t>(f.width) * f.height * 3);
    std::vector<uint8_t> pixels(static_cast<size_t>(kGraphicsWidth) * kGraphicsHeight);
    read_mode13(vga, pixels.data());
    const PackedColours colour = packed(dac_colours(vga));
    for (int y = 0; y < kGraphicsHeight; ++y) draw_mode13_row(pixels.data(), colour, y, f);
}

}  // namespace

std::array<std::array<uint8_t, 3>, 16> standard_text_colours() {
    std::array<std::array<uint8_t, 3>, 16> out{};
    for (int i = 0; i < 16; ++i) {
        const Rgb6 c = ega_colour(kTextColourEga[i]);
        out[i] = {dac_to_8bit(c.r), dac_to_8bit(c.g), dac_to_8bit(c.b)};
    }
    return out;
}

namespace {
// The default way to draw a glyph row's eight dots: one put each.
struct DotByDot {
    template <typename Put>
    void operator()(Put& put, size_t p, uint8_t bits, uint8_t fg, uint8_t bg) const {
        for (int dot = 0; dot < 8; ++dot, ++p) put(p, (bits & (0x80 >> dot)) ? fg : bg);
    }
};

// Draws the cells through put(pixel index, colour number), and a glyph row's
// eight dots through eight(put, pixel index, bits, fg, bg): the one walk over
// glyphs, blink, cursor and the ninth column that both outputs share.
// Only cell rows first to last - 1 are drawn.
template <typename Put, typename Eight = DotByDot>
void draw_cells(const uint8_t* cells, int columns, int rows, const uint8_t* font, int glyph_stride,
                int char_height, const TextLook& look, int width, Put&& put, int first = 0,
                int last = -1, Eight eight = {}) {
    const int cell_width = look.cell_width;
    if (last < 0) last = rows;
    for (int row = first; row < last; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int cell = row * columns + column;
            const uint8_t ch = cells[cell * 2];
            const uint8_t a = cells[cell * 2 + 1];
            const uint8_t fg = a & 0x0F;
            const uint8_t bg = look.blink_enabled ? (a >> 4) & 0x07 : a >> 4;
            const bool hidden = look.blink_enabled && (a & 0x80) && !look.blink_on;
            const bool ninth_repeats = look.line_graphics && repeats_eighth_dot(ch);
            for (int line = 0; line < char_height; ++line) {
                uint8_t bits = font[ch * glyph_stride + line];
                if (hidden) bits = 0;
                if (cell == look.cursor_cell && line >= look.cursor_first &&
                    line <= look.cursor_last)
                    bits = 0xFF;
                size_t p =
                    static_cast<size_t>(row * char_height + line) * width + column * cell_width;
                eight(put, p, bits, fg, bg);
                p += 8;
                if (cell_width == 9) put(p, ninth_repeats && (bits & 1) ? fg : bg);
            }
        }
    }
}
}  // namespace

void render_cells(const uint8_t* cells, int columns, int rows, const uint8_t* font,
                  int glyph_stride, int char_height, const TextLook& look, Frame& f) {
    f.width = columns * look.cell_width;
    f.height = rows * char_height;
    f.rgb.resize(static_cast<size_t>(f.width) * f.height * 3);
    uint8_t* out = f.rgb.data();
    draw_cells(cells, columns, rows, font, glyph_stride, char_height, look, f.width,
               [&](size_t p, uint8_t c) {
                   const auto& rgb = look.colours[c];
                   out[p * 3] = rgb[0];
                   out[p * 3 + 1] = rgb[1];
                   out[p * 3 + 2] = rgb[2];
               });
}

void render_cell_colours(const uint8_t* cells, int columns, int rows, const uint8_t* font,
                         int glyph_stride, int char_height, const TextLook& look, IndexedFrame& f) {
    f.width = columns * look.cell_width;
    f.height = rows * char_height;
    f.pixels.resize(static_cast<size_t>(f.width) * f.height);
    uint8_t* out = f.pixels.data();
    // A byte a dot: the eight dots of a glyph row as one 64-bit store, each
    // dot's byte chosen from fg and bg by a mask spread from the row's bits.
    static const std::array<uint64_t, 256> kSpread = [] {
        std::array<uint64_t, 256> t{};
        for (int bits = 0; bits < 256; ++bits)
            for (int dot = 0; dot < 8; ++dot)
                if (bits & (0x80 >> dot)) t[bits] |= uint64_t{0xFF} << (8 * dot);
        return t;
    }();
    const auto put = [&](size_t p, uint8_t c) { out[p] = c; };
    const auto eight = [&](const auto&, size_t p, uint8_t bits, uint8_t fg, uint8_t bg) {
        const uint64_t mask = kSpread[bits];
        const uint64_t dots =
            (mask & (fg * 0x0101010101010101ull)) | (~mask & (bg * 0x0101010101010101ull));
        static_assert(std::endian::native == std::endian::little, "dot 0 is the low byte");
        std::memcpy(out + p, &dots, 8);
    };
    draw_cells(cells, columns, rows, font, glyph_stride, char_height, look, f.width, put, 0, -1,
               eight);
}

void render_frame(const Vga& vga, uint64_t frame_number, Frame& out, bool blink) {
    if (vga.graphics_mode()) {
        render_mode13(vga, out);
    } else {
        render_text(vga, frame_number, blink, out);
    }
    if (vga.screen_off()) std::fill(out.rgb.begin(), out.rgb.end(), 0);
}

bool FrameRaster::changed() const {
    return std::find(changed_.begin(), changed_.end(), 1) != changed_.end();
}

namespace {
// Bits first to last - 1 of a row's words.
void set_bits(uint64_t* words, int first, int last) {
    for (int x = first; x < last;) {
        const int bit = x % 64, n = std::min(64 - bit, last - x);
        words[x / 64] |= (n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1) << bit);
        x += n;
    }
}

// Bit 0 of each of a word's eight bytes, gathered into eight bits (byte k's
// into bit k): the products land on distinct bits, so nothing carries.
inline uint32_t gather_low_bits(uint64_t ones) {
    return static_cast<uint32_t>((ones * 0x0102040810204080ull) >> 56);
}

// Of eight bytes each 0 or not, a bit for each that is not.
inline uint32_t nonzero_bytes(uint64_t v) {
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return gather_low_bits(v & 0x0101010101010101ull);
}

// The colours that changed since the last render: a byte each (1: changed)
// and, when they are few, the same as runs of colour numbers.
struct Recoloured {
    std::array<uint8_t, 256> changed{};
    static constexpr int kMostRuns = 4;
    int runs = 0;                                         // kMostRuns + 1: more than kMostRuns
    uint8_t first[kMostRuns] = {}, span[kMostRuns] = {};  // a run is first to first + span

    void add(int i) {
        changed[i] = 1;
        if (i > 0 && changed[i - 1] && runs <= kMostRuns) {
            ++span[runs - 1];
        } else if (runs < kMostRuns) {
            first[runs] = static_cast<uint8_t>(i);
            span[runs++] = 0;
        } else {
            runs = kMostRuns + 1;
        }
    }
};

// The pixels of a mode 13h row that show something new, into its words: a
// colour number that changed (when renumbered), or one whose colour changed
// (when recoloured is given).
void mark_mode13_pixels(const uint8_t* now, const uint8_t* was, bool renumbered,
                        const Recoloured* recoloured, uint64_t* words) {
    static_assert(std::endian::native == std::endian::little, "pixel x is byte x % 8");
    static_assert(kGraphicsWidth % 64 == 0, "a row is whole words");
#if defined(__SSE2__)
    if (recoloured == nullptr || recoloured->runs <= Recoloured::kMostRuns) {
        // Sixteen pixels at a time: a colour number in a run of changed
        // colours is one whose distance from the run's first is at most its span.
        const int runs = recoloured != nullptr ? recoloured->runs : 0;
        __m128i first[Recoloured::kMostRuns], span[Recoloured::kMostRuns];
        for (int r = 0; r < runs; ++r) {
            first[r] = _mm_set1_epi8(static_cast<char>(recoloured->first[r]));
            span[r] = _mm_set1_epi8(static_cast<char>(recoloured->span[r]));
        }
        for (int x0 = 0; x0 < kGraphicsWidth; x0 += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + x0));
            __m128i hit = _mm_setzero_si128();
            if (renumbered) {
                const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(was + x0));
                hit = _mm_andnot_si128(_mm_cmpeq_epi8(v, o), _mm_set1_epi8(-1));
            }
            for (int r = 0; r < runs; ++r) {
                const __m128i d = _mm_sub_epi8(v, first[r]);
                hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(d, span[r]), d));
            }
            const auto bits = static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(hit)));
            words[x0 / 64] |= bits << (x0 % 64);
        }
        return;
    }
#endif
    for (int x0 = 0; x0 < kGraphicsWidth; x0 += 8) {
        uint32_t bits = 0;
        if (renumbered) {
            uint64_t a, b;
            std::memcpy(&a, now + x0, 8);
            std::memcpy(&b, was + x0, 8);
            bits = nonzero_bytes(a ^ b);
        }
        if (recoloured != nullptr) {
            const std::array<uint8_t, 256>& r = recoloured->changed;
            const uint8_t* p = now + x0;
            bits |= uint32_t{r[p[0]]} | uint32_t{r[p[1]]} << 1 | uint32_t{r[p[2]]} << 2 |
                    uint32_t{r[p[3]]} << 3 | uint32_t{r[p[4]]} << 4 | uint32_t{r[p[5]]} << 5 |
                    uint32_t{r[p[6]]} << 6 | uint32_t{r[p[7]]} << 7;
        }
        words[x0 / 64] |= uint64_t{bits} << (x0 % 64);
    }
}
}  // namespace

FrameRaster::ColourSet FrameRaster::colours_shown(const uint8_t* pixels, size_t n) {
    // A byte each first (stores that wait on nothing), then the bits.
    std::array<uint8_t, 256> seen{};
    for (size_t i = 0; i < n; ++i) seen[pixels[i]] = 1;
    ColourSet set{};
    for (int i = 0; i < 256; i += 8) {
        uint64_t bytes;
        std::memcpy(&bytes, &seen[i], 8);
        set[i / 64] |= uint64_t{gather_low_bits(bytes)} << (i % 64);
    }
    return set;
}

void FrameRaster::reset_changes(int w, int h, bool all) {
    pixel_words_ = (w + 63) / 64;
    const size_t words = static_cast<size_t>(pixel_words_);
    const size_t n = static_cast<size_t>(h) * words;
    if (changed_pixels_.size() != n || changed_.size() != static_cast<size_t>(h)) {
        changed_pixels_.assign(n, 0);
    } else {
        // Only the rows marked last time hold bits.
        for (int y = 0; y < h; ++y)
            if (changed_[y]) std::fill_n(&changed_pixels_[y * words], words, uint64_t{0});
    }
    changed_.assign(static_cast<size_t>(h), all ? 1 : 0);
    if (all)
        for (int y = 0; y < h; ++y) set_bits(&changed_pixels_[y * words], 0, w);
}

void FrameRaster::render(const Vga& vga, uint64_t frame_number, bool blink) {
    const bool graphics = vga.graphics_mode(), screen_off = vga.screen_off();
    // A change of mode or blanking draws everything again.
    if (graphics != graphics_ || screen_off != screen_off_) drawn_ = false;
    graphics_ = graphics;
    screen_off_ = screen_off;
    if (graphics) {
        render_mode13(vga);
    } else {
        render_text(vga, frame_number, blink);
    }
    drawn_ = true;
}

void FrameRaster::render_mode13(const Vga& vga) {
    const int w = kGraphicsWidth, h = kGraphicsHeight;
    picture_.width = w;
    picture_.height = h;
    picture_.rgb.resize(static_cast<size_t>(w) * h * 3);
    reset_changes(w, h, !drawn_);
    // Blanked, nothing shows; when the screen comes back it is drawn anew.
    if (drawn_ && screen_off_) return;
    const Colours colours = dac_colours(vga);
    const PackedColours colour = packed(colours);
    const size_t words = static_cast<size_t>(pixel_words_);
    pixels_.resize(static_cast<size_t>(w) * h);
    row_colours_.resize(static_cast<size_t>(h));
    // The colours that changed (a palette cycle, a fade); a row showing one of
    // them, as the colours it was last drawn with say, is drawn again.
    Recoloured recoloured;
    ColourSet recoloured_set{};
    bool any_recoloured = false;
    if (drawn_ && colours != colours_) {
        for (int i = 0; i < 256; ++i) {
            if (colours[i] == colours_[i]) continue;
            recoloured.add(i);
            recoloured_set[i / 64] |= uint64_t{1} << (i % 64);
            any_recoloured = true;
        }
    }
    colours_ = colours;
    // Row by row, the colour numbers as the monitor scans them, compared with
    // the row's before: a row's worth at a time, never the whole picture again.
    const uint32_t start =
        static_cast<uint32_t>((vga.crtc[Vga::kCrtcStartHigh] << 8) | vga.crtc[Vga::kCrtcStartLow]) *
        4;
    std::array<uint8_t, kGraphicsWidth> now;
    for (int y = 0; y < h; ++y) {
        uint8_t* was = &pixels_[size_t(y) * w];
        uint8_t* out = &picture_.rgb[size_t(y) * w * 3];
        if (!drawn_) {
            vga.read_chain4(start + static_cast<uint32_t>(y * w), was, size_t(w));
            if (screen_off_) {
                std::fill_n(out, size_t(w) * 3, uint8_t{0});
            } else {
                draw_mode13_row(pixels_.data(), colour, y, picture_);
            }
            row_colours_[y] = colours_shown(was, size_t(w));
            continue;
        }
        vga.read_chain4(start + static_cast<uint32_t>(y * w), now.data(), now.size());
        const bool renumbered = std::memcmp(now.data(), was, size_t(w)) != 0;
        bool shows_new_colour = false;
        if (any_recoloured) {
            const ColourSet& used = row_colours_[y];
            for (int k = 0; k < 4; ++k) shows_new_colour |= (used[k] & recoloured_set[k]) != 0;
        }
        if (!renumbered && !shows_new_colour) continue;
        changed_[y] = 1;
        uint64_t* marked = &changed_pixels_[y * words];
        mark_mode13_pixels(now.data(), was, renumbered, shows_new_colour ? &recoloured : nullptr,
                           marked);
        if (renumbered) {
            std::memcpy(was, now.data(), size_t(w));
            draw_mode13_row(pixels_.data(), colour, y, picture_);
            row_colours_[y] = colours_shown(was, size_t(w));
            continue;
        }
        // Recoloured only: the few pixels showing a new colour.
        for (size_t word = 0; word < words; ++word) {
            for (uint64_t bits = marked[word]; bits != 0; bits &= bits - 1) {
                const size_t x = word * 64 + static_cast<size_t>(std::countr_zero(bits));
                std::memcpy(out + x * 3, &colour[was[x]], 3);
            }
        }
    }
}

void FrameRaster::mark_cell(int cell) {
    // Cells past the screen's end (a cursor off it) are on no row.
    if (cell < 0 || cell >= text_.columns * text_.rows) return;
    const int row = cell / text_.columns, column = cell % text_.columns;
    const int cw = text_.look.cell_width;
    const size_t words = static_cast<size_t>(pixel_words_);
    for (int y = row * text_.char_height; y < (row + 1) * text_.char_height; ++y) {
        changed_[y] = 1;
        set_bits(&changed_pixels_[y * words], column * cw, (column + 1) * cw);
    }
}

void FrameRaster::render_text(const Vga& vga, uint64_t frame_number, bool blink) {
    read_text(vga, frame_number, blink, next_text_);
    const TextSource& was = text_;
    const TextSource& now = next_text_;
    const TextLook &a = was.look, &b = now.look;
    // What every cell depends on; a change there draws everything again.
    if (now.columns != was.columns || now.rows != was.rows || now.char_height != was.char_height ||
        a.colours != b.colours || a.blink_enabled != b.blink_enabled ||
        a.line_graphics != b.line_graphics || a.cell_width != b.cell_width || now.font != was.font)
        drawn_ = false;
    const int w = now.columns * b.cell_width, h = now.rows * now.char_height;
    picture_.width = w;
    picture_.height = h;
    picture_.rgb.resize(static_cast<size_t>(w) * h * 3);
    reset_changes(w, h, !drawn_);
    std::swap(text_, next_text_);
    if (!drawn_ || screen_off_) {
        if (!drawn_ && screen_off_) std::fill(picture_.rgb.begin(), picture_.rgb.end(), 0);
        if (!drawn_ && !screen_off_)
            render_cells(text_.cells.data(), text_.columns, text_.rows, text_.font.data(), 32,
                         text_.char_height, text_.look, picture_);
        return;
    }
    // text_ is what is drawn now, next_text_ what was drawn before.
    const TextSource& before = next_text_;
    const size_t row_bytes = size_t(text_.columns) * 2;
    const bool blink_flipped =
        text_.look.blink_enabled && text_.look.blink_on != before.look.blink_on;
    for (int row = 0; row < text_.rows; ++row) {
        const uint8_t* cells = &text_.cells[row * row_bytes];
        const uint8_t* old = &before.cells[row * row_bytes];
        const bool differs = std::memcmp(cells, old, row_bytes) != 0;
        if (!differs && !blink_flipped) continue;
        for (int column = 0; column < text_.columns; ++column) {
            const uint8_t* c = cells + column * 2;
            const uint8_t* o = old + column * 2;
            if ((differs && (c[0] != o[0] || c[1] != o[1])) || (blink_flipped && (c[1] & 0x80)))
                mark_cell(row * text_.columns + column);
        }
    }
    const TextLook &c = before.look, &d = text_.look;
    if (c.cursor_cell != d.cursor_cell || c.cursor_first != d.cursor_first ||
        c.cursor_last != d.cursor_last) {
        mark_cell(c.cursor_cell);
        mark_cell(d.cursor_cell);
    }
    uint8_t* out = picture_.rgb.data();
    for (int row = 0; row < text_.rows; ++row) {
        if (!changed_[size_t(row) * text_.char_height]) continue;
        draw_cells(
            text_.cells.data(), text_.columns, text_.rows, text_.font.data(), 32, text_.char_height,
            d, w,
            [&](size_t p, uint8_t colour) {
                const auto& rgb = d.colours[colour];
                out[p * 3] = rgb[0];
                out[p * 3 + 1] = rgb[1];
                out[p * 3 + 2] = rgb[2];
            },
            row, row + 1);
    }
}

}  // namespace pc
