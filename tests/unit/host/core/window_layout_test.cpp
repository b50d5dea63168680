// The window display's arithmetic: where the picture goes and how it is scaled.
#include "host/core/window_layout.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
