// The video's arithmetic on its own: which frames a clip shows and when, the
// scaling to the output size, 4:2:0 colour, the GIF's palette.
#include "host/record/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "pc/vga_timing.h"

namespace {

using namespace host::video;
using pc::vga_timing::frame_at;
using pc::vga_timing::frame_start_ns;

TEST(VideoLayout, FormatsAndSizes) {
    EXPECT_EQ(format_of("a.mkv"), Format::Mkv);
    EXPECT_EQ(format_of("dir.x/A.MP4"), Format::Mp4);
    EXPECT_EQ(format_of("a.webm"), Format::WebM);
    EXPECT_EQ(format_of("a.gif"), Format::Gif);
    EXPECT_EQ(format_of("a.avi"), std::nullopt);
    EXPECT_EQ(format_of("mkv"), std::nullopt);
    EXPECT_EQ(format_of("dir.mkv/clip"), std::nullopt);
    for (const auto& [w, h, ok] : {std::tuple{1600, 1200, true},
                                   {3200, 2400, true},
                                   {6400, 4800, true},
                                   {8000, 6000, false},
                                   {800, 600, false},
                                   {1600, 1000, false},
                                   {640, 480, false}})
        EXPECT_EQ(size_allowed(w, h), ok) << w << "x" << h;
}

// Every frame a minute holds, each at its own start, none lost or doubled.
TEST(VideoLayout, EveryFrameAtItsOwnTime) {
    Timeline t(0, 0, 60'000'000'000ull, false);
    const Rational tb = t.time_base();
    EXPECT_EQ(tb.num, 1796);
    EXPECT_EQ(tb.den, 125875);
    std::vector<Slot> slots;
    for (uint64_t k = 0; frame_start_ns(k) < 61'000'000'000ull; ++k)
        t.slots_of(k, frame_start_ns(k + 1), slots);
    ASSERT_EQ(slots.size(), frame_at(60'000'000'000ull - 1) + 1);  // 4206
    for (size_t k = 0; k < slots.size(); ++k) {
        EXPECT_EQ(slots[k].pts, int64_t(k));
        EXPECT_EQ(slots[k].time_ns, frame_start_ns(k));
    }
}

// From the frame on show at --video-from (which starts the clip) to the last
// one starting before --video-to.
TEST(VideoLayout, AClipStartsWithTheFrameOnShow) {
    const uint64_t from = 1'000'000'000, to = 2'000'000'000;
    Timeline t(0, from, to, false);
    std::vector<Slot> slots;
    for (uint64_t k = 0; k < 200; ++k) {
        EXPECT_EQ(t.wants(k, frame_start_ns(k + 1)),
                  frame_start_ns(k + 1) > from && frame_start_ns(k) < to);
        t.slots_of(k, frame_start_ns(k + 1), slots);
    }
    ASSERT_FALSE(slots.empty());
    EXPECT_EQ(slots.front().time_ns, frame_start_ns(frame_at(from)));
    EXPECT_EQ(*t.start_ns(), slots.front().time_ns);
    EXPECT_EQ(slots.front().pts, 0);
    EXPECT_EQ(slots.back().time_ns, frame_start_ns(frame_at(to - 1)));
}

// A 60 Hz display: the frame on show at each refresh; one frame in about
// seven is never shown.
TEST(VideoLayout, ADisplaysRefreshesShowTheFrameOnShow) {
    Timeline t(60, 0, std::nullopt, false);
    std::vector<Slot> slots;
    std::set<uint64_t> shown;
    for (uint64_t k = 0; k < 7009; ++k) {
        const size_t before = slots.size();
        t.slots_of(k, frame_start_ns(k + 1), slots);
        for (size_t i = before; i < slots.size(); ++i) {
            EXPECT_EQ(slots[i].pts, int64_t(i));
            EXPECT_EQ(slots[i].time_ns, i * 1'000'000'000ull / 60);
            EXPECT_EQ(frame_at(slots[i].time_ns), k);  // the frame on show then
            shown.insert(k);
        }
    }
    EXPECT_EQ(slots.size(), 6001u);  // refreshes 0 to 6000 (100 s), before frame 7009 starts
    EXPECT_NEAR(7009.0 - double(shown.size()), 7009.0 / 6.95, 2.0);
}

// A GIF: every second slot, in hundredths rounded from each one's own time.
TEST(VideoLayout, AGifKeepsEverySecondFrameInHundredths) {
    Timeline t(0, 0, std::nullopt, true);
    EXPECT_EQ(t.time_base().den, 100);
    std::vector<Slot> slots;
    for (uint64_t k = 0; k < 4206; ++k) {
        EXPECT_EQ(t.wants(k, frame_start_ns(k + 1)), k % 2 == 0);
        t.slots_of(k, frame_start_ns(k + 1), slots);
    }
    ASSERT_EQ(slots.size(), 2103u);
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i].time_ns, frame_start_ns(2 * i));
        EXPECT_EQ(slots[i].pts, std::llround(double(frame_start_ns(2 * i)) / 1e7));
        if (i > 0) {
            EXPECT_GE(slots[i].pts - slots[i - 1].pts, 2);  // browsers keep 2 and up
        }
    }
}

TEST(VideoLayout, SampleTimes) {
    EXPECT_EQ(sample_at_or_after(0), 0u);
    EXPECT_EQ(sample_at_or_after(1), 1u);
    EXPECT_EQ(sample_at_or_after(20'833), 1u);
    EXPECT_EQ(sample_at_or_after(20'834), 2u);
    EXPECT_EQ(sample_at_or_after(1'000'000'000), 48000u);
    EXPECT_EQ(samples_end_ns(48000), 1'000'000'000u);
    EXPECT_EQ(samples_end_ns(1), 20'834u);
}

pc::Frame picture(int w, int h, uint8_t seed) {
    pc::Frame f{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
    for (size_t i = 0; i < f.rgb.size(); ++i) f.rgb[i] = static_cast<uint8_t>(i * 37 + seed);
    return f;
}

uint32_t at(const pc::Frame& f, int x, int y) {
    const uint8_t* p = &f.rgb[(size_t(y) * f.width + x) * 3];
    return 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

TEST(VideoLayout, Mode13hIsWholeBlocks) {
    const pc::Frame f = picture(320, 200, 1);
    Scaler s(1600, 1200);
    s.scale(f);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            ASSERT_EQ(s.pixels()[size_t(y) * 1600 + x], at(f, x / 5, y / 6)) << x << "," << y;
}

// 720 columns at 1600: each output column one source column, or where two
// meet their blend by the area each covers; rows three times.
TEST(VideoLayout, TextColumnsAreSharp) {
    const pc::Frame f = picture(720, 400, 2);
    Scaler s(1600, 1200);
    s.scale(f);
    int blended = 0;
    for (int x = 0; x < 1600; ++x) {
        const int first = x * 720 / 1600, last = ((x + 1) * 720 - 1) / 1600;
        const uint32_t p = s.pixels()[size_t(7) * 1600 + x];
        ASSERT_EQ(p, s.pixels()[size_t(6) * 1600 + x]);  // source row 2, three output rows
        if (first == last) {
            EXPECT_EQ(p, at(f, first, 2)) << x;
            continue;
        }
        ++blended;
        const double w0 = double((first + 1) * 1600 - x * 720) / 720;
        for (int c = 0; c < 3; ++c) {
            const int shift = 16 - 8 * c;
            const double want = w0 * ((at(f, first, 2) >> shift) & 0xFF) +
                                (1 - w0) * ((at(f, last, 2) >> shift) & 0xFF);
            EXPECT_NEAR(double((p >> shift) & 0xFF), want, 0.5) << x;
        }
    }
    EXPECT_EQ(blended, 720 - 80);  // every boundary but the 80 that fall on a column's edge
}

TEST(VideoLayout, OnlyChangedRowsAreScaledAgain) {
    pc::Frame f = picture(320, 200, 3);
    Scaler s(1600, 1200);
    s.scale(f);
    EXPECT_EQ(std::count(s.changed_rows().begin(), s.changed_rows().end(), 1), 1200);
    s.scale(f);
    EXPECT_EQ(std::count(s.changed_rows().begin(), s.changed_rows().end(), 1), 0);
    f.rgb[(10 * 320 + 5) * 3] ^= 0xFF;
    s.scale(f);
    for (int y = 0; y < 1200; ++y) EXPECT_EQ(s.changed_rows()[y], y / 6 == 10) << y;
    EXPECT_EQ(s.pixels()[size_t(60) * 1600 + 25], at(f, 5, 10));
    s.scale(picture(720, 400, 3));  // a mode change: every row
    EXPECT_EQ(std::count(s.changed_rows().begin(), s.changed_rows().end(), 1), 1200);
}

TEST(VideoLayout, Bt709LimitedRange) {
    const struct {
        uint8_t r, g, b;
        Yuv want;
    } cases[] = {{0, 0, 0, {16, 128, 128}},   {255, 255, 255, {235, 128, 128}},
                 {255, 0, 0, {63, 102, 240}}, {0, 255, 0, {173, 42, 26}},
                 {0, 0, 255, {32, 240, 118}}, {170, 170, 170, {162, 128, 128}}};
    for (const auto& c : cases) {
        const Yuv v = bt709(c.r, c.g, c.b);
        EXPECT_EQ(int(v.y), int(c.want.y)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(int(v.cb), int(c.want.cb)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(int(v.cr), int(c.want.cr)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
    // A 2 x 2 block of two colours: its chroma their average.
    const std::vector<uint32_t> px = {0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu};
    std::vector<uint8_t> y(4), cb(1), cr(1);
    to_yuv420(px.data(), 2, 2, {1, 1}, {0, 0}, Planes{y.data(), cb.data(), cr.data(), 2, 1});
    EXPECT_EQ(y, (std::vector<uint8_t>{63, 32, 63, 32}));
    EXPECT_NEAR(cb[0], (102 + 240) / 2.0, 1);
    EXPECT_NEAR(cr[0], (240 + 118) / 2.0, 1);
}

// Bands converted side by side, in any order, give the whole picture's
// planes: a band whose first rows show the same source row as the rows above
// it converts them itself rather than copying from the other band. The cuts
// fall inside a source row's six rows and on its edge.
TEST(VideoLayout, YuvBandsGiveTheWholePicture) {
    pc::Frame f{320, 200, std::vector<uint8_t>(320 * 200 * 3)};
    for (size_t i = 0; i < f.rgb.size(); ++i) f.rgb[i] = uint8_t(i * 37 % 251);
    Scaler scaler(1600, 1200);
    scaler.scale(f);
    auto convert = [&](const std::vector<int>& cuts) {
        std::vector<uint8_t> y(1600 * 1200, 7), cb(800 * 600, 7), cr(800 * 600, 7);
        const Planes out{y.data(), cb.data(), cr.data(), 1600, 800};
        for (size_t i = cuts.size() - 1; i > 0; --i)  // the last band first
            to_yuv420_rows(scaler.pixels().data(), 1600, cuts[i - 1], cuts[i],
                           scaler.changed_rows(), scaler.source_rows(), out);
        y.insert(y.end(), cb.begin(), cb.end());
        y.insert(y.end(), cr.begin(), cr.end());
        return y;
    };
    const std::vector<uint8_t> whole = convert({0, 1200});
    for (const auto& cuts :
         {std::vector<int>{0, 300, 600, 900, 1200}, {0, 2, 4, 1200}, {0, 302, 604, 1198, 1200}})
        EXPECT_TRUE(convert(cuts) == whole) << cuts[1];
}

// The GIF's palette: the DAC's colours, kept while palette cycling moves
// them between entries; a frame with new colours carries its own.
TEST(VideoLayout, GifPaletteIsTheDacsAndStaysThroughCycling) {
    std::array<pc::Rgb6, 256> dac{};
    for (int i = 0; i < 256; ++i)
        dac[i] = pc::Rgb6{uint8_t(i % 64), uint8_t(i / 4 % 64), uint8_t(63 - i % 64)};
    auto draw = [&](int shift) {
        pc::Frame f{320, 200, std::vector<uint8_t>(320 * 200 * 3)};
        for (int i = 0; i < 320 * 200; ++i) {
            const pc::Rgb6 c = dac[(i / 320 + shift) % 256];
            f.rgb[i * 3] = pc::dac_to_8bit(c.r);
            f.rgb[i * 3 + 1] = pc::dac_to_8bit(c.g);
            f.rgb[i * 3 + 2] = pc::dac_to_8bit(c.b);
        }
        return f;
    };
    GifPictures gif;
    GifFrame first, cycled, faded;
    gif.convert(draw(0), dac, first);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(first.palette[i] & 0xFFFFFF, uint32_t{pc::dac_to_8bit(dac[i].r)} << 16 |
                                                   uint32_t{pc::dac_to_8bit(dac[i].g)} << 8 |
                                                   pc::dac_to_8bit(dac[i].b));
    gif.convert(draw(7), dac, cycled);  // the same colours, moved
    EXPECT_EQ(cycled.palette, first.palette);
    pc::Frame dark = draw(0);
    for (uint8_t& v : dark.rgb) v = static_cast<uint8_t>(v / 2 + 1);  // colours the DAC had not
    gif.convert(dark, dac, faded);
    EXPECT_NE(faded.palette, first.palette);
    // Every pixel shows its colour through whichever palette it has.
    for (const auto& [f, g] : {std::pair{draw(7), &cycled}, std::pair{dark, &faded}}) {
        for (int y = 0; y < 480; y += 7) {
            const uint32_t want = at(f, 0, (2 * y + 1) * 200 / 960);
            EXPECT_EQ(g->palette[g->pixels[size_t(y) * 640]], want) << y;
        }
    }
}

}  // namespace
