// The transitions on the emulated VGA: which pixels each wipe copies last,
// frames per step, the fades, the shift pre-effects and the exit line.
#include "intro/transitions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "intro/primitives.h"
#include "pc/raster.h"
#include "pc/vga_timing.h"

namespace {
using namespace intro;

// Watches the mode 13h screen at every frame start and notes the frame in
// which each row and column first matched the picture.
class Watcher : public pc::HostLink {
  public:
    const std::vector<uint8_t>* pixels = nullptr;
    std::map<int, uint64_t> row_done, column_done;
    uint64_t frames = 0;
    void key_wait(pc::Pc&, pc::KeyWait) override {}
    void frame(pc::Pc& m, uint64_t k) override {
        ++frames;
        auto at = [&](int x, int y) {
            const uint32_t o = static_cast<uint32_t>(y * 320 + x);
            return m.vga.plane(static_cast<int>(o & 3), o) == (*pixels)[o];
        };
        for (int y = 0; y < 200; ++y) {
            if (row_done.count(y)) continue;
            bool all = true;
            for (int x = 0; x < 320 && all; ++x) all = at(x, y);
            if (all) row_done[y] = k;
        }
        for (int x = 0; x < 320; ++x) {
            if (column_done.count(x)) continue;
            bool all = true;
            for (int y = 0; y < 200 && all; ++y) all = at(x, y);
            if (all) column_done[x] = k;
        }
    }
};

struct Stage {
    // The ISA PC unless told: on it no wipe step's copy fits inside a
    // retrace, which the frame counts below rely on.
    explicit Stage(const pc::timing::Costs& costs = pc::timing::kIsaPc) : m(costs) { start(); }
    pc::Pc m;
    Watcher watcher;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kPicturePixels);
    std::vector<uint8_t> palette = std::vector<uint8_t>(768);
    std::vector<uint8_t> work = std::vector<uint8_t>(768);
    std::vector<uint8_t> font_copy = std::vector<uint8_t>(kFontPlaneBytes);
    CycleSlots slots{};
    ScratchColour scratch{};
    SeamData d;

    void start() {
        for (int i = 0; i < kPicturePixels; ++i)
            pixels[i] = static_cast<uint8_t>(1 + (i * 7) % 250);
        for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i % 64);
        for (int k = 0; k < kCycleSlotCount; ++k) slots.Mode[k] = CycleModeOff;
        d = SeamData{palette.data(),   pixels.data(), work.data(),
                     font_copy.data(), &slots,        &scratch};
        watcher.pixels = &pixels;
        pc::Regs r = pc::regs_ah(0x00, 0x13);
        m.interrupt(0x10, r);
        m.set_host(&watcher);
    }
    bool screen_is_picture() {
        for (uint32_t o = 0; o < kPicturePixels; ++o)
            if (m.vga.plane(static_cast<int>(o & 3), o) != pixels[o]) return false;
        return true;
    }
    std::vector<int> last_done(const std::map<int, uint64_t>& done) {
        uint64_t last = 0;
        for (const auto& [line, k] : done) last = std::max(last, k);
        std::vector<int> out;
        for (const auto& [line, k] : done)
            if (k == last) out.push_back(line);
        return out;
    }
};

TEST(Transitions, WipesCopyEveryPixelAndEndWhereTheyShould) {
    struct Case {
        const char* name;
        void (*wipe)(pc::Pc&, SeamData&);
        bool rows;
        std::vector<int> last;
        uint64_t steps;
    };
    const Case cases[] = {
        {"RowsUp", RowsUp, true, {0}, 200},
        {"RowsDown", RowsDown, true, {199}, 200},
        {"ColumnsLeft", ColumnsLeft, false, {0}, 320},
        {"ColumnsRight", ColumnsRight, false, {319}, 320},
        {"RowsInward", RowsInward, true, {99, 100}, 100},
        {"RowsOutward", RowsOutward, true, {0, 199}, 100},
        {"ColumnsInward", ColumnsInward, false, {159, 160}, 160},
        {"ColumnsOutward", ColumnsOutward, false, {0, 319}, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s;
        const uint64_t start = pc::vga_timing::frame_at(s.m.clock.now_ns());
        c.wipe(s.m, s.d);
        EXPECT_TRUE(s.screen_is_picture());
        // One step a frame: no step's copy fits inside a retrace. The first
        // step's wait ends in the first frame's own retrace.
        EXPECT_EQ(pc::vga_timing::frame_at(s.m.clock.now_ns()) - start, c.steps - 1);
        s.m.run_until(s.m.clock.now_ns() + 20'000'000);  // let the last step show
        EXPECT_EQ(s.last_done(c.rows ? s.watcher.row_done : s.watcher.column_done), c.last);
    }
}

// With the issue's three cycled ranges, CycleTick's rotations make every
// step a frame where they end inside the retrace, and two where they outlast it.
TEST(Transitions, AWipeStepWithTheIssuesRangesIsOneFrameOnTheVlbPcAndTwoOnTheIsaPc) {
    struct Case {
        const char* name;
        const pc::timing::Costs* costs;
        uint64_t frames_per_step;
    };
    const Case machines[] = {{"vlb", &pc::timing::kVlbPc, 1}, {"isa", &pc::timing::kIsaPc, 2}};
    const struct {
        void (*wipe)(pc::Pc&, SeamData&);
        uint64_t steps;
    } wipes[] = {{RowsUp, 200}, {ColumnsRight, 320}, {RowsInward, 100}, {ColumnsOutward, 160}};
    for (const Case& c : machines) {
        for (const auto& w : wipes) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(w.steps) + " steps");
            Stage s(*c.costs);
            const int ranges[3][2] = {{92, 95}, {96, 100}, {208, 212}};
            for (int k = 0; k < 3; ++k) {
                s.slots.First[k] = static_cast<uint8_t>(ranges[k][0]);
                s.slots.Last[k] = static_cast<uint8_t>(ranges[k][1]);
                s.slots.Mode[k] = CycleModeUp;
            }
            const uint64_t start = pc::vga_timing::frame_at(s.m.clock.now_ns());
            w.wipe(s.m, s.d);
            EXPECT_TRUE(s.screen_is_picture());
            EXPECT_EQ(pc::vga_timing::frame_at(s.m.clock.now_ns()) - start,
                      w.steps * c.frames_per_step - 1);
        }
    }
}

TEST(Transitions, CopyBlankedAndFadeIn) {
    Stage s;
    CopyBlanked(s.m, s.d);
    EXPECT_TRUE(s.screen_is_picture());
    EXPECT_FALSE(s.m.vga.screen_off());

    Stage f;
    FadeIn(f.m, f.d);
    EXPECT_TRUE(f.screen_is_picture());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(f.m.vga.dac[i],
                  (pc::Rgb6{f.palette[i * 3], f.palette[i * 3 + 1], f.palette[i * 3 + 2]}))
            << i;

    // As the out-transition after the picture was cleared: the whole screen
    // fades from black to the picture palette's entry 0.
    Stage out;
    std::fill(out.pixels.begin(), out.pixels.end(), 0);
    out.palette[0] = 40, out.palette[1] = 20, out.palette[2] = 10;
    FadeIn(out.m, out.d);
    pc::Frame frame;
    pc::render_frame(out.m.vga, 0, frame);
    EXPECT_EQ(frame.rgb[0], pc::dac_to_8bit(40));
    EXPECT_EQ(frame.rgb[(199 * 320 + 319) * 3 + 2], pc::dac_to_8bit(10));
}

TEST(PreEffects, FadeTextLeavesEveryEntryBlack) {
    Stage s;
    pc::Regs r = pc::regs_ah(0x00, 0x03);
    s.m.interrupt(0x10, r);
    for (int i = 0; i < 256; ++i) s.m.vga.dac[i] = pc::Rgb6{63, static_cast<uint8_t>(i % 64), 1};
    PreFadeText(s.m, s.d);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(s.m.vga.dac[i], pc::Rgb6{}) << i;
}

TEST(PreEffects, ShiftsEmptyEveryGlyphButLeaveBackgroundsAndCursor) {
    for (auto effect : {PreShiftRight, PreShiftLeft}) {
        Stage s;
        pc::Regs r = pc::regs_ah(0x00, 0x03);
        s.m.interrupt(0x10, r);
        s.m.mem.write16(pc::FarPtr(0xB800, 0), 0x4F41);  // 'A', bright white on red
        s.m.video.set_cursor_position(5, 0);
        effect(s.m, s.d);
        std::vector<uint8_t> font(kFontPlaneBytes);
        ReadFontPlane(s.m, font.data(), kFontPlaneRegs, kTextPlaneRegs);
        EXPECT_EQ(std::count(font.begin(), font.end(), 0), kFontPlaneBytes);
        pc::Frame f;
        pc::render_frame(s.m.vga, 0, f);
        EXPECT_EQ(f.rgb[(8 * 720 + 3) * 3], 170);             // the red background of the cell
        EXPECT_EQ(f.rgb[((14) * 720 + 5 * 9 + 3) * 3], 170);  // the grey cursor on row 1, column 6
    }
}

TEST(ExitLine, UnscrambledAndShownOnTheTopRow) {
    pc::Pc m;
    const std::string message = "qUaGMiReZ #1 - you have been reading the mag from the swamp!....";
    ASSERT_EQ(message.size(), 64u);
    ExitBlock stored{};
    for (int x = 0; x < 64; ++x) stored.Line[x] = static_cast<uint8_t>(message[size_t(x)] ^ 0x5A);
    stored.Key = 0x5A;
    stored.Row = 0;
    stored.Attribute = 0x07;
    const pc::FarPtr at(0x2000, 0);
    m.mem.copy_in(at, &stored, sizeof stored);
    UnscrambleExitLine(m.mem.span(at, kExitLineLength), 0x5A);
    m.video.set_cursor_position(0, 3);
    ShowExitLine(m, at);
    for (int x = 0; x < 64; ++x) {
        EXPECT_EQ(m.video.text_page()[x * 2], static_cast<uint8_t>(message[x]));
        EXPECT_EQ(m.video.text_page()[x * 2 + 1], 0x07);
    }
    EXPECT_EQ(m.video.cursor().row, 3);
}

}  // namespace
