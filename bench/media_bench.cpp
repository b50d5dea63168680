// Host time of the capture writers and the speaker's sound. Targets: a
// 720x400 screenshot written well under 10 ms; a second of sound rendered in
// well under a millisecond.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/png.h"
#include "pc/speaker_sound.h"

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

}  // namespace

BENCHMARK_MAIN();
