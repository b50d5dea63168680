// The driver on the issue's image: the fade-out with the band still running,
// the out-transitions after the picture is cleared, the image's own cycle
// slots, and whole runs from the text screen to the exit line with the
// image's effect choices patched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "intro/band.h"
#include "pc/program_exit.h"
#include "tests/fixtures/intro_fixture.h"

namespace {
using namespace intro;

constexpr pc::FarPtr kScreen{0xA000, 0};
constexpr uint16_t kToneA = 1193180 / 440;  // octave 3, note 10

class DriverTest : public IntroFixture {
  protected:
    // Mode 13h with the picture on the screen, as after the in-transition.
    void show_picture() {
        set_mode(0x13);
        LoadPicturePalette(*in);
        TransitionTable[0](*in);
    }
    std::vector<uint8_t> screen() {
        std::vector<uint8_t> s(kPicturePixels);
        m.mem.copy_out(s.data(), kScreen, s.size());
        return s;
    }
    bool dac_is_palette(const uint8_t* palette) {
        for (int i = 0; i < 256; ++i)
            if (m.vga.dac[i] != pc::Rgb6{palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]})
                return false;
        return true;
    }
    const uint8_t* built_picture() {
        return kBuiltResources.image + offsetof(ResourceImage, Picture);
    }
};

TEST_F(DriverTest, FadeOutRunningStepsTheBand63TimesWhileEveryColourSinks) {
    show_picture();
    d().StepPixels = 8;  // every band step reads one character
    SetupFont(*in);
    set_text(std::string(200, 'a'));
    ClearPicture(*in, kFadeOutRunning);
    FadeOutRunning(*in);
    EXPECT_EQ(d().TextIndex, 62);  // characters 0 to 62: 63 steps
    for (int i = 0; i < 256; ++i) ASSERT_EQ(m.vga.dac[i], pc::Rgb6{}) << i;
    // The picture stayed whole, and the screen shows the band's last frame over it.
    EXPECT_EQ(0,
              std::memcmp(in->im.Picture.Pixels, built_picture() + kPaletteBytes, kPicturePixels));
    const std::vector<uint8_t> s = screen();
    EXPECT_EQ(0, std::memcmp(s.data() + d().BandRow * 320, d().ComposeArea, kComposeBytes));
    EXPECT_NE(0, std::memcmp(d().ComposeArea, in->im.Picture.Pixels[d().BandRow], kComposeBytes));
}

// Any out-transition but 10 starts from a cleared picture: colour 0 comes in
// over the whole screen, and the picture's palette is left alone.
TEST_F(DriverTest, OutTransitionsBringInColourZero) {
    for (int out = 0; out < kFadeOutRunning; ++out) {
        SCOPED_TRACE(out);
        load_image(m, in->ImageSegment, kBuiltResources.image);
        show_picture();
        ClearPicture(*in, out);
        TransitionTable[out](*in);
        const std::vector<uint8_t> s = screen();
        EXPECT_EQ(std::count(s.begin(), s.end(), 0), kPicturePixels);
        EXPECT_EQ(0, std::memcmp(in->im.Picture.Palette, built_picture(), kPaletteBytes));
        // CopyBlanked leaves the DAC as it was; FadeIn ends on the picture's
        // palette, so the screen shows its entry 0. The wipes cycle colours.
        if (out == 0 || out == 9) {
            EXPECT_TRUE(dac_is_palette(in->im.Picture.Palette));
        }
    }
}

TEST_F(DriverTest, TheImagesCycleSlotsRotateItsThreeRanges) {
    auto colour_of = [](int i) {
        return pc::Rgb6{static_cast<uint8_t>(i & 63), static_cast<uint8_t>(i >> 2),
                        static_cast<uint8_t>(63 - (i & 63))};
    };
    for (int i = 0; i < 256; ++i) m.vga.dac[i] = colour_of(i);
    CycleTick(m, d().Slots, d().ColourScratch);
    struct Range {
        int first, last;
    };
    const Range ranges[] = {{92, 95}, {96, 100}, {208, 212}};
    for (int i = 0; i < 256; ++i) {
        int from = i;  // each range moves one entry toward its last
        for (const Range& r : ranges)
            if (i >= r.first && i <= r.last) from = i == r.first ? r.last : i - 1;
        ASSERT_EQ(m.vga.dac[i], colour_of(from)) << i;
    }
}

// The issue ships its own scroll text, line ends dropped, and none of the
// showcase's: the issue's text has no markup but the [M 1] that starts its
// tune and its end marks.
TEST_F(DriverTest, TheImagesScrollTextIsTheIssuesWithNoCommands) {
    std::ifstream f(std::string(QUAGMZ_SOURCE_DIR) + "/issue/intro/scroll.txt", std::ios::binary);
    std::string want;
    for (char c; f.get(c);)
        if (c != '\r' && c != '\n') want += c;
    ASSERT_FALSE(want.empty());
    const std::string text(reinterpret_cast<const char*>(d().ScrollText));
    EXPECT_EQ(text, want);
    ASSERT_EQ(text.rfind("[M 1]", 0), 0u) << text;
    std::string bare = text.substr(5);
    for (size_t at; (at = bare.find("[END]")) != std::string::npos;) bare.erase(at, 5);
    EXPECT_EQ(bare.find('['), std::string::npos) << bare;
}

// The issue's image with some of its bytes replaced, and resources that
// carry it into run_intro.
struct PatchedIssue {
    std::vector<uint8_t> image =
        std::vector<uint8_t>(kBuiltResources.image, kBuiltResources.image + kImageBytes);
    BuiltResources resources = kBuiltResources;

    PatchedIssue() { resources.image = image.data(); }
    void put(size_t offset, const void* bytes, size_t n) {
        std::memcpy(image.data() + offset, bytes, n);
    }
    void config(int8_t pre, int8_t in, int8_t out) {
        const ConfigBlock c{pre, in, out, 1};
        put(offsetof(DataBlock, Config), &c, sizeof c);
    }
    void text(std::string_view t) {
        std::vector<uint8_t> area(kScrollTextBytes);
        std::copy(t.begin(), t.end(), area.begin());
        put(offsetof(DataBlock, ScrollText), area.data(), area.size());
    }
    // One long A, and the text switching the music on at its start.
    void music_from_the_start() {
        SongBlock song{};
        put_note(song, 0, 3, 10, 0, 60000);
        song[kSongNoteCountOffset] = 1;
        put(offsetof(DataBlock, Song), song.data(), song.size());
        text("[M 1]The swamp says hello. [END]");
    }
};

// Types one key when the intro polls the keyboard for the given time; a
// wait to read a key that is not there, or endless polling, ends the run.
// Keeps what DOS wrote to standard output.
class KeyAtPoll : public pc::HostLink {
  public:
    explicit KeyAtPoll(int poll) : polls_left_(poll) {}
    void standard_output(pc::Pc&, uint8_t byte) override {
        written.push_back(static_cast<char>(byte));
    }
    std::string written;
    void key_wait(pc::Pc& m, pc::KeyWait why) override {
        if (why == pc::KeyWait::Read)
            throw std::runtime_error("the intro waited to read a key it had not seen");
        if (--polls_left_ == 0) m.keyboard.push(' ', pc::scan::kSpace);
        if (polls_left_ < -10000)
            throw std::runtime_error("the intro went on polling after its key");
    }

  private:
    int polls_left_;
};

// Runs the intro as DOS loads it; image_segment tells where its image was.
// patch changes the exit block DOS loaded before the intro starts.
int run(pc::Pc& m, const BuiltResources& resources, uint16_t* image_segment = nullptr,
        const std::function<void(ExitBlock&)>& patch = {}) {
    try {
        const uint16_t segment = start_intro(m, resources);
        if (image_segment != nullptr) *image_segment = segment;
        if (patch) patch(exit_block_in(m, segment));
        run_loaded_intro(m, segment);
    } catch (const pc::ProgramExit& e) {
        return e.code;
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return -1;
    }
    ADD_FAILURE() << "run_intro returned instead of ending the program";
    return -1;
}

bool picture_cleared(pc::Pc& m, uint16_t image_segment) {
    const auto& pixels = image_in(m, image_segment).Picture.Pixels;
    return std::all_of(&pixels[0][0], &pixels[0][0] + kPicturePixels,
                       [](uint8_t p) { return p == 0; });
}

std::string issue_exit_line() {
    std::ifstream f(std::string(QUAGMZ_SOURCE_DIR) + "/issue/intro/exit.txt");
    std::string line;
    std::getline(f, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

TEST(IntroRun, EndsOnThePlainExitLineInTextMode) {
    struct Case {
        int8_t pre, in, out;
    };
    // The four pre-effects with the issue's transitions, then indices outside
    // the tables, which run entry 0.
    const Case cases[] = {{0, 8, 10}, {1, 8, 10}, {2, 8, 10}, {3, 8, 10}, {-1, 10, 11}};
    const std::string exit_line = issue_exit_line();
    ASSERT_EQ(exit_line.size(), 64u);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "config " << int(c.pre) << " " << int(c.in) << " " << int(c.out));
        PatchedIssue issue;
        issue.config(c.pre, c.in, c.out);
        issue.music_from_the_start();
        pc::Pc m;
        KeyAtPoll host(40);
        m.set_host(&host);
        const pc::FarPtr previous = m.register_routine([] {});
        m.set_vector(0x1C, previous);

        uint16_t segment = 0;
        EXPECT_EQ(run(m, issue.resources, &segment), 0);

        EXPECT_EQ(m.video.mode(), 3);
        const uint8_t* page = m.video.text_page();
        for (int cell = 0; cell < pc::kTextColumns * pc::kTextRows; ++cell) {
            ASSERT_EQ(page[cell * 2], cell < 64 ? static_cast<uint8_t>(exit_line[cell]) : ' ')
                << cell;
            ASSERT_EQ(page[cell * 2 + 1], 0x07) << cell;
        }
        EXPECT_EQ(m.video.cursor().row, 0);
        EXPECT_EQ(m.video.cursor().column, 0);
        EXPECT_EQ(host.written, "\r");
        EXPECT_EQ(m.vector(0x1C), previous);
        EXPECT_TRUE(m.keyboard.empty());
        // The tune played from the timer hook, and the speaker is off at the end.
        const auto changes = m.take_speaker_changes();
        EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [](const pc::SpeakerChange& ch) {
            return ch.sounding && ch.divisor == kToneA;
        }));
        EXPECT_FALSE(m.speaker_sounding());
        // The picture is cleared before any out-transition but the running fade.
        EXPECT_EQ(picture_cleared(m, segment), c.out != kFadeOutRunning);
    }
}

TEST(IntroRun, TheLoopRunsUntilAKeyWaitsAndReadsOnlyOne) {
    struct Case {
        const char* what;
        int keys_before;
        int host_polls;  // the poll at which the host types a key
        uint16_t passes;
    };
    const Case cases[] = {
        {"a key waiting before the loop: one pass", 1, 0, 1},
        {"three keys waiting: one pass, one key read", 3, 0, 1},
        {"a key typed at the fifth poll: five passes", 0, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PatchedIssue issue;
        issue.config(0, 0, 0);  // no band steps outside the main loop
        pc::Pc m;
        KeyAtPoll host(c.host_polls);
        m.set_host(&host);
        std::vector<uint16_t> typed;
        for (int k = 0; k < c.keys_before; ++k) {
            const uint8_t ch = static_cast<uint8_t>('1' + k);
            m.keyboard.push(ch, pc::scan_for_char(ch));
            typed.push_back(static_cast<uint16_t>(pc::scan_for_char(ch) << 8 | ch));
        }
        uint16_t segment = 0;
        EXPECT_EQ(run(m, issue.resources, &segment), 0);
        // The band starts on row 0 moving down: one row per pass.
        EXPECT_EQ(image_in(m, segment).Data.BandRow, c.passes);
        EXPECT_TRUE(picture_cleared(m, segment));
        const std::vector<uint16_t> left(typed.begin() + std::min<size_t>(typed.size(), 1),
                                         typed.end());
        EXPECT_EQ(m.keyboard.waiting(), left);
    }
}

TEST(IntroRun, AFailedIntegrityCheckEndsRightAfterThePreEffect) {
    pc::Pc m;
    KeyAtPoll host(1'000'000);
    m.set_host(&host);
    BuiltResources broken = kBuiltResources;
    broken.exit_check ^= 1;
    m.keyboard.push(' ', pc::scan::kSpace);
    const pc::FarPtr previous = m.vector(0x1C);
    const pc::FarPtr marked = pc::VideoBios::text_cell(3, 5);
    m.mem.write16(marked, 0x1F43);  // "C", white on blue

    EXPECT_EQ(run(m, broken), 0);

    // No mode was set (each would have cleared the page), the issue's text
    // fade ran, and nothing of the graphics part happened.
    EXPECT_EQ(m.video.mode(), 3);
    EXPECT_EQ(m.mem.read16(marked), 0x1F43);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(m.vga.dac[i], pc::Rgb6{}) << i;
    EXPECT_EQ(m.vector(0x1C), previous);
    EXPECT_EQ(m.keyboard.waiting().size(), 1u);
    EXPECT_TRUE(host.written.empty());
}

// The exit block in the PC's memory decides what the intro leaves on the
// screen, and the integrity check covers every part of it as stored: changed
// with a check made for the change, it is shown as changed; changed alone, the
// run ends right after the pre-effect.
TEST(IntroRun, TheExitLineIsShownAsItsBlockStoresItAndTheCheckCoversIt) {
    struct Case {
        const char* what;
        uint8_t row, attribute;
        char first;        // the line's first character, 0: as built
        uint8_t key_flip;  // XORed into the stored key
        bool check_made;   // the stored check made for the changed block
    };
    const Case cases[] = {
        {"row 5, yellow on blue, checked", 5, 0x1E, 0, 0, true},
        {"another first character, checked", 0, 0x07, '*', 0, true},
        {"the row alone", 1, 0x07, 0, 0, false},
        {"the attribute alone", 0, 0x0F, 0, 0, false},
        {"the first character alone", 0, 0x07, '*', 0, false},
        {"the key alone", 0, 0x07, 0, 0x20, false},
    };
    const std::string issue_line = issue_exit_line();
    ASSERT_EQ(issue_line.size(), 64u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string line = issue_line;
        if (c.first != 0) line[0] = c.first;
        pc::Pc m;
        KeyAtPoll host(1'000'000);
        m.set_host(&host);
        m.keyboard.push(' ', pc::scan::kSpace);
        const pc::FarPtr previous = m.vector(0x1C);
        const pc::FarPtr marked = pc::VideoBios::text_cell(3, 5);
        m.mem.write16(marked, 0x1F43);

        EXPECT_EQ(run(m, kBuiltResources, nullptr,
                      [&](ExitBlock& b) {
                          b.Row = c.row;
                          b.Attribute = c.attribute;
                          b.Line[0] = static_cast<uint8_t>(line[0] ^ b.Key);
                          b.Key ^= c.key_flip;
                          if (c.check_made)
                              b.Check =
                                  exit_line_check(reinterpret_cast<const uint8_t*>(line.data()),
                                                  c.row, c.attribute);
                      }),
                  0);

        EXPECT_EQ(m.video.mode(), 3);
        EXPECT_EQ(m.vector(0x1C), previous);
        if (!c.check_made) {
            // Ended as a failed check ends it: no mode set, no graphics part.
            EXPECT_EQ(m.mem.read16(marked), 0x1F43);
            EXPECT_EQ(m.keyboard.waiting().size(), 1u);
            EXPECT_TRUE(host.written.empty());
            continue;
        }
        EXPECT_EQ(host.written, "\r");
        const uint8_t* page = m.video.text_page();
        for (int cell = 0; cell < pc::kTextColumns * pc::kTextRows; ++cell) {
            const int row = cell / pc::kTextColumns, column = cell % pc::kTextColumns;
            const bool exit_cell = row == c.row && column < 64;
            ASSERT_EQ(page[cell * 2], exit_cell ? static_cast<uint8_t>(line[size_t(column)]) : ' ')
                << cell;
            ASSERT_EQ(page[cell * 2 + 1], exit_cell ? c.attribute : 0x07) << cell;
        }
    }
}

}  // namespace
