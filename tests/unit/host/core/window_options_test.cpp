// The window display's options, and the raster's choice of no blink that --blink off makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/options.h"
#include "pc/pc.h"
#include "pc/raster.h"

namespace {

// Builds a C-style argument list. A program name goes first because argv[0] is not an option, and
// the insertion comes before the pointers are taken since it may move the strings they point into.
// args is a copy, so it outlives the call.
std::optional<host::Options> parse(std::vector<std::string> args, std::string& error) {
    args.insert(args.begin(), "reader");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    bool help = false;
    return host::parse_options(static_cast<int>(argv.size()), argv.data(), error, help);
}

// The empty command line gives the defaults. "fit" sets a flag of its own instead of a number in
// scale, and volume is tried at both ends of its range, 0 and 100.
TEST(WindowOptions, ParsedValues) {
    std::string error;
    auto o = parse({}, error);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->scale, 0);
    EXPECT_FALSE(o->scale_fit);
    EXPECT_FALSE(o->mute);
    EXPECT_EQ(o->volume, 50);
    EXPECT_TRUE(o->blink);

    o = parse(
        {"--display", "window", "--scale", "3", "--mute", "--volume", "100", "--blink", "off"},
        error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->display, host::Display::Window);
    EXPECT_EQ(o->scale, 3);
    EXPECT_TRUE(o->mute);
    EXPECT_EQ(o->volume, 100);
    EXPECT_FALSE(o->blink);

    o = parse({"--scale", "fit", "--volume", "0"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->scale_fit);
    EXPECT_EQ(o->volume, 0);
}

TEST(WindowOptions, BadValuesSayWhatIsExpected) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--scale", "0"}, "bad --scale \"0\" (expected a whole number 1-16, or fit)"},
        {{"--scale", "2x"}, "bad --scale \"2x\" (expected a whole number 1-16, or fit)"},
        {{"--volume", "101"}, "bad --volume \"101\" (expected 0-100)"},
        {{"--volume", "-1"}, "bad --volume \"-1\" (expected 0-100)"},
        {{"--blink", "no"}, "bad --blink \"no\" (on or off)"},
        {{"--display", "x11"}, "unknown display \"x11\" (terminal, headless, window or ansi)"},
        {{"--scale"}, "option --scale needs a value"},
        {{"--pc", "xt"}, "unknown PC \"xt\" (vlb or isa)"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so a message left by the case before cannot satisfy the
        // comparison.
        std::string error;
        EXPECT_FALSE(parse(c.args, error));
        EXPECT_EQ(error, c.message);
    }
}

TEST(WindowOptions, BlinkOffShowsBitSevenAsABrightBackground) {
    pc::Pc m;
    // The low byte 0x20 is the character, the high byte 0x9F its attribute: foreground 15,
    // background 1, bit 7 set. Without blink, bit 7 adds 8 to the background, giving 9. A blank
    // has no foreground pixels, so the first pixel is pure background in both frames.
    m.mem.write16(pc::FarPtr(0xB800, 0), 0x9F20);  // a blank in white on blue, blinking
    pc::Frame f;
    const auto colours = pc::standard_text_colours();
    struct Case {
        bool blink;
        uint64_t frame;
        int background;
    } cases[] = {{true, 0, 1}, {true, 16, 1}, {false, 0, 9}, {false, 16, 9}};
    for (const Case& c : cases) {
        pc::render_frame(m.vga, c.frame, f, c.blink);
        EXPECT_EQ(f.rgb[0], colours[c.background][0]) << c.blink << " " << c.frame;
        EXPECT_EQ(f.rgb[2], colours[c.background][2]) << c.blink << " " << c.frame;
    }
}

}  // namespace
