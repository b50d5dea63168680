// The terminal host's share of the work, in host CPU time: turning the text
// page into escape bytes (a full redraw, a one-row change, no change), the
// reader's start-up to its first drawn menu, one key to its redrawn screen,
// and turning a mode 13h picture into half blocks (all of it changed, or only
// a band of rows) or, through chafa, symbols and kitty's, iTerm2's and sixel
// images. The terminal's own write(2) and drawing are not in these figures;
// bench/terminal_latency.sh measures the whole path in a real terminal.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/core/keys.h"
#include "host/terminal/chafa_functions.h"
#include "host/terminal/chafa_picture.h"
#include "host/terminal/terminal_output.h"
#include "pc/pc.h"
#include "pc/raster.h"
#include "reader/reader.h"
#include "reader/records.h"

namespace {

struct Stop {};

host::TerminalCaps caps_for(int64_t depth) {
    host::TerminalCaps caps;
    caps.depth = static_cast<host::ColourDepth>(depth);
    caps.cursor_shapes = true;
    return caps;
}

// Runs the reader until it first waits for a key, then stops it.
struct FirstWait : pc::HostLink {
    void key_wait(pc::Pc&, pc::KeyWait) override { throw Stop{}; }
};

void run_to_menu(pc::Pc& m) {
    FirstWait host;
    m.set_host(&host);
    try {
        reader::reader_main(m);
    } catch (const Stop&) {
    }
    m.set_host(nullptr);
}

// The menu screen as the reader draws it: a typical page of block graphics in
// a few colours.
std::vector<uint8_t> menu_page() {
    pc::Pc m;
    run_to_menu(m);
    const uint8_t* p = m.video.text_page();
    return {p, p + pc::kTextPageBytes};
}

void BM_FullRedraw(benchmark::State& state) {
    const std::vector<uint8_t> page = menu_page();
    pc::Pc m;
    const host::TextPalette pal = host::text_palette(m.video);
    host::ScreenEncoder enc(caps_for(state.range(0)));
    std::string out;
    const pc::CursorState cursor{0, 0, 0x20, 0};
    for (auto _ : state) {
        enc.invalidate();
        out.clear();
        enc.encode(page.data(), pal, cursor, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FullRedraw)
    ->ArgName("depth")
    ->Arg(static_cast<int>(host::ColourDepth::TrueColour))
    ->Arg(static_cast<int>(host::ColourDepth::Colours256))
    ->Arg(static_cast<int>(host::ColourDepth::Colours16));

// A highlight bar appears on one row and goes again: one row of 80 cells
// changes per presentation.
void BM_OneRowChange(benchmark::State& state) {
    std::vector<uint8_t> a = menu_page();
    std::vector<uint8_t> b = a;
    for (int x = 0; x < pc::kTextColumns; ++x) b[(11 * pc::kTextColumns + x) * 2 + 1] = 0x7F;
    pc::Pc m;
    const host::TextPalette pal = host::text_palette(m.video);
    host::ScreenEncoder enc(caps_for(state.range(0)));
    std::string out;
    const pc::CursorState cursor{0, 0, 0x20, 0};
    enc.encode(a.data(), pal, cursor, out);
    bool flip = false;
    for (auto _ : state) {
        out.clear();
        enc.encode((flip ? a : b).data(), pal, cursor, out);
        flip = !flip;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_OneRowChange)
    ->ArgName("depth")
    ->Arg(static_cast<int>(host::ColourDepth::TrueColour))
    ->Arg(static_cast<int>(host::ColourDepth::Colours256));

// A presentation when nothing changed: what every idle key poll costs.
void BM_NoChange(benchmark::State& state) {
    const std::vector<uint8_t> page = menu_page();
    pc::Pc m;
    const host::TextPalette pal = host::text_palette(m.video);
    host::ScreenEncoder enc(caps_for(static_cast<int>(host::ColourDepth::TrueColour)));
    std::string out;
    const pc::CursorState cursor{0, 0, 0x20, 0};
    enc.encode(page.data(), pal, cursor, out);
    for (auto _ : state) {
        out.clear();
        enc.encode(page.data(), pal, cursor, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_NoChange);

// From a fresh machine to the first drawn menu encoded for the terminal: the
// host CPU part of the reader's start-up.
void BM_StartUpToDrawnMenu(benchmark::State& state) {
    std::string out;
    for (auto _ : state) {
        pc::Pc m;
        run_to_menu(m);
        host::ScreenEncoder enc(caps_for(static_cast<int>(host::ColourDepth::TrueColour)));
        out.clear();
        enc.encode(m.video.text_page(), host::text_palette(m.video), m.video.cursor(), out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_StartUpToDrawnMenu)->Unit(benchmark::kMicrosecond);

// The reader running as in the terminal host: at every key wait the screen is
// encoded, then the next key of a repeating pair is typed. One iteration is
// one key: the program's reaction and the presentation of its screen.
struct KeyLoop : pc::HostLink {
    benchmark::State& state;
    std::vector<host::KeyStroke> prefix;  // typed before timing starts
    host::KeyStroke pair[2];
    host::ScreenEncoder enc{caps_for(static_cast<int>(host::ColourDepth::TrueColour))};
    std::string out;
    size_t typed = 0;

    KeyLoop(benchmark::State& s, std::vector<host::KeyStroke> keys, host::KeyStroke a,
            host::KeyStroke b)
        : state(s), prefix(std::move(keys)), pair{a, b} {}

    void key_wait(pc::Pc& m, pc::KeyWait) override {
        out.clear();
        enc.encode(m.video.text_page(), host::text_palette(m.video), m.video.cursor(), out);
        benchmark::DoNotOptimize(out.data());
        if (typed >= prefix.size() && !state.KeepRunning()) throw Stop{};
        const host::KeyStroke k =
            typed < prefix.size() ? prefix[typed] : pair[(typed - prefix.size()) % 2];
        ++typed;
        host::deliver(m, k);
    }
};

host::KeyStroke key(const char* name) {
    return *host::key_by_name(name);
}

void run_key_loop(benchmark::State& state, std::vector<host::KeyStroke> prefix, host::KeyStroke a,
                  host::KeyStroke b) {
    pc::Pc m;
    KeyLoop host(state, std::move(prefix), a, b);
    m.set_host(&host);
    try {
        reader::reader_main(m);
    } catch (const Stop&) {
    }
    m.set_host(nullptr);
}

void BM_KeyToRedrawnMenu(benchmark::State& state) {
    run_key_loop(state, {}, key("down"), key("up"));
}
BENCHMARK(BM_KeyToRedrawnMenu);

// An issue folder with one long text article as section 1's first entry, for
// the pager; the reader opens its files in the current directory.
class IssueFolder {
  public:
    IssueFolder() {
        char name[] = "/tmp/quagmz_benchXXXXXX";
        if (::mkdtemp(name) != nullptr) dir_ = name;
        std::string article;
        for (int i = 1; i <= 200; ++i)
            article += "Line " + std::to_string(i) + " of a long editorial\r\n";
        const reader::IndexRecord rec = reader::IndexRecord::make(
            reader::Sections[0].Articles[0].FileName, 0, static_cast<uint16_t>(article.size()));
        std::ofstream(dir_ / "QUAGMZ.IDX", std::ios::binary)
            .write(reinterpret_cast<const char*>(&rec), sizeof rec);
        std::ofstream(dir_ / "MYSTERY.", std::ios::binary) << article;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    ~IssueFolder() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(dir_, ec);
    }

  private:
    std::filesystem::path dir_, old_;
};

void BM_KeyToRedrawnPager(benchmark::State& state) {
    IssueFolder issue;
    run_key_loop(state, {key("enter"), key("enter")}, key("pgdn"), key("pgup"));
}
BENCHMARK(BM_KeyToRedrawnPager);

// A 320x200 picture of fine detail through a 256-colour palette turned by
// shift, so neighbouring half blocks rarely share a colour; rows from
// band_top on for band_rows rows show a striped band instead.
pc::Frame mode13_picture(int shift, int band_top = 0, int band_rows = 0) {
    pc::Frame f;
    f.width = 320;
    f.height = 200;
    f.rgb.resize(320 * 200 * 3);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool in_band = y >= band_top && y < band_top + band_rows;
            const int index = in_band ? ((x + y - band_top) / 3) % 16 * 16
                                      : ((x * x + y * y) / 32 + x / 4 + shift) & 255;
            uint8_t* p = &f.rgb[(static_cast<size_t>(y) * 320 + x) * 3];
            p[0] = static_cast<uint8_t>(index);
            p[1] = static_cast<uint8_t>(255 - index);
            p[2] = static_cast<uint8_t>(index * 3);
        }
    }
    return f;
}

// Encodes a and b in turn into the full 160x100 grid: what changes between
// them is sent each time.
void encode_alternating(benchmark::State& state, const pc::Frame& a, const pc::Frame& b) {
    const host::GraphicsLayout layout = host::graphics_layout(320, 200, 160, 100);
    host::GraphicsEncoder enc(caps_for(state.range(0)));
    std::string out;
    enc.encode(a, layout, out);
    bool flip = false;
    for (auto _ : state) {
        out.clear();
        enc.encode(flip ? a : b, layout, out);
        flip = !flip;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}

// Every pixel changes (a palette rotation): the whole grid is sent.
void BM_GraphicsFullChange(benchmark::State& state) {
    encode_alternating(state, mode13_picture(0), mode13_picture(1));
}
BENCHMARK(BM_GraphicsFullChange)
    ->ArgName("depth")
    ->Arg(static_cast<int>(host::ColourDepth::TrueColour))
    ->Arg(static_cast<int>(host::ColourDepth::Colours256))
    ->Arg(static_cast<int>(host::ColourDepth::Colours16))
    ->Unit(benchmark::kMicrosecond);

// The intro's 34-row scroller band moving between rows 0-33 and 14-47 over a
// still picture: only rows 0-47 change.
void BM_GraphicsBandChange(benchmark::State& state) {
    encode_alternating(state, mode13_picture(0, 0, 34), mode13_picture(0, 14, 34));
}
BENCHMARK(BM_GraphicsBandChange)
    ->ArgName("depth")
    ->Arg(static_cast<int>(host::ColourDepth::TrueColour))
    ->Arg(static_cast<int>(host::ColourDepth::Colours256))
    ->Unit(benchmark::kMicrosecond);

// The same full change through chafa, each way the display can draw it:
// symbols on the 107x40 grid of a 120x40 terminal, and kitty's, iTerm2's and
// sixel images at scale 3 (960x720 pixels) for 10x20 cells of 100x40.
void BM_ChafaFullChange(benchmark::State& state) {
    if (std::string why; !host::chafa::load(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    const auto how = static_cast<host::TerminalGraphics>(state.range(0));
    const bool symbols = how == host::TerminalGraphics::Symbols;
    const host::terminal::CellSize cell =
        symbols ? host::terminal::CellSize{} : host::terminal::CellSize{10, 20};
    const host::terminal::PictureLayout layout =
        host::terminal::picture_layout(how, cell, symbols ? 120 : 100, 40);
    const pc::Frame a = mode13_picture(0), b = mode13_picture(1);
    host::terminal::ChafaPicture picture;
    std::string out;
    bool flip = false;
    for (auto _ : state) {
        out.clear();
        picture.encode(flip ? a : b, how, layout, host::ColourDepth::TrueColour, cell, out);
        flip = !flip;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_ChafaFullChange)
    ->ArgName("how")
    ->Arg(static_cast<int>(host::TerminalGraphics::Symbols))
    ->Arg(static_cast<int>(host::TerminalGraphics::Kitty))
    ->Arg(static_cast<int>(host::TerminalGraphics::Iterm))
    ->Arg(static_cast<int>(host::TerminalGraphics::Sixel))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
