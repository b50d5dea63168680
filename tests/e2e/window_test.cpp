// The real reader in a real window: an X server of its own (Xvfb), keys typed
// with xdotool, the window's pixels read back with xwd and compared with the
// headless screenshot of the same moment, scaled as the window scales it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "host/core/window_layout.h"
#include "media/png.h"
#include "tests/e2e/run_program.h"
#include "tests/e2e/samples.h"
#ifdef QUAGMZ_HAVE_VIDEO
#include "tests/e2e/video_decode.h"
#endif

namespace {
using e2e::find_in_path;
using e2e::kWindowDeadline;
using e2e::run_program;
using e2e::spawn;
using e2e::TempDir;
using e2e::wait_exit;
namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An X window dump (xwd) of a TrueColor window as RGB.
bool parse_xwd(const std::string& d, media::RgbImage& out) {
    auto u32 = [&](size_t i) {
        const auto* p = reinterpret_cast<const unsigned char*>(d.data()) + i * 4;
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    };
    if (d.size() < 100) return false;
    const uint32_t header = u32(0), format = u32(2), width = u32(4), height = u32(5),
                   byte_order = u32(7);
    const uint32_t bpp = u32(11), line = u32(12), red = u32(14), green = u32(15), blue = u32(16),
                   ncolors = u32(19);
    if (format != 2 || bpp != 32) return false;
    const size_t data = header + size_t{ncolors} * 12;
    if (d.size() < data + size_t{line} * height) return false;
    auto channel = [](uint32_t px, uint32_t mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) mask >>= 1, ++shift;
        return static_cast<uint8_t>((px >> shift) & mask);
    };
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgb.clear();
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p =
                reinterpret_cast<const unsigned char*>(d.data()) + data + size_t{y} * line + x * 4;
            const uint32_t px =
                byte_order == 0
                    ? uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]
                    : uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
            out.rgb.insert(out.rgb.end(),
                           {channel(px, red), channel(px, green), channel(px, blue)});
        }
    }
    return true;
}

// Where a picture of width x height goes in a window of win_w x win_h, centred:
// its 4:3 shape times the largest whole number that fits (--scale N), or
// (fill: the default and fit) the largest 4:3 rectangle that fits.
struct Placed {
    int x, y, w, h;
};
Placed placed(int win_w, int win_h, int width, bool fill) {
    const int sw = width, sh = width * 3 / 4;
    const int n = std::min(win_w / sw, win_h / sh);
    int w = sw * n, h = sh * n;
    if (fill || n < 1) {
        w = std::min(win_w, win_h * 4 / 3);
        h = std::min(win_h, w * 3 / 4);
    }
    return {(win_w - w) / 2, (win_h - h) / 2, w, h};
}

// Output pixel i of d, sharp-bilinear over s source pixels: its centre in the
// picture scaled by the largest whole k that fits (each pixel k), blended
// linearly between the two pixels there: source pixels a and b, b's share f.
void sharp_sample(int i, int s, int d, int& a, int& b, double& f) {
    const int k = std::max(1, d / s);
    const double p = std::clamp((i + 0.5) * k * s / d - 0.5, 0.0, k * s - 1.0);
    const int j = static_cast<int>(std::floor(p));
    f = p - j;
    a = j / k;
    b = std::min(j + 1, k * s - 1) / k;
}

// Where the window shows a picture differing from the headless one (scaled as
// the window scales it, sharp-bilinear, borders black), or empty when none.
// Each channel may be 2 off the exact blend: the window blends in 256ths.
std::string difference(const media::RgbImage& window, const media::RgbImage& picture,
                       bool fill = false) {
    const Placed at = placed(window.width, window.height, picture.width, fill);
    if (at.w < picture.width) return "window smaller than the picture";
    std::vector<int> ya(window.height), yb(window.height), xa(window.width), xb(window.width);
    std::vector<double> yf(window.height), xf(window.width);
    for (int y = 0; y < at.h; ++y) sharp_sample(y, picture.height, at.h, ya[y], yb[y], yf[y]);
    for (int x = 0; x < at.w; ++x) sharp_sample(x, picture.width, at.w, xa[x], xb[x], xf[x]);
    auto source = [&](int x, int y, int c) {
        return double(picture.rgb[(size_t(y) * picture.width + x) * 3 + c]);
    };
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const uint8_t* got = &window.rgb[(size_t(y) * window.width + x) * 3];
            double want[3] = {0, 0, 0};
            if (x >= at.x && x < at.x + at.w && y >= at.y && y < at.y + at.h) {
                const int px = x - at.x, py = y - at.y;
                for (int c = 0; c < 3; ++c) {
                    const double top = source(xa[px], ya[py], c) * (1 - xf[px]) +
                                       source(xb[px], ya[py], c) * xf[px];
                    const double bottom = source(xa[px], yb[py], c) * (1 - xf[px]) +
                                          source(xb[px], yb[py], c) * xf[px];
                    want[c] = top * (1 - yf[py]) + bottom * yf[py];
                }
            }
            if (std::abs(got[0] - want[0]) > 2 || std::abs(got[1] - want[1]) > 2 ||
                std::abs(got[2] - want[2]) > 2) {
                std::ostringstream s;
                s << "pixel " << x << "," << y << " is " << int(got[0]) << "," << int(got[1]) << ","
                  << int(got[2]) << ", the headless picture scaled has " << want[0] << ","
                  << want[1] << "," << want[2];
                return s.str();
            }
        }
    }
    return {};
}

// Polls until the condition holds or the window tests' deadline has passed.
template <typename Condition>
bool eventually(Condition holds) {
    return e2e::eventually(holds, e2e::kWindowDeadline);
}

class WindowReader : public ::testing::Test {
  protected:
    TempDir dir_;
    fs::path issue_ = dir_.path() / "issue";
    std::string display_;
    pid_t xvfb_ = -1;
    pid_t window_manager_ = -1;
    pid_t reader_ = -1;
    std::string window_id_;

    void SetUp() override {
#ifndef QUAGMZ_HAVE_SDL2
        GTEST_SKIP() << "this build has no window display (SDL2 was not found)";
#endif
        for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
            if (find_in_path(tool).empty())
                GTEST_SKIP() << tool << " is not installed (Debian: xvfb, xdotool, x11-apps)";
        }
        std::string news;
        for (int i = 1; i <= 60; ++i) news += "News line " + std::to_string(i) + "\r\n";
        dir_.write("articles/NEWS.TXT", news);
        dir_.write("articles/LOGO.ANS", "\x1b[2J\x1b[1;33;44mLOGO\x1b[0m\r\n\x1b[5;10Hat five");
        // Text rows in blue and red by turns, whose heights the window shows.
        std::string stripes;
        for (int i = 0; i < 30; ++i)
            stripes += (i % 2 == 0 ? "\x1b[44m" : "\x1b[41m") + std::string(79, ' ') + "\r\n";
        dir_.write("articles/STAFF.ANS", stripes);
        fs::create_directories(issue_);
        ASSERT_EQ(
            run_program(QUAGMZ_PACK_BIN, {(dir_.path() / "articles").string(), issue_.string()})
                .status,
            0);

        // Xvfb picks a free display and writes its number to the pipe. Its
        // keys never repeat (a minute's delay): a key xdotool types is held
        // until xdotool lets it go, which a loaded host may put off past the
        // usual 660 ms, and a key held that long types itself again (Ctrl+Up
        // held 1.5 s took the volume from 40 to 100).
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                       "-nolisten", "tcp", "-ardelay", "60000"},
                      {}, {}, dir_.path() / "xvfb.log");
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        ::close(fds[0]);
        ASSERT_FALSE(number.empty()) << read_file(dir_.path() / "xvfb.log");
        display_ = ":" + number;
    }

    void TearDown() override {
        if (reader_ > 0 && wait_exit(reader_, std::chrono::milliseconds(0)) == -1) {
            ::kill(reader_, SIGKILL);
            wait_exit(reader_, std::chrono::seconds(5));
        }
        if (window_manager_ > 0) {
            ::kill(window_manager_, SIGTERM);
            wait_exit(window_manager_, std::chrono::seconds(5));
        }
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            wait_exit(xvfb_, std::chrono::seconds(5));
        }
    }

    std::vector<std::string> env() const {
        return {"DISPLAY=" + display_, "SDL_AUDIODRIVER=dummy", no_leak_check()};
    }

    // Under the sanitizers: the X and sound libraries SDL loads and unloads
    // leave allocations LeakSanitizer reports at exit, with no frames of ours.
    static std::string no_leak_check() {
        const char* asan = std::getenv("ASAN_OPTIONS");
        return std::string("ASAN_OPTIONS=") +
               (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") + "detect_leaks=0";
    }

    // Runs a tool on the test's display; its standard output.
    std::string x(const std::vector<std::string>& argv) {
        const fs::path out = dir_.path() / "x.out";
        const pid_t pid = spawn(argv, env(), {}, out);
        const int status = wait_exit(pid, kWindowDeadline + std::chrono::seconds(10));
        const std::string said = read_file(out);
        EXPECT_EQ(status, 0) << argv[0] << " " << argv[1] << " on " << display_ << ": " << said
                             << read_file(dir_.path() / "xvfb.log");
        return said;
    }

    // The window's picture, or nothing while it cannot be read (a window the
    // window manager is mapping again for full screen is not viewable): for
    // polls, which try again.
    std::string dump_window() {
        const fs::path out = dir_.path() / "xwd.out";
        const pid_t pid = spawn({"xwd", "-silent", "-id", window_id_}, env(), {}, out);
        return wait_exit(pid, kWindowDeadline + std::chrono::seconds(10)) == 0 ? read_file(out)
                                                                               : std::string();
    }

    void start_reader(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {QUAGMZ_READER_BIN, "--display", "window", "--scale", "1"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        start_window(argv, env(), issue_, "reader");
    }

    // The title of a program's window: "qUaGMiReZ NAME", the issue's own
    // program (quagmz) "qUaGMiReZ" alone, then what is going on.
    static std::string title_pattern(const std::string& name) {
        return name == "quagmz" ? "^qUaGMiReZ( \\[| - )" : "^qUaGMiReZ " + name + "( \\[| - )";
    }

    // Starts a program whose window is titled for NAME, logging to NAME.log,
    // points the keyboard at its window and, unless told not to, waits until
    // the window takes keys.
    void start_window(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment, const fs::path& cwd,
                      const std::string& name, bool wait_for_keys = true) {
        const fs::path log = dir_.path() / (name + ".log");
        reader_ = spawn(argv, environment, cwd, log);
        std::string id = x({"timeout", std::to_string(kWindowDeadline.count()), "xdotool", "search",
                            "--sync", "--name", title_pattern(name)});
        window_id_ = id.substr(0, id.find('\n'));
        ASSERT_TRUE(!window_id_.empty() &&
                    std::all_of(window_id_.begin(), window_id_.end(), ::isdigit))
            << "no window id but \"" << id << "\"; " << read_file(log);
        // No window manager: the keyboard follows the pointer, into a window
        // that is on the screen and drawn (a loaded host takes a moment).
        eventually([&] {
            media::RgbImage shot;
            return parse_xwd(dump_window(), shot) &&
                   std::any_of(shot.rgb.begin(), shot.rgb.end(), [](uint8_t v) { return v != 0; });
        });
        x({"xdotool", "mousemove", "--window", window_id_, "10", "10"});
        if (window_manager_ > 0) x({"xdotool", "click", "1"});  // it focuses on a click
        if (wait_for_keys) {
            ASSERT_NO_FATAL_FAILURE(wait_until_keys_are_taken()) << read_file(log);
        }
    }

    std::string title() {
        return x({"xdotool", "getwindowname", window_id_});
    }

    // Presses key until the title satisfies done, and returns the title. A
    // key sent before the window takes keys (a loaded host maps and focuses
    // it late) is lost, so it is sent again when the title has not answered
    // within a few seconds.
    template <typename Done>
    std::string press_until(const std::string& key, Done done) {
        std::string now = title();
        for (int press = 0; press < 3 && !done(now); ++press) {
            keys({key});
            e2e::eventually(
                [&] {
                    now = title();
                    return done(now);
                },
                std::chrono::seconds(5));
        }
        return now;
    }

    // F11 pauses the PC, which the title shows, and F11 again lets it go on:
    // once both have been seen the window takes every key typed.
    void wait_until_keys_are_taken() {
        const auto paused = [](const std::string& t) {
            return t.find("[paused") != std::string::npos;
        };
        const std::string on = press_until("F11", paused);
        ASSERT_TRUE(paused(on)) << "the window never took F11: " << on;
        const std::string off =
            press_until("F11", [&](const std::string& t) { return !paused(t); });
        ASSERT_FALSE(paused(off)) << off;
    }

    void keys(const std::vector<std::string>& names) {
        if (names.empty()) return;
        std::vector<std::string> argv = {"xdotool", "key", "--delay", "30"};
        argv.insert(argv.end(), names.begin(), names.end());
        x(argv);
    }

    void start_window_manager() {
        std::vector<std::string> e = env();
        e.push_back("HOME=" + dir_.path().string());
        window_manager_ = spawn({"openbox"}, e, dir_.path(), dir_.path() / "openbox.log");
        // It answers for the desktops once it runs. On a loaded host it may
        // find the display not yet ready and end: it is started again.
        const bool managing = eventually([&] {
            if (wait_exit(window_manager_, std::chrono::milliseconds(0)) != -1)
                window_manager_ = spawn({"openbox"}, e, dir_.path(), dir_.path() / "openbox.log");
            const pid_t probe =
                spawn({"xdotool", "get_num_desktops"}, env(), {}, dir_.path() / "probe.out");
            return wait_exit(probe, kWindowDeadline) == 0;
        });
        ASSERT_TRUE(managing) << read_file(dir_.path() / "openbox.log");
    }

    // The headless screenshot after the key script.
    media::RgbImage headless(const std::string& script) {
        const fs::path png = dir_.path() / "headless.png";
        const auto r =
            run_program(QUAGMZ_READER_BIN, {"--display", "headless", "--issue", issue_.string(),
                                            "--keys", script, "--screenshot", png.string()});
        EXPECT_EQ(r.status, 124) << r.err;
        media::RgbImage image;
        std::string error;
        EXPECT_TRUE(media::read_png(png.string(), image, error)) << error;
        return image;
    }

    // Waits until the window shows the intro's picture (a bright pixel: the
    // moon), pauses it with F11 and reads the frame on show from the title.
    void pause_on_the_picture(uint64_t& frame) {
        const bool picture = eventually([&] {
            media::RgbImage shot;
            if (!parse_xwd(dump_window(), shot)) return false;
            for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
                if (shot.rgb[i] + shot.rgb[i + 1] + shot.rgb[i + 2] > 600) return true;
            return false;
        });
        ASSERT_TRUE(picture) << "the window never showed the intro's picture";
        keys({"F11"});
        std::string title;
        eventually([&] {
            title = x({"xdotool", "getwindowname", window_id_});
            return title.find("frame ") != std::string::npos;
        });
        const size_t at = title.find("frame ");
        ASSERT_NE(at, std::string::npos) << title;
        frame = std::stoull(title.substr(at + 6));
    }

    // The intro's headless picture inside that frame (the VGA's 70.086 Hz).
    media::RgbImage headless_intro_frame(uint64_t frame) {
        const uint64_t ms = frame * 14368000000ull / 1007 / 1000000 + 1;
        const fs::path png = dir_.path() / "intro.png";
        const auto r = run_program(QUAGMZ_INTRO_BIN,
                                   {"--display", "headless", "--keys", "wait:600000 space",
                                    "--screenshot-at", std::to_string(ms) + ":" + png.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        media::RgbImage image;
        std::string error;
        EXPECT_TRUE(media::read_png(png.string(), image, error)) << error;
        return image;
    }

    // Reads the window until it is width x height and shows picture (the
    // reader takes a moment to draw after a key, a window manager to resize);
    // the last difference when it never does.
    std::string window_shows(const media::RgbImage& picture, int width = 720, int height = 540,
                             bool fill = false) {
        std::string diff = "no window dump";
        eventually([&] {
            media::RgbImage shot;
            if (!parse_xwd(dump_window(), shot)) return false;
            diff =
                shot.width != width || shot.height != height
                    ? "window is " + std::to_string(shot.width) + "x" + std::to_string(shot.height)
                    : difference(shot, picture, fill);
            return diff.empty();
        });
        return diff;
    }
};

TEST_F(WindowReader, ShowsWhatTheHeadlessDisplayShowsAfterTheSameKeys) {
    ASSERT_NO_FATAL_FAILURE(start_reader());
    struct Step {
        std::vector<std::string> typed;  // xdotool's key names
        std::string script;              // the same keys from the start, as a key script
    } steps[] = {
        {{}, ""},                                                         // the menu screen
        {{"Return", "Down", "Down", "Return"}, "enter down down enter"},  // the news article
        {{"Next"}, "enter down down enter pgdn"},                         // a page further
        {{"Escape", "Up"}, "enter down down enter pgdn esc up"},          // back in the section
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("keys \"" + s.script + "\"");
        keys(s.typed);
        EXPECT_EQ(window_shows(headless(s.script)), "");
    }
    // Ctrl-C is the PC's Ctrl-Break: the program ends at once, the window with it.
    keys({"ctrl+c"});
    EXPECT_EQ(wait_exit(reader_, kWindowDeadline), 255) << read_file(dir_.path() / "reader.log");
}

// A key script drives the window as it drives a headless run, --until ends
// it at the same frame, and every output of the run (pictures, recording,
// sound, dumps) is the headless one.
TEST_F(WindowReader, KeyScriptsAndUntilDriveTheWindowAndItsOutputsAreTheHeadlessOnes) {
    const std::vector<uint32_t> shots = {200, 1200};
    struct Run {
        std::string binary;
        std::vector<std::string> script;
        int status;
    } runs[] = {
        {QUAGMZ_READER_BIN,
         {"--keys",
          "wait:300 enter wait:300 enter wait:400 pgdn wait:300 esc wait:200 esc wait:200 esc"},
         0},
        {QUAGMZ_INTRO_BIN, {"--until", "2500"}, 124},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.binary);
        const fs::path in_window = dir_.path() / "window", in_headless = dir_.path() / "headless";
        fs::remove_all(in_window);
        fs::remove_all(in_headless);
        std::vector<std::string> argv = {r.binary, "--display", "window", "--scale", "1"};
        argv.insert(argv.end(), r.script.begin(), r.script.end());
        const std::vector<std::string> outputs = e2e::every_output(in_window, shots);
        argv.insert(argv.end(), outputs.begin(), outputs.end());
        reader_ = spawn(argv, env(), issue_, dir_.path() / "window.log");
        EXPECT_EQ(wait_exit(reader_, kWindowDeadline), r.status)
            << read_file(dir_.path() / "window.log");

        argv = {"--display", "headless"};
        argv.insert(argv.end(), r.script.begin(), r.script.end());
        const std::vector<std::string> more = e2e::every_output(in_headless, shots);
        argv.insert(argv.end(), more.begin(), more.end());
        const auto headless = run_program(r.binary, argv, issue_);
        ASSERT_EQ(headless.status, r.status) << headless.err;
        EXPECT_EQ(e2e::first_difference(in_window, in_headless, e2e::output_names(shots)), "");
    }
}

TEST_F(WindowReader, ALargerWindowKeepsTheWholeScaleWithBlackBorders) {
    // A window made larger than the picture's whole scale: the picture stays
    // at scale 1 in the middle, the rest black.
    ASSERT_NO_FATAL_FAILURE(start_reader());
    x({"xdotool", "windowsize", "--sync", window_id_, "900", "700"});
    EXPECT_EQ(window_shows(headless(""), 900, 700), "");
}

TEST_F(WindowReader, ByDefaultALargerWindowTakesTheLargestPictureThatFits) {
    // No --scale: a window made larger (as maximised) shows the largest 4:3
    // picture it holds, 900x675 in 900x700, sharp-bilinear.
    start_window({QUAGMZ_READER_BIN, "--display", "window"}, env(), issue_, "reader");
    x({"xdotool", "windowsize", "--sync", window_id_, "900", "700"});
    EXPECT_EQ(window_shows(headless(""), 900, 700, true), "");
}

TEST_F(WindowReader, AltEnterGoesFullScreenAtTheWholeScaleAndBack) {
    // Full screen is the window manager's to grant: openbox on the test's display.
    if (find_in_path("openbox").empty()) GTEST_SKIP() << "openbox is not installed";
    ASSERT_NO_FATAL_FAILURE(start_window_manager());
    ASSERT_NO_FATAL_FAILURE(start_reader());
    const media::RgbImage picture = headless("");
    // 1280x1024: the 720x540 picture stays at scale 1 (2 would not fit), in
    // the middle, with black around it. The key never reaches the PC.
    keys({"alt+Return"});
    EXPECT_EQ(window_shows(picture, 1280, 1024), "");
    // Again: the window as it was, showing the same.
    keys({"alt+Return"});
    EXPECT_EQ(window_shows(picture), "");
}

// By default full screen takes the largest 4:3 picture the screen holds,
// sharp-bilinear: on 1280x1024, 1280x960 for text and for the intro, every
// text row as high as the next within a pixel.
TEST_F(WindowReader, FullScreenByDefaultTakesTheLargestPictureThatFits) {
    if (find_in_path("openbox").empty()) GTEST_SKIP() << "openbox is not installed";
    ASSERT_NO_FATAL_FAILURE(start_window_manager());
    const Placed at = placed(1280, 1024, 720, true);
    ASSERT_GE(at.w, 1200);
    ASSERT_EQ(at.h * 4, at.w * 3);
    start_window({QUAGMZ_READER_BIN, "--display", "window", "--fullscreen", "on"}, env(), issue_,
                 "reader");
    x({"xdotool", "click", "1"});  // the window manager focuses on a click
    EXPECT_EQ(window_shows(headless(""), 1280, 1024, true), "");
    // The stripes: blue and red text rows by turns, 16 of the page's 400
    // rows each, 38.4 of the window's 960.
    keys({"Return", "Down", "Down", "Down", "Down", "Return"});
    ASSERT_EQ(window_shows(headless("enter down down down down enter"), 1280, 1024, true), "");
    media::RgbImage shot;
    ASSERT_TRUE(parse_xwd(dump_window(), shot));
    // Down the middle column, each window row as the stripe it is nearer
    // (blended rows between the two included), else neither.
    std::vector<char> stripe;
    for (int y = 0; y < shot.height; ++y) {
        const uint8_t* p = &shot.rgb[(size_t(y) * shot.width + shot.width / 2) * 3];
        const bool mix = p[1] < 20 && std::abs(p[0] + p[2] - 170) < 20;
        stripe.push_back(!mix ? '-' : p[0] > p[2] ? 'r' : 'b');
    }
    std::vector<int> heights;  // of the stripes with stripes either side
    for (size_t y = 0; y < stripe.size();) {
        size_t end = y;
        while (end < stripe.size() && stripe[end] == stripe[y]) ++end;
        const char other = stripe[y] == 'r' ? 'b' : 'r';
        if (stripe[y] != '-' && y > 0 && stripe[y - 1] == other && end < stripe.size() &&
            stripe[end] == other)
            heights.push_back(static_cast<int>(end - y));
        y = end;
    }
    ASSERT_GE(heights.size(), 10u) << std::string(stripe.begin(), stripe.end());
    const auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
    EXPECT_LE(*hi - *lo, 1) << std::string(stripe.begin(), stripe.end());
    EXPECT_TRUE(*lo == 38 || *lo == 39) << *lo;
    keys({"Escape", "Escape", "Escape"});
    ASSERT_EQ(wait_exit(reader_, std::chrono::seconds(20)), 0)
        << read_file(dir_.path() / "reader.log");

    // The intro's 320x200: the same 1280x960.
    ASSERT_NO_FATAL_FAILURE(
        start_window({QUAGMZ_INTRO_BIN, "--fullscreen", "on"}, env(), dir_.path(), "intro"));
    x({"xdotool", "click", "1"});
    uint64_t frame = 0;
    ASSERT_NO_FATAL_FAILURE(pause_on_the_picture(frame));
    const media::RgbImage want = headless_intro_frame(frame);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(window_shows(want, 1280, 1024, true), "") << "frame " << frame;
    keys({"F11", "space"});
    EXPECT_EQ(wait_exit(reader_, std::chrono::seconds(20)), 0)
        << read_file(dir_.path() / "intro.log");
}

// F1 lists the window's keys in the title, F1 again or Esc hides them, and
// the PC sees neither: the test program waiting for a key in mode 13h stays
// there until a key the PC takes.
TEST_F(WindowReader, F1ListsTheWindowsKeysAndThePcNeverSeesIt) {
    ASSERT_NO_FATAL_FAILURE(
        start_window({QUAGMZ_GRAPHICS_BIN, "--display", "window", "--scale", "1"}, env(),
                     dir_.path(), "graphics"));
    auto title_when = [&](const std::string& key, const std::string& has) {
        std::string title;
        keys({key});
        eventually([&] {
            title = x({"xdotool", "getwindowname", window_id_});
            return title.find(has) != std::string::npos;
        });
        return title;
    };
    EXPECT_NE(title_when("F1", "Pause/F11").find("Pause/F11"), std::string::npos);
    EXPECT_NE(title_when("Escape", "F1: keys").find("F1: keys"), std::string::npos);
    EXPECT_NE(title_when("F1", "Pause/F11").find("F1 or Esc: hide"), std::string::npos);
    EXPECT_NE(title_when("F1", "F1: keys").find("qUaGMiReZ graphics - F1: keys"),
              std::string::npos);
    // The headless picture after the key script.
    auto graphics = [&](const std::string& script) {
        const fs::path png = dir_.path() / "graphics.png";
        const auto r = run_program(QUAGMZ_GRAPHICS_BIN, {"--display", "headless", "--keys", script,
                                                         "--screenshot", png.string()});
        EXPECT_EQ(r.status, 124) << r.err;
        media::RgbImage image;
        std::string error;
        EXPECT_TRUE(media::read_png(png.string(), image, error)) << error;
        return image;
    };
    // Still the pattern of mode 13h, as headless before any key.
    EXPECT_EQ(window_shows(graphics("")), "");
    // Esc with the keys hidden is the PC's: text mode, then a key ends it.
    keys({"Escape"});
    EXPECT_EQ(window_shows(graphics("esc")), "");
    keys({"space"});
    EXPECT_EQ(wait_exit(reader_, std::chrono::seconds(20)), 0)
        << read_file(dir_.path() / "graphics.log");
}

// Without a sound device the window runs silent with one line of ours on
// standard error, none of the sound libraries' own: ALSA with an empty
// configuration (it has no device then, and says so in lines of its own),
// and a driver SDL does not have.
TEST_F(WindowReader, WithoutASoundDeviceOneLineSaysSo) {
    const fs::path empty = dir_.path() / "alsa.conf";
    dir_.write("alsa.conf", "");
    const std::vector<std::vector<std::string>> cases = {
        {"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=" + empty.string()},
        {"SDL_AUDIODRIVER=no-such-driver"},
    };
    for (const auto& sound : cases) {
        SCOPED_TRACE(sound.front());
        std::vector<std::string> e = {"DISPLAY=" + display_, no_leak_check()};
        e.insert(e.end(), sound.begin(), sound.end());
        const fs::path log = dir_.path() / "nosound.log";
        reader_ = spawn(
            {QUAGMZ_READER_BIN, "--display", "window", "--scale", "1", "--keys", "wait:300 esc"}, e,
            issue_, log);
        EXPECT_EQ(wait_exit(reader_, std::chrono::seconds(60)), 0) << read_file(log);
        const std::string err = read_file(log);
        EXPECT_EQ(e2e::lines_of(err), 1u) << err;
        EXPECT_EQ(err.rfind("reader: no sound: ", 0), 0u) << err;
    }
}

TEST_F(WindowReader, TheVolumeAndFullScreenChangedInTheWindowAreRemembered) {
    // Full screen is the window manager's to grant: openbox on the test's display.
    if (find_in_path("openbox").empty()) GTEST_SKIP() << "openbox is not installed";
    ASSERT_NO_FATAL_FAILURE(start_window_manager());
    const fs::path config = dir_.path() / "config";
    dir_.write("config/quagmz/quagmz.conf", "# mine\nvolume = 40  # evenings\nblink = on\n");
    std::vector<std::string> e = env();
    e.push_back("XDG_CONFIG_HOME=" + config.string());
    const std::vector<std::string> argv = {QUAGMZ_READER_BIN, "--display", "window", "--scale",
                                           "1"};
    ASSERT_NO_FATAL_FAILURE(start_window(argv, e, issue_, "reader"));
    const media::RgbImage picture = headless("");
    // Full screen first: once the window shows it, it takes keys.
    keys({"alt+Return"});
    ASSERT_EQ(window_shows(picture, 1280, 1024), "");
    // The keys are taken in order: the volume changes before the reader
    // reads Esc, quits from its main menu and the window remembers.
    keys({"ctrl+Up", "ctrl+Up", "ctrl+Up", "ctrl+Down", "Escape"});
    ASSERT_EQ(wait_exit(reader_, kWindowDeadline), 0) << read_file(dir_.path() / "reader.log");
    EXPECT_EQ(read_file(config / "quagmz/quagmz.conf"),
              "# mine\nvolume = 60  # evenings\nblink = on\nfullscreen = on\n");
    // The next run starts full screen.
    ASSERT_NO_FATAL_FAILURE(start_window(argv, e, issue_, "reader"));
    EXPECT_EQ(window_shows(picture, 1280, 1024), "");
}

TEST_F(WindowReader, ClosingEndsTheProgramWithStatus130) {
    ASSERT_NO_FATAL_FAILURE(start_reader());
    // What the window manager's close does reaches SDL as a quit request; so
    // does SIGTERM, which needs no window manager.
    ::kill(reader_, SIGTERM);
    EXPECT_EQ(wait_exit(reader_, kWindowDeadline), 130) << read_file(dir_.path() / "reader.log");
}

TEST_F(WindowReader, F12WritesTheScreenshotWhereTheReaderWasStarted) {
    ASSERT_NO_FATAL_FAILURE(start_reader());
    // The title names the file written.
    const std::string title = press_until(
        "F12", [](const std::string& t) { return t.find("screenshot:") != std::string::npos; });
    const size_t at = title.find("screenshot: ");
    ASSERT_NE(at, std::string::npos) << title;
    const fs::path shot = title.substr(at + 12, title.find(".png", at) + 4 - (at + 12));
    EXPECT_EQ(shot.parent_path(), issue_) << title;
    EXPECT_EQ(shot.filename().string().rfind("qmz-shot-00", 0), 0u) << title;
    media::RgbImage got;
    std::string error;
    ASSERT_TRUE(media::read_png(shot.string(), got, error)) << error;
    const media::RgbImage want = headless("");
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_TRUE(got.rgb == want.rgb);
}

#ifdef QUAGMZ_HAVE_VIDEO
// Ctrl+F12 (X keeps Ctrl+Alt+F5 for its consoles) records a video of the
// reader's window in real time into a dated file where it was started.
TEST_F(WindowReader, CtrlF12RecordsAVideoWhereTheReaderWasStarted) {
    ASSERT_NO_FATAL_FAILURE(start_reader());
    auto title_has = [&](const std::string& what) {
        return press_until("ctrl+F12",
                           [&](const std::string& t) { return t.find(what) != std::string::npos; });
    };
    const std::string recording = title_has("[recording ");
    ASSERT_NE(recording.find("[recording "), std::string::npos) << recording;
    keys({"Down"});  // something to see: the highlight moves
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::string written = title_has("video: ");
    const size_t at = written.find("video: ");
    ASSERT_NE(at, std::string::npos) << written;
    const fs::path video = written.substr(at + 7, written.find(".mp4", at) + 4 - (at + 7));
    EXPECT_EQ(video.parent_path(), issue_) << written;
    EXPECT_EQ(video.filename().string().rfind("qmz-video-", 0), 0u) << written;
    e2e::DecodedVideo v;
    std::string error;
    ASSERT_TRUE(e2e::decode_video(video.string(), v, error, [](size_t) { return false; })) << error;
    EXPECT_EQ(v.video_codec, "h264");
    EXPECT_EQ(v.width, 1600);
    // Frames up to the PC's time at the stop (a reader waiting for a key is
    // at its last key's), none lost or doubled.
    EXPECT_GE(v.pts.size(), 10u);
    for (size_t i = 1; i < v.pts.size(); ++i) EXPECT_EQ(v.pts[i] - v.pts[i - 1], 1796);
    EXPECT_EQ(v.audio_codec, "aac");
}
#endif

TEST_F(WindowReader, PauseHoldsThePcAndDropsTheKeysTypedMeanwhile) {
    ASSERT_NO_FATAL_FAILURE(start_reader());
    keys({"F11"});
    std::string title;
    eventually([&] {
        title = x({"xdotool", "getwindowname", window_id_});
        return title.find("[paused") != std::string::npos;
    });
    EXPECT_NE(title.find("[paused"), std::string::npos) << title;
    keys({"Return", "F11", "Return"});  // the first Return comes while paused
    EXPECT_EQ(window_shows(headless("enter")), "");
}

TEST_F(WindowReader, TheSpeakerThroughTheAudioDeviceIsTheHeadlessWavFiltered) {
    // Two notes between stretches of silence, once headless into a WAV and
    // once in the window with SDL's disk audio driver writing what the
    // device plays.
    const fs::path wav = dir_.path() / "tone.wav", raw = dir_.path() / "tone.raw";
    ASSERT_EQ(run_program(QUAGMZ_TONE_BIN, {"--display", "headless", "--wav", wav.string()}).status,
              0);
    const pid_t pid = spawn({QUAGMZ_TONE_BIN, "--display", "window", "--scale", "1"},
                            {"DISPLAY=" + display_, "SDL_AUDIODRIVER=disk",
                             "SDL_DISKAUDIOFILE=" + raw.string(), no_leak_check()},
                            {}, dir_.path() / "tone.log");
    ASSERT_EQ(wait_exit(pid, kWindowDeadline), 0) << read_file(dir_.path() / "tone.log");

    const std::vector<int16_t> written = e2e::wav_samples(read_file(wav));
    EXPECT_EQ(e2e::two_notes_played(written, e2e::raw_samples(read_file(raw))), "");
    // The headless WAV: both notes, 0.6 s of sound.
    const auto loud = [](int16_t v) { return std::abs(v) > 2000; };
    const auto w0 = std::find_if(written.begin(), written.end(), loud);
    const auto w1 = std::find_if(written.rbegin(), written.rend(), loud).base();
    ASSERT_LT(w0, w1);
    EXPECT_NEAR(static_cast<double>(w1 - w0), 0.6 * 48000, 960);
}

TEST_F(WindowReader, InStepWithTheDisplayShowsTheSamePicture) {
    // The renderer that waits for the display's refresh (here on Mesa's
    // software OpenGL) shows exactly what the plain framebuffer shows.
    ASSERT_NO_FATAL_FAILURE(start_reader({"--vsync", "on"}));
    EXPECT_EQ(window_shows(headless("")), "");
    EXPECT_EQ(read_file(dir_.path() / "reader.log").find("no vsync"), std::string::npos);
    keys({"Return", "Down", "Down", "Return"});
    EXPECT_EQ(window_shows(headless("enter down down enter")), "");
}

TEST_F(WindowReader, TheIntroTakesAWindowByDefaultAndShowsWhatTheHeadlessDisplayShows) {
    // No --display and standard output not a terminal: with a desktop the
    // intro still opens its window.
    ASSERT_NO_FATAL_FAILURE(start_window({QUAGMZ_INTRO_BIN}, env(), dir_.path(), "intro"));
    // The picture comes in after the text screen's fade; paused, the title
    // names the frame on show: headless, the same frame.
    uint64_t frame = 0;
    ASSERT_NO_FATAL_FAILURE(pause_on_the_picture(frame));
    const media::RgbImage want = headless_intro_frame(frame);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(want.width, 320);
    // No --scale: the picture as large as the window, 720x540.
    EXPECT_EQ(window_shows(want, 720, 540, true), "") << "frame " << frame;
    keys({"F11", "space"});
    EXPECT_EQ(wait_exit(reader_, kWindowDeadline), 0) << read_file(dir_.path() / "intro.log");
}

// The issue's start-up in one window, from the prompt to the reader's menu:
// the window is never closed and opened again, and what it shows is what
// the headless run of the same keys shows at the same emulated time.
TEST_F(WindowReader, TheStartUpPlaysInOneWindowAsHeadless) {
    for (const std::string file : {"QUAGMZ.BAT", "QUAGMZ.IDX", "MYSTERY."})
        fs::copy_file(fs::path(QUAGMZ_ISSUE_FILES_DIR) / file, issue_ / file,
                      fs::copy_options::overwrite_existing);
    const std::string script = "wait:9000 space wait:300 down";
    ASSERT_NO_FATAL_FAILURE(
        start_window({QUAGMZ_QUAGMZ_BIN, "--display", "window", "--scale", "1", "--keys", script},
                     env(), issue_, "quagmz"));
    const std::string first_window = window_id_;
    // The headless picture of the same run at ms of emulated time.
    auto headless_at = [&](uint64_t ms) {
        const fs::path png = dir_.path() / "headless.png";
        const auto r = run_program(
            QUAGMZ_QUAGMZ_BIN,
            {"--display", "headless", "--keys", script, "--until", std::to_string(ms + 1),
             "--screenshot-at", std::to_string(ms) + ":" + png.string()},
            issue_);
        EXPECT_EQ(r.status, 124) << r.err;
        media::RgbImage image;
        std::string error;
        EXPECT_TRUE(media::read_png(png.string(), image, error)) << error;
        return image;
    };
    // During the intro: paused, the title names the frame on show.
    uint64_t frame = 0;
    ASSERT_NO_FATAL_FAILURE(pause_on_the_picture(frame));
    const uint64_t ms = frame * 14368000000ull / 1007 / 1000000 + 1;  // inside that frame

    const media::RgbImage intro = headless_at(ms);
    EXPECT_EQ(intro.width, 320);
    EXPECT_EQ(window_shows(intro), "") << "frame " << frame;
    keys({"F11"});
    // The reader's menu after the script, its highlight moved by the Down
    // typed during the intro's fade-out: in the same window.
    EXPECT_EQ(window_shows(headless_at(13500)), "");
    const std::string windows = x({"xdotool", "search", "--name", title_pattern("quagmz")});
    EXPECT_EQ(windows, first_window + "\n") << "one window from the prompt to the reader";
    keys({"Escape"});
    EXPECT_EQ(wait_exit(reader_, kWindowDeadline), 0) << read_file(dir_.path() / "quagmz.log");
}

TEST_F(WindowReader, TheShowcaseTuneThroughTheAudioDeviceIsTheHeadlessWavFiltered) {
    // The showcase starts its tune at once; a few seconds of it from SDL's
    // disk audio driver, against the headless WAV of a longer run.
    const fs::path wav = dir_.path() / "showcase.wav", raw = dir_.path() / "showcase.raw";
    ASSERT_EQ(run_program(QUAGMZ_SHOWCASE_BIN, {"--display", "headless", "--keys",
                                                "wait:30000 space", "--wav", wav.string()})
                  .status,
              0);
    std::vector<std::string> e = env();
    e[1] = "SDL_AUDIODRIVER=disk";
    e.push_back("SDL_DISKAUDIOFILE=" + raw.string());
    // No pause to see that it takes keys: that would be a gap in the tune.
    ASSERT_NO_FATAL_FAILURE(
        start_window({QUAGMZ_SHOWCASE_BIN, "--display", "window", "--scale", "1"}, e, dir_.path(),
                     "intro", false));
    // Four seconds of the tune and a little more, from its first loud sample.
    const bool played = eventually([&] {
        const std::vector<int16_t> got = e2e::raw_samples(read_file(raw));
        const auto first =
            std::find_if(got.begin(), got.end(), [](int16_t v) { return std::abs(v) > 2000; });
        return got.end() - first > 5 * 48000;
    });
    ASSERT_TRUE(played) << "the window played less than five seconds of the tune";
    // Space ends the showcase; again if the window had not taken keys yet.
    int status = -1;
    for (int press = 0; press < 3 && status == -1; ++press) {
        keys({"space"});
        status = wait_exit(reader_, std::chrono::seconds(press < 2 ? 10 : 60));
    }
    ASSERT_EQ(status, 0) << read_file(dir_.path() / "intro.log");

    EXPECT_EQ(
        e2e::tune_played(e2e::wav_samples(read_file(wav)), e2e::raw_samples(read_file(raw)), 4, 3),
        "");
}

// The audio checks above hold the device's sound against the tests' own model
// of the speaker: the window's filter passes them, and the same filter with
// another cutoff fails them, so the filter's cutoff is checked.
TEST(WindowDisplay, AWrongSpeakerCutoffFailsTheAudioChecks) {
    TempDir dir;
    const fs::path tone = dir.path() / "tone.wav", tune = dir.path() / "tune.wav";
    ASSERT_EQ(
        run_program(QUAGMZ_TONE_BIN, {"--display", "headless", "--wav", tone.string()}).status, 0);
    ASSERT_EQ(run_program(QUAGMZ_SHOWCASE_BIN, {"--display", "headless", "--keys",
                                                "wait:12000 space", "--wav", tune.string()})
                  .status,
              0);
    const std::vector<int16_t> notes = e2e::wav_samples(read_file(tone)),
                               song = e2e::wav_samples(read_file(tune));
    // A device that plays exactly what the filter gives it, after half a second.
    auto device = [](const std::vector<int16_t>& wav, double cutoff_hz) {
        std::vector<int16_t> out;
        host::window::SpeakerFilter(50, cutoff_hz).process(wav, out);
        out.insert(out.begin(), 24000, 0);
        return out;
    };
    const double right = host::window::SpeakerFilter::kCutoffHz;
    EXPECT_EQ(e2e::two_notes_played(notes, device(notes, right)), "");
    EXPECT_EQ(e2e::tune_played(song, device(song, right), 4, 4), "");
    for (const double wrong : {right * 0.75, right * 1.5}) {
        SCOPED_TRACE(wrong);
        EXPECT_NE(e2e::two_notes_played(notes, device(notes, wrong)), "");
        EXPECT_NE(e2e::tune_played(song, device(song, wrong), 4, 3), "");
    }
}

TEST(WindowDisplay, WithoutADesktopSaysSo) {
#ifndef QUAGMZ_HAVE_SDL2
    GTEST_SKIP() << "this build has no window display (SDL2 was not found)";
#endif
    const pid_t pid =
        spawn({QUAGMZ_READER_BIN, "--display", "window"}, {"DISPLAY=", "WAYLAND_DISPLAY="}, {},
              fs::temp_directory_path() / "window_nodisplay.log");
    EXPECT_EQ(wait_exit(pid, kWindowDeadline), 1);
    EXPECT_NE(read_file(fs::temp_directory_path() / "window_nodisplay.log")
                  .find("reader: cannot open a window"),
              std::string::npos);
}

}  // namespace

// A batch file that loops for ever still leaves the window to its user:
// SIGTERM and SIGINT (as the window manager's close and a Ctrl-C in the
// terminal that started it) end the run.
TEST_F(WindowReader, ABatchFileThatLoopsForEverStillEndsOnASignal) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        dir_.write("issue/QUAGMZ.BAT", "@echo off\r\n:again\r\ngoto again\r\n");
        ASSERT_NO_FATAL_FAILURE(start_window(
            {QUAGMZ_QUAGMZ_BIN, "--display", "window", "--scale", "1"}, env(), issue_, "quagmz"));
        ::kill(reader_, signal);
        EXPECT_EQ(wait_exit(reader_, std::chrono::seconds(60)), 130)
            << read_file(dir_.path() / "quagmz.log");
    }
}
