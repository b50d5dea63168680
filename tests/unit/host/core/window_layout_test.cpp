// The window display's arithmetic: where the picture goes and how it is scaled.
#include "host/core/window_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

namespace {
using host::window::Rect;

TEST(PictureRect, WholeScalesOfTheFourByThreeShapeCentredInTheWindow) {
    struct Case {
        int win_w, win_h, width, height;
        bool fit;
        Rect want;
    } cases[] = {
        {720, 540, 720, 400, false, {0, 0, 720, 540}},        // text at scale 1
        {1440, 1080, 720, 400, false, {0, 0, 1440, 1080}},    // text at scale 2
        {1920, 1080, 720, 400, false, {240, 0, 1440, 1080}},  // a wide desktop: borders left and
                                                              // right
        {1000, 1000, 720, 400, false, {140, 230, 720, 540}},  // scale 1 with borders all round
        {720, 540, 320, 200, false, {40, 30, 640, 480}},      // mode 13h keeps the text window: 2x
        {1440, 1080, 320, 200, false, {80, 60, 1280, 960}},   // 4.5 times the shape: 4x
        {1000, 1000, 720, 400, true, {0, 125, 1000, 750}},    // fit: as large as the window allows
        {500, 300, 720, 400, false, {50, 0, 400, 300}},       // smaller than scale 1: fitted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.win_w << "x" << c.win_h << " " << c.width << "x" << c.height);
        const Rect r = host::window::picture_rect(c.win_w, c.win_h, c.width, c.height, c.fit);
        EXPECT_EQ(r, c.want) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
}

TEST(PictureRect, DefaultScaleIsTheLargestThatFitsTheDesktop) {
    EXPECT_EQ(host::window::default_scale(1024, 768), 1);
    EXPECT_EQ(host::window::default_scale(1920, 1050), 1);  // 1080 high less a panel
    EXPECT_EQ(host::window::default_scale(2560, 1400), 2);
    EXPECT_EQ(host::window::default_scale(3840, 2100), 3);
    EXPECT_EQ(host::window::default_scale(640, 480), 1);  // never below 1
}

TEST(ScalePicture, NearestNeighbourTakesThePixelUnderEachCentre) {
    // A 3x2 picture of six colours drawn 4x4: columns 0,1,1,2 rows 0,0,1,1
    // (centres at 1/8, 3/8, 5/8, 7/8 of the width).
    pc::Frame f;
    f.width = 3;
    f.height = 2;
    for (int i = 0; i < 6; ++i)
        f.rgb.insert(f.rgb.end(), {uint8_t(i * 10), uint8_t(i), uint8_t(255 - i)});
    std::vector<uint32_t> out(5 * 4, 0);  // pitch 5: the spare column stays untouched
    host::window::scale_picture(f, 4, 4, out.data(), 5);
    auto colour = [](int i) {
        return 0xFF000000u | uint32_t(i * 10) << 16 | uint32_t(i) << 8 | uint32_t(255 - i);
    };
    const int want[4][4] = {{0, 1, 1, 2}, {0, 1, 1, 2}, {3, 4, 4, 5}, {3, 4, 4, 5}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(out[y * 5 + x], colour(want[y][x])) << x << "," << y;
        EXPECT_EQ(out[y * 5 + 4], 0u);
    }
}

TEST(ScalePicture, TextRowsStretchToFourByThreeWithNoRowLost) {
    // 400 rows shown on 540: every source row appears, once or twice, in order.
    pc::Frame f;
    f.width = 1;
    f.height = 400;
    for (int y = 0; y < 400; ++y)
        f.rgb.insert(f.rgb.end(), {uint8_t(y & 0xFF), uint8_t(y >> 8), 0});
    std::vector<uint32_t> out(540);
    host::window::scale_picture(f, 1, 540, out.data(), 1);
    int expected = 0;
    int twice = 0;
    for (int y = 0; y < 540; ++y) {
        const int row = static_cast<int>((out[y] >> 16 & 0xFF) | (out[y] >> 8 & 0xFF) << 8);
        if (row == expected + 1)
            ++expected;
        else if (y > 0)
            ++twice;
        ASSERT_EQ(row, expected) << "output row " << y;
    }
    EXPECT_EQ(expected, 399);
    EXPECT_EQ(twice, 140);
}

TEST(ScalePicture, EveryWidthTakesThePixelUnderEachCentre) {
    pc::Frame f;
    f.width = 5;
    f.height = 3;
    for (int i = 0; i < 15; ++i) f.rgb.insert(f.rgb.end(), {uint8_t(i), uint8_t(i * 3), 7});
    for (const auto& [w, h] : {std::pair{10, 6}, {15, 4}, {7, 3}, {4, 5}, {20, 9}}) {
        std::vector<uint32_t> out(size_t(w) * h);
        host::window::scale_picture(f, w, h, out.data(), w);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int i =
                    (2 * y + 1) * f.height / (2 * h) * f.width + (2 * x + 1) * f.width / (2 * w);
                ASSERT_EQ(out[size_t(y) * w + x],
                          0xFF000007u | uint32_t(i) << 16 | uint32_t(i * 3) << 8)
                    << w << "x" << h << " at " << x << "," << y;
            }
        }
    }
}

TEST(ScalePicture, FirstOutputRowIsWhereEachSourceRowBegins) {
    for (const auto& [height, h] : {std::pair{200, 240},
                                    {200, 480},
                                    {200, 1000},
                                    {400, 540},
                                    {400, 1080},
                                    {400, 300},
                                    {392, 540},
                                    {200, 37}}) {
        EXPECT_EQ(host::window::first_output_row(0, height, h), 0);
        EXPECT_EQ(host::window::first_output_row(height, height, h), h) << height << " on " << h;
        for (int y = 0; y < h; ++y) {
            const int sy = static_cast<int>((2 * int64_t{y} + 1) * height / (2 * int64_t{h}));
            ASSERT_LE(host::window::first_output_row(sy, height, h), y) << height << " on " << h;
            ASSERT_GT(host::window::first_output_row(sy + 1, height, h), y)
                << height << " on " << h;
        }
    }
}

using Tap = host::window::SharpScaler::Tap;

TEST(SharpScaler, WholeMultiplesAreNearestNeighbourAndFractionsBlendOnlyTheEdges) {
    // Twice: each pixel two, nothing blended.
    const std::vector<Tap> twice = host::window::SharpScaler::taps(3, 6);
    const std::vector<Tap> want = {{0, 0, 0}, {0, 0, 0}, {1, 1, 0},
                                   {1, 1, 0}, {2, 2, 0}, {2, 2, 0}};
    EXPECT_EQ(twice, want);
    // Two pixels on three: the ends as they are, the middle half of each.
    const std::vector<Tap> half = host::window::SharpScaler::taps(2, 3);
    EXPECT_EQ(half, (std::vector<Tap>{{0, 0, 0}, {0, 1, 128}, {1, 1, 0}}));
    // 200 rows on 480: twice each, then 400 on 480. Every source row keeps
    // output rows of its own, in order, and between two rows at most two are
    // blends of just those two.
    const std::vector<Tap> intro = host::window::SharpScaler::taps(200, 480);
    std::vector<int> own(200, 0);
    int blends_in_a_row = 0, last = -1;
    for (const Tap& t : intro) {
        if (t.weight == 0) {
            ASSERT_EQ(t.second, t.first);
            ASSERT_TRUE(t.first == last || t.first == last + 1) << t.first;
            ++own[t.first];
            last = t.first;
            blends_in_a_row = 0;
        } else {
            ASSERT_EQ(t.first, last);
            ASSERT_EQ(t.second, t.first + 1);
            ASSERT_LE(++blends_in_a_row, 2);
        }
    }
    for (int row = 0; row < 200; ++row) EXPECT_GE(own[row], 1) << "row " << row;
}

TEST(SharpScaler, EverySourceRowWeighsTheSameOnTheScreen) {
    // How much of the output each source pixel makes up, in output pixels:
    // its share of every output pixel summed. Nearest neighbour alone gives
    // 400 rows on 540 one or two rows each; here each interior row weighs
    // d / s within half a pixel.
    for (const auto& [s, d] : {std::pair{400, 540},
                               {400, 960},
                               {200, 480},
                               {200, 960},
                               {720, 1280},
                               {320, 1280},
                               {400, 1080},
                               {720, 700}}) {
        SCOPED_TRACE(testing::Message() << s << " on " << d);
        std::vector<double> weight(static_cast<size_t>(s));
        for (const Tap& t : host::window::SharpScaler::taps(s, d)) {
            ASSERT_GE(t.first, 0);
            ASSERT_LT(t.second, s);
            weight[t.first] += (256 - t.weight) / 256.0;
            weight[t.second] += t.weight / 256.0;
        }
        for (int i = 1; i + 1 < s; ++i) ASSERT_NEAR(weight[i], double(d) / s, 0.5) << "pixel " << i;
    }
}

TEST(SharpScaler, BlendsTheTwoPixelsAndRedrawsOnlyTheRowsAChangeReaches) {
    // A 2x2 picture of black and white on 3x3: the middle row and column are
    // the halfway grey of their neighbours.
    pc::Frame f;
    f.width = 2;
    f.height = 2;
    f.rgb = {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0};
    host::window::SharpScaler scaler;
    std::vector<uint32_t> out(9);
    scaler.scale(f, 3, 3, out.data(), 3, {{0, 3}});
    const std::vector<uint32_t> want = {0xFF000000, 0xFF808080, 0xFFFFFFFF,  //
                                        0xFF808080, 0xFF808080, 0xFF808080,  //
                                        0xFFFFFFFF, 0xFF808080, 0xFF000000};
    EXPECT_EQ(out, want);

    // A picture of 320x200 on 1280x960, then one source row changed: the
    // rows changed_spans gives, drawn again, make the same as the new
    // picture drawn whole.
    f.width = 320;
    f.height = 200;
    f.rgb.resize(320 * 200 * 3);
    for (size_t i = 0; i < f.rgb.size(); ++i) f.rgb[i] = static_cast<uint8_t>(i * 7 / 3);
    std::vector<uint32_t> part(1280 * 960), whole(1280 * 960);
    scaler.scale(f, 1280, 960, part.data(), 1280, {{0, 960}});
    std::vector<uint8_t> changed(200, 0);
    for (const int row : {0, 77, 199}) {
        changed.assign(200, 0);
        changed[row] = 1;
        for (int x = 0; x < 320 * 3; ++x) f.rgb[size_t(row) * 960 + x] ^= 0x5A;
        std::vector<host::window::RowSpan> spans;
        scaler.changed_spans(changed, 200, 960, spans);
        ASSERT_FALSE(spans.empty());
        scaler.scale(f, 1280, 960, part.data(), 1280, spans);
        scaler.scale(f, 1280, 960, whole.data(), 1280, {{0, 960}});
        ASSERT_TRUE(part == whole) << "row " << row;
        int drawn = 0;
        for (const auto& span : spans) drawn += span.last - span.first;
        EXPECT_LE(drawn, 7) << "row " << row << ": 4.8 output rows and the blends at its edges";
    }
}

// update() against scale() of the whole picture, at the window's sizes: the
// intro's 320x200 at twice its width (640x480), at four times (1280x960),
// at a fitted size whose columns blend too (700x525), and the text's
// 720x400 (720x540). Each step changes some pixels (scattered, as a
// palette cycle does; a whole row, as the band does; one pixel; none): the
// output is then the new picture's, every output pixel that changed lies in
// a drawn rectangle, and what is drawn stays near the change. Given the
// changed pixels besides the rows (with others marked that did not change),
// the update draws the same.
TEST(SharpScaler, UpdateDrawsOnlyWhatChangedAndMakesTheWholePicture) {
    struct Size {
        int width, height, w, h;
    };
    for (const Size size : {Size{320, 200, 640, 480}, Size{320, 200, 1280, 960},
                            Size{320, 200, 700, 525}, Size{720, 400, 720, 540}}) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        pc::Frame f;
        f.width = size.width;
        f.height = size.height;
        f.rgb.resize(size_t(f.width) * f.height * 3);
        for (size_t i = 0; i < f.rgb.size(); ++i) f.rgb[i] = static_cast<uint8_t>(i * 7 / 3);
        host::window::SharpScaler updated, by_pixel, reference;
        std::vector<uint32_t> out(size_t(size.w) * size.h), want(out.size()),
            out_by_pixel(out.size());
        std::vector<Rect> drawn, drawn_by_pixel;
        std::vector<uint8_t> changed(size_t(f.height), 0);
        const size_t words = (size_t(f.width) + 63) / 64;
        std::vector<uint64_t> pixels(words * f.height);
        updated.update(f, changed, true, size.w, size.h, out.data(), size.w, drawn);
        by_pixel.update(f, changed, true, size.w, size.h, out_by_pixel.data(), size.w,
                        drawn_by_pixel, &pixels);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_TRUE(drawn[0] == (Rect{0, 0, size.w, size.h}));
        reference.scale(f, size.w, size.h, want.data(), size.w, {{0, size.h}});
        ASSERT_TRUE(out == want);

        struct Step {
            const char* what;
            std::vector<std::pair<int, int>> pixels;  // x, y
            long most_drawn;                          // output pixels drawn at most
        };
        // The output rows one source row reaches, and the columns of one source column.
        const long rows_of_one = size.h / f.height + 2, columns_of_one = size.w / f.width + 2;
        std::vector<std::pair<int, int>> scattered, row;
        int scattered_rows = 0;
        for (int y = 60; y < 120; y += 3, ++scattered_rows)
            for (int x = y % 7; x < f.width; x += 23) scattered.emplace_back(x, y);
        for (int x = 0; x < f.width; ++x) row.emplace_back(x, 0);
        // A rectangle is as wide as its rows' changes: the scattered rows' are
        // the picture's width, one pixel's its few output pixels.
        const std::vector<Step> steps = {
            {"scattered", scattered, scattered_rows * rows_of_one * size.w},
            {"a whole row", row, rows_of_one * size.w},
            {"the last pixel", {{f.width - 1, f.height - 1}}, rows_of_one * columns_of_one},
            {"a pixel and its neighbour", {{10, 5}, {11, 5}}, rows_of_one * (columns_of_one + 2)},
            {"nothing", {}, 0},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const std::vector<uint32_t> before = out;
            changed.assign(changed.size(), 0);
            pixels.assign(pixels.size(), 0);
            for (const auto& [x, y] : step.pixels) {
                f.rgb[(size_t(y) * f.width + x) * 3 + (x + y) % 3] ^= 0xA5;
                changed[y] = 1;
                pixels[y * words + x / 64] |= uint64_t{1} << (x % 64);
            }
            // A row marked that holds the same pixels draws nothing, nor do
            // pixels marked that are the same.
            changed[f.height / 2] = 1;
            for (int x = 0; x < f.width; x += 5)
                pixels[size_t(f.height / 2) * words + x / 64] |= uint64_t{1} << (x % 64);
            updated.update(f, changed, false, size.w, size.h, out.data(), size.w, drawn);
            by_pixel.update(f, changed, false, size.w, size.h, out_by_pixel.data(), size.w,
                            drawn_by_pixel, &pixels);
            reference.scale(f, size.w, size.h, want.data(), size.w, {{0, size.h}});
            ASSERT_TRUE(out == want);
            ASSERT_TRUE(out_by_pixel == want);
            ASSERT_TRUE(drawn_by_pixel == drawn);
            std::vector<uint8_t> covered(out.size(), 0);
            long area = 0;
            for (const Rect& r : drawn) {
                ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= size.w &&
                            r.y + r.h <= size.h);
                area += long(r.w) * r.h;
                for (int y = r.y; y < r.y + r.h; ++y)
                    for (int x = r.x; x < r.x + r.w; ++x) covered[size_t(y) * size.w + x] = 1;
            }
            for (size_t i = 0; i < out.size(); ++i) {
                ASSERT_TRUE(out[i] == before[i] || covered[i])
                    << "output pixel " << i % size.w << "," << i / size.w << " changed undrawn";
            }
            if (step.pixels.empty()) {
                EXPECT_TRUE(drawn.empty());
            }
            EXPECT_LE(area, step.most_drawn);
        }
    }
}

// A picture whose width is no multiple of eight (the last pixels of each row
// compared apart), blended in both directions: each pixel changed in turn,
// the update is the new picture drawn whole.
TEST(SharpScaler, UpdateReachesTheLastPixelsOfARowOfAnyWidth) {
    pc::Frame f;
    f.width = 13;
    f.height = 7;
    f.rgb.resize(size_t(f.width) * f.height * 3);
    for (size_t i = 0; i < f.rgb.size(); ++i) f.rgb[i] = static_cast<uint8_t>(i * 29);
    host::window::SharpScaler updated, reference;
    constexpr int kW = 40, kH = 30;
    std::vector<uint32_t> out(kW * kH), want(kW * kH);
    std::vector<Rect> drawn;
    std::vector<uint8_t> changed(size_t(f.height), 1);
    updated.update(f, changed, true, kW, kH, out.data(), kW, drawn);
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            f.rgb[(size_t(y) * f.width + x) * 3 + 1] ^= 0xFF;
            updated.update(f, changed, false, kW, kH, out.data(), kW, drawn);
            reference.scale(f, kW, kH, want.data(), kW, {{0, kH}});
            ASSERT_TRUE(out == want) << "pixel " << x << "," << y;
            ASSERT_FALSE(drawn.empty());
        }
    }
}

}  // namespace
