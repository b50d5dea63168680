// The scroll text and the band under arbitrary settings: a header of band,
// text, cycling and music state, then the text area's content, run through
// a few hundred frames of the intro's main loop on the image. Every
// read and write must stay inside its buffer, and band rows 0 and 33 must
// stay transparent.
//
// Input: the header (each byte XORed into the image's own value, so a header
// of zeros starts from the settings), a flags byte, then up to 7000
// bytes of text; the text needs neither a NUL nor an end mark.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "intro/band.h"
#include "intro/driver.h"
#include "intro/intro.h"
#include "intro/music.h"
#include "intro/palette_cycle.h"
#include "pc/host_link.h"

namespace {

using intro::DataBlock;

struct Field {
    size_t offset;
    size_t size;
};
#define SCROLL_FUZZ_FIELD(name)                            \
    Field {                                                \
        offsetof(DataBlock, name), sizeof(DataBlock::name) \
    }
constexpr Field kFields[] = {
    SCROLL_FUZZ_FIELD(BandRow),
    SCROLL_FUZZ_FIELD(BandTop),
    SCROLL_FUZZ_FIELD(BandBottom),
    SCROLL_FUZZ_FIELD(BandLeft),
    SCROLL_FUZZ_FIELD(BandRight),
    SCROLL_FUZZ_FIELD(BounceMode),
    SCROLL_FUZZ_FIELD(StepPixels),
    SCROLL_FUZZ_FIELD(StepCount),
    SCROLL_FUZZ_FIELD(GlyphTop),
    SCROLL_FUZZ_FIELD(FontNumber),
    SCROLL_FUZZ_FIELD(DoubleHeight),
    SCROLL_FUZZ_FIELD(GlyphHeight),
    SCROLL_FUZZ_FIELD(ProtectedColours),
    SCROLL_FUZZ_FIELD(TextIndex),
    SCROLL_FUZZ_FIELD(Slots),
    SCROLL_FUZZ_FIELD(Music),
    Field{offsetof(DataBlock, Song) + intro::kSongHeaderBytes,
          4 * 4},  // the first four note records
};
#undef SCROLL_FUZZ_FIELD

constexpr size_t header_bytes() {
    size_t n = 0;
    for (const Field& f : kFields) n += f.size;
    return n;
}
constexpr size_t kHeaderBytes = header_bytes();  // then the flags byte

// Flags: the rest of the text area repeats the text instead of being zero
// (so the area may hold no NUL at all), and the glyph height and top keep
// the header's values after SetupFont instead of the ones it computes.
constexpr uint8_t kRepeatText = 0x01;
constexpr uint8_t kKeepGeometry = 0x02;

constexpr int kPasses = 256;
constexpr int kTimerEvery = 16;  // passes between direct calls of the tick handler
// The band is composed on every 32nd pass and the last: nothing reads the
// composed rows back, and their copy through the emulated VGA costs some
// thirty times the rest of a pass under the sanitizers.
constexpr int kComposeEvery = 32;

// A text may hold the intro still for long ([Sw 9999] is 100 s, run again
// at every restart of the text): the run ends after ten emulated minutes,
// which the passes themselves never need.
constexpr uint64_t kEmulatedBudgetNs = 600'000'000'000ull;
struct OutOfTime {};
class Budget : public pc::HostLink {
  public:
    void key_wait(pc::Pc&, pc::KeyWait) override {}
    void frame(pc::Pc& m, uint64_t) override {
        if (m.clock.now_ns() > kEmulatedBudgetNs) throw OutOfTime{};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Budget budget;
    auto m = std::make_unique<pc::Pc>();
    m->set_host(&budget);
    pc::Regs mode = pc::regs_ah(0x00, 0x13);
    m->interrupt(0x10, mode);
    const uint16_t image_segment = intro::start_intro(*m, intro::kBuiltResources);
    intro::Intro in(*m, image_segment);
    DataBlock& d = in.d;
    intro::MusicReset(d.Music, d.Song);

    // The header, as far as the input reaches; missing bytes change nothing.
    auto* block = reinterpret_cast<uint8_t*>(&d);
    size_t at = 0;
    for (const Field& f : kFields)
        for (size_t i = 0; i < f.size; ++i, ++at)
            if (at < size) block[f.offset + i] ^= data[at];
    const uint8_t flags = kHeaderBytes < size ? data[kHeaderBytes] : 0;
    const size_t text_at = std::min(size, kHeaderBytes + 1);
    const size_t text_size = std::min<size_t>(size - text_at, intro::kScrollTextBytes);
    const uint8_t* text = data + text_at;
    if ((flags & kRepeatText) != 0 && text_size > 0) {
        for (size_t i = 0; i < intro::kScrollTextBytes; ++i) d.ScrollText[i] = text[i % text_size];
    } else {
        std::memset(d.ScrollText, 0, sizeof d.ScrollText);
        std::memcpy(d.ScrollText, text, text_size);
    }

    // The music plays from the timer tick, as the driver hooks it.
    const pc::FarPtr handler = m->register_routine([&m, image_segment] {
        DataBlock& data_block = intro::image_in(*m, image_segment).Data;
        intro::TimerTick(*m, data_block.Music, data_block.Song, data_block.Tables);
    });
    m->set_vector(0x1C, handler);

    const uint16_t height = d.GlyphHeight, top = d.GlyphTop;
    intro::SetupFont(in);
    if ((flags & kKeepGeometry) != 0) {
        d.GlyphHeight = height;
        d.GlyphTop = top;
    }

    try {
        for (int pass = 0; pass < kPasses; ++pass) {
            intro::CycleTick(*m, d.Slots, d.ColourScratch);
            intro::ScrollStep(in);
            intro::BounceStep(in);
            if (pass % kComposeEvery == 0 || pass == kPasses - 1) intro::ComposeBand(in);
            if (pass % kTimerEvery == 0) intro::TimerTick(*m, d.Music, d.Song, d.Tables);
        }
    } catch (const OutOfTime&) {
    }

    for (const int row : {0, intro::kBandRows - 1})
        for (const uint8_t v : d.GlyphStrip[row])
            if (v != 0) std::abort();
    return 0;
}
