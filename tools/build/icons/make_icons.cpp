// The build's icon maker: a rectangle of a picture, fitted into a square for
// each icon size of the desktop's icon theme.
//
//   make_icons PICTURE.png WxH X,Y,W,H OUTDIR NAME SIZE...
//
// writes OUTDIR/SIZExSIZE/apps/NAME.png for each SIZE. WxH is the picture's
// shape as it is shown (a 720x400 text screen is shown at 4:3, 720x540), so
// its pixels keep the shape the monitor gave them; the rectangle X,Y,W,H is
// as the picture stores it, centred in the square with black beside it where
// it is not square itself. Each icon pixel is the average of the picture's
// pixels it covers, in part or in whole, so small sizes keep the colours of
// what they cover.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "media/png.h"
#include "util/atomic_file.h"

namespace {

// One axis of a box filter: m output samples over n source samples, each
// output sample step source samples long, the whole centred on the source.
// For each output sample, the source samples it covers and how much of each;
// what lies beyond the source is black.
struct Tap {
    int from = 0;
    std::vector<double> weights;
};
std::vector<Tap> box_filter(int n, int m, double step) {
    std::vector<Tap> taps(m);
    const double start = n / 2.0 - m * step / 2;
    for (int i = 0; i < m; ++i) {
        const double lo = start + i * step, hi = lo + step;
        Tap& t = taps[i];
        t.from = std::max(0, static_cast<int>(std::floor(lo)));
        for (int s = t.from; s < n && s < hi; ++s) {
            const double cover = std::min<double>(s + 1, hi) - std::max<double>(s, lo);
            t.weights.push_back(cover > 0 ? cover / step : 0);
        }
    }
    return taps;
}

// The rectangle x, y, w, h of in, whose pixels are shown aspect times as tall
// as wide, fitted into a size x size square.
media::RgbImage fitted(const media::RgbImage& in, int x, int y, int w, int h, double aspect,
                       int size) {
    const double side = std::max<double>(w, h * aspect);  // the square, in shown units
    const std::vector<Tap> across = box_filter(w, size, side / size);
    const std::vector<Tap> down = box_filter(h, size, side / aspect / size);
    media::RgbImage out{size, size, std::vector<uint8_t>(size_t(size) * size * 3)};
    for (int oy = 0; oy < size; ++oy) {
        for (int ox = 0; ox < size; ++ox) {
            double sum[3] = {0, 0, 0};
            const Tap& ty = down[oy];
            const Tap& tx = across[ox];
            for (size_t j = 0; j < ty.weights.size(); ++j) {
                for (size_t i = 0; i < tx.weights.size(); ++i) {
                    const size_t at =
                        (size_t(y + ty.from + int(j)) * in.width + x + tx.from + int(i)) * 3;
                    const double weight = ty.weights[j] * tx.weights[i];
                    for (int c = 0; c < 3; ++c) sum[c] += in.rgb[at + c] * weight;
                }
            }
            for (int c = 0; c < 3; ++c)
                out.rgb[(size_t(oy) * size + ox) * 3 + c] =
                    static_cast<uint8_t>(std::min(255.0, sum[c] + 0.5));
        }
    }
    return out;
}

bool number(std::string_view text, int& n) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && end == text.data() + text.size() && n >= 0;
}

// "WxH" or "X,Y,W,H": numbers separated by sep.
bool numbers(std::string_view text, char sep, int* out, int count) {
    for (int k = 0; k < count; ++k) {
        const size_t end = k + 1 < count ? text.find(sep) : text.size();
        if (end == std::string_view::npos || !number(text.substr(0, end), out[k])) return false;
        text = text.substr(std::min(text.size(), end + 1));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: make_icons PICTURE.png WxH X,Y,W,H OUTDIR NAME SIZE...\n");
        return 2;
    }
    int shown[2] = {}, rect[4] = {};
    if (!numbers(argv[2], 'x', shown, 2) || shown[0] == 0 || shown[1] == 0) {
        std::fprintf(stderr, "make_icons: bad shape \"%s\" (expected WxH)\n", argv[2]);
        return 2;
    }
    if (!numbers(argv[3], ',', rect, 4)) {
        std::fprintf(stderr, "make_icons: bad rectangle \"%s\" (expected X,Y,W,H)\n", argv[3]);
        return 2;
    }
    const auto [x, y, w, h] = rect;
    media::RgbImage picture;
    std::string error;
    if (!media::read_png(argv[1], picture, error)) {
        std::fprintf(stderr, "make_icons: %s\n", error.c_str());
        return 1;
    }
    if (w == 0 || h == 0 || x + w > picture.width || y + h > picture.height) {
        std::fprintf(stderr, "make_icons: %s: the rectangle %s is not inside its %dx%d\n", argv[1],
                     argv[3], picture.width, picture.height);
        return 1;
    }
    // How much taller than wide the picture's pixels are shown.
    const double aspect = (static_cast<double>(shown[1]) / picture.height) /
                          (static_cast<double>(shown[0]) / picture.width);
    for (int k = 6; k < argc; ++k) {
        int size = 0;
        if (!number(argv[k], size) || size < 1 || size > 1024) {
            std::fprintf(stderr, "make_icons: bad size \"%s\" (1-1024)\n", argv[k]);
            return 2;
        }
        const std::string side = std::to_string(size);
        const std::filesystem::path folder =
            std::filesystem::path(argv[4]) / (side + "x" + side) / "apps";
        if (!util::make_folder(folder, error) ||
            !media::write_png((folder / (std::string(argv[5]) + ".png")).string(),
                              fitted(picture, x, y, w, h, aspect, size), error)) {
            std::fprintf(stderr, "make_icons: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
