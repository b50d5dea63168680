// Host time of the capture writers and the speaker's sound. Targets: a
// 720x400 screenshot written well under 10 ms; a second of sound rendered in
// well under a millisecond; magtool's picture of the largest of the issue's
// ANSI pieces (720x1280) drawn and encoded in about a millisecond, a tenth of
// the time ansilove takes as a whole.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/png.h"
#include "pc/speaker_sound.h"
#include "tools/magtool/article.h"

namespace {

// A text-mode-like screen: 80x25 cells of 9x16 pixels, each with its own
// colours and a busy glyph-like pattern.
media::RgbImage text_screen() {
    media::RgbImage image{720, 400, std::vector<uint8_t>(720 * 400 * 3)};
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 720; ++x) {
            const int cell = (y / 16) * 80 + x / 9;
            const bool ink = ((cell * 7 + (y % 16) * 3) >> (x % 9)) & 1;
            const int colour = ink ? cell % 16 : (cell / 16) % 8;
            uint8_t* p = &image.rgb[(y * 720 + x) * 3];
            p[0] = colour & 4 ? 0xAA : 0;
            p[1] = colour & 2 ? 0xAA : 0;
            p[2] = colour & 1 ? 0xAA : 0;
            if (colour & 8) p[0] |= 0x55, p[1] |= 0x55, p[2] |= 0x55;
        }
    }
    return image;
}

void BM_WritePngTextScreen(benchmark::State& state) {
    const media::RgbImage image = text_screen();
    char path[] = "/tmp/quagmz_bench_text.png";
    std::string error;
    for (auto _ : state) {
        if (!media::write_png(path, image, error)) state.SkipWithError(error.c_str());
    }
    std::remove(path);
}
BENCHMARK(BM_WritePngTextScreen)->Unit(benchmark::kMillisecond);

// More than 256 colours (no VGA picture has them): the RGB path.
void BM_WritePngManyColours(benchmark::State& state) {
    media::RgbImage image = text_screen();
    for (size_t i = 0; i < image.rgb.size(); i += 3)
        image.rgb[i] ^= static_cast<uint8_t>(i / 3 % 251);
    char path[] = "/tmp/quagmz_bench_rgb.png";
    std::string error;
    for (auto _ : state) {
        if (!media::write_png(path, image, error)) state.SkipWithError(error.c_str());
    }
    std::remove(path);
}
BENCHMARK(BM_WritePngManyColours)->Unit(benchmark::kMillisecond);

// One second of a tune changing note every 50 ms.
void BM_RenderSpeakerSecond(benchmark::State& state) {
    std::vector<int16_t> out;
    for (auto _ : state) {
        pc::SpeakerSound sound;
        for (uint64_t i = 0; i < 20; ++i) {
            sound.change({i * 50'000'000, true, static_cast<uint16_t>(1000 + 300 * i)});
        }
        out.clear();
        sound.render_until(1'000'000'000, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RenderSpeakerSecond)->Unit(benchmark::kMicrosecond);

// The ANSI pieces, captured as the reader renders them.
magtool::Captured captured_piece(const std::string& name) {
    std::ifstream in(std::filesystem::path(QUAGMZ_SOURCE_DIR) / "issue/articles" / name,
                     std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return magtool::capture(bytes);
}

const char* const kPieces[] = {"GALLERY.ANS",  "LANDSCAP.ANS", "LOGO.ANS", "NEXTISS.ANS",
                               "PORTRAIT.ANS", "RELEASE.ANS",  "STAFF.ANS"};

// What magtool render does after reading the piece: draw it a line of cells
// at a time and encode the PNG. The counters are the PNG's size.
void BM_RenderPiecePng(benchmark::State& state) {
    const char* name = kPieces[state.range(0)];
    state.SetLabel(name);
    const magtool::Captured c = captured_piece(name);
    size_t size = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> png = magtool::picture_png(c, false, 1, name);
        size = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    const double pixels = 720.0 * 16 * static_cast<double>(c.lines.size());
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["B/kpx"] = static_cast<double>(size) * 1000 / pixels;
}
BENCHMARK(BM_RenderPiecePng)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

// What magtool render does before drawing: the reader's renderer on the
// emulated PC, capturing the piece's lines.
void BM_CapturePiece(benchmark::State& state) {
    const char* name = kPieces[state.range(0)];
    state.SetLabel(name);
    std::ifstream in(std::filesystem::path(QUAGMZ_SOURCE_DIR) / "issue/articles" / name,
                     std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    for (auto _ : state) {
        const magtool::Captured c = magtool::capture(bytes);
        benchmark::DoNotOptimize(c.lines.data());
    }
}
BENCHMARK(BM_CapturePiece)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

// The encoder alone, on the drawn picture of each piece.
void BM_EncodePiecePng(benchmark::State& state) {
    const char* name = kPieces[state.range(0)];
    state.SetLabel(name);
    const pc::IndexedFrame frame = magtool::picture(captured_piece(name));
    const std::vector<std::array<uint8_t, 3>> palette(16);
    std::vector<uint8_t> png;
    std::string error;
    for (auto _ : state) {
        if (!media::encode_indexed_png(frame.width, frame.height, frame.pixels, palette, png, error,
                                       16))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK(BM_EncodePiecePng)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
