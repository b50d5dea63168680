// The terminal display's pictures in real pixels: the program runs on a pty
// whose other end is this test, a terminal that answers the display's
// questions as kitty, iTerm2, a sixel terminal or a plain one would. The
// stream it draws is read back: kitty's and sixel's images decode to the
// headless screenshot at the 4:3 shape and a whole scale; without a pixel
// protocol the symbols' grid is 4:3 for the cells the terminal said.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "media/png.h"
#include "tests/e2e/run_program.h"

namespace {
namespace fs = std::filesystem;
using e2e::run_program;
using e2e::TempDir;

constexpr int kColumns = 100, kRows = 40, kCellWidth = 10, kCellHeight = 20;

struct PtyRun {
    std::string out;  // everything the program wrote to its terminal
    int status = -1;
};

// Runs program on a pty of kColumns x kRows; once the display's last
// question (DA1, CSI c) comes, writes replies, as the terminal would.
PtyRun run_on_pty(const std::vector<std::string>& args, const std::string& replies,
                  const fs::path& dir) {
    PtyRun r;
    winsize ws{};
    ws.ws_col = kColumns;
    ws.ws_row = kRows;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return r;
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("COLORTERM", "truecolor", 1);
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[65536];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO: the program has gone
        r.out.append(buf, static_cast<size_t>(n));
        if (!answered && r.out.find("\x1b[c") != std::string::npos) {
            answered = true;
            if (::write(master, replies.data(), replies.size()) < 0) break;
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::close(master);
    return r;
}

std::vector<uint8_t> base64(const std::string& s) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            continue;  // padding
        acc = acc << 6 | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return out;
}

int param(const std::string& keys, const std::string& name) {
    const size_t at = keys.find(name + "=");
    return at == std::string::npos ? -1 : std::atoi(keys.c_str() + at + name.size() + 1);
}

// The last image kitty's protocol transmitted (a=T, RGBA), each chunk's
// base64 decoded apart as kitty does.
media::RgbImage last_kitty_image(const std::string& out) {
    media::RgbImage img;
    const size_t start = out.rfind("\x1b_Ga=T");
    if (start == std::string::npos) return img;
    std::vector<uint8_t> rgba;
    for (size_t at = start; at != std::string::npos;) {
        const size_t end = out.find("\x1b\\", at);
        if (end == std::string::npos) break;
        const std::string chunk = out.substr(at + 3, end - at - 3);
        const size_t semi = chunk.find(';');
        const std::string keys = chunk.substr(0, semi);
        if (img.width == 0) {
            img.width = param(keys, "s");
            img.height = param(keys, "v");
        }
        if (semi != std::string::npos) {
            const std::vector<uint8_t> bytes = base64(chunk.substr(semi + 1));
            rgba.insert(rgba.end(), bytes.begin(), bytes.end());
        }
        if (param(keys, "m") == 0) break;
        at = out.find("\x1b_G", end);
    }
    if (img.width <= 0 || rgba.size() != static_cast<size_t>(img.width) * img.height * 4)
        return media::RgbImage{};
    for (size_t i = 0; i < rgba.size(); i += 4)
        img.rgb.insert(img.rgb.end(), &rgba[i], &rgba[i] + 3);
    return img;
}

// The last sixel image: its colour registers in percent and its pixels.
struct SixelImage {
    int width = 0, height = 0;
    std::vector<std::array<int, 3>> percent;  // per pixel; -1 where none was drawn
};
SixelImage last_sixel_image(const std::string& out) {
    SixelImage img;
    const size_t start = out.rfind("\x1bP");
    if (start == std::string::npos) return img;
    const size_t q = out.find('q', start), end = out.find("\x1b\\", start);
    if (q == std::string::npos || end == std::string::npos) return img;
    const std::string s = out.substr(q + 1, end - q - 1);
    std::vector<std::array<int, 3>> palette(256, {-1, -1, -1});
    int colour = 0, x = 0, band = 0;
    auto number = [&](size_t& i) {
        int v = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            v = v * 10 + (s[i++] - '0');
        return v;
    };
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '"') {
            ++i;
            int p[4] = {};
            for (int k = 0; k < 4; ++k) {
                p[k] = number(i);
                if (i < s.size() && s[i] == ';') ++i;
            }
            img.width = p[2];
            img.height = p[3];
            img.percent.assign(static_cast<size_t>(img.width) * img.height, {-1, -1, -1});
        } else if (c == '#') {
            ++i;
            colour = number(i) & 255;
            if (i < s.size() && s[i] == ';') {
                ++i;
                const int model = number(i);
                std::array<int, 3> v{};
                for (int& part : v) {
                    if (i < s.size() && s[i] == ';') ++i;
                    part = number(i);
                }
                if (model == 2) palette[colour] = v;
            }
        } else if (c == '$') {
            x = 0;
            ++i;
        } else if (c == '-') {
            x = 0;
            ++band;
            ++i;
        } else if (c == '!' || (c >= '?' && c <= '~')) {
            int repeat = 1;
            if (c == '!') {
                ++i;
                repeat = number(i);
            }
            if (i >= s.size()) break;
            const int bits = s[i++] - '?';
            for (int k = 0; k < repeat; ++k, ++x) {
                for (int b = 0; b < 6; ++b) {
                    const int y = band * 6 + b;
                    if ((bits >> b & 1) && x < img.width && y < img.height)
                        img.percent[static_cast<size_t>(y) * img.width + x] = palette[colour];
                }
            }
        } else {
            ++i;
        }
    }
    return img;
}

// The headless screenshot at the 4:3 shape and scale: each pixel scale
// wide, each row as many rows as 240 * scale / 200 gives rounding down,
// black past the picture in an image of width x height.
media::RgbImage scaled(const media::RgbImage& shot, int scale, int width, int height) {
    media::RgbImage out{width, height,
                        std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < std::min(height, 240 * scale); ++y) {
        for (int x = 0; x < std::min(width, 320 * scale); ++x) {
            const int sy = y * 200 / (240 * scale), sx = x / scale;
            std::memcpy(&out.rgb[(static_cast<size_t>(y) * width + x) * 3],
                        &shot.rgb[(static_cast<size_t>(sy) * shot.width + sx) * 3], 3);
        }
    }
    return out;
}

class TerminalGraphics : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto headless = run_program(QUAGMZ_GRAPHICS_BIN,
                                          {"--display", "headless", "--until", "1500",
                                           "--screenshot", (dir_.path() / "shot.png").string()},
                                          dir_.path());
        ASSERT_EQ(headless.status, 124) << headless.err;
        std::string error;
        ASSERT_TRUE(media::read_png((dir_.path() / "shot.png").string(), shot_, error)) << error;
        ASSERT_EQ(shot_.width, 320);
    }
    PtyRun run(const std::string& replies, const std::string& graphics = "auto") {
        return run_on_pty({QUAGMZ_GRAPHICS_BIN, "--display", "terminal", "--terminal-graphics",
                           graphics, "--until", "1500"},
                          replies, dir_.path());
    }
    TempDir dir_;
    media::RgbImage shot_;
};

const std::string kCellSize =
    "\x1b[6;" + std::to_string(kCellHeight) + ";" + std::to_string(kCellWidth) + "t";

// 1000x800 pixels of 10x20 cells: scale 3, 960x720, 96x36 cells.
TEST_F(TerminalGraphics, KittysImageIsTheScreenshotAtTheShapeAndAWholeScale) {
    const PtyRun r = run("\x1b_Gi=31;OK\x1b\\" + kCellSize + "\x1b[?62;22c");
    ASSERT_EQ(r.status, 124);
    const media::RgbImage img = last_kitty_image(r.out);
    ASSERT_EQ(img.width, 960) << "no kitty image";
    ASSERT_EQ(img.height, 720);
    EXPECT_NE(r.out.find("c=96,r=36"), std::string::npos) << "placed over 96x36 cells";
    const media::RgbImage want = scaled(shot_, 3, 960, 720);
    EXPECT_TRUE(img.rgb == want.rgb) << "the pixels differ from the screenshot's";
    EXPECT_EQ(r.out.find("\x1bP"), std::string::npos) << "no sixel beside it";
}

// Sixel's colour registers are percentages: each decodes to the
// screenshot's colour within one percent.
TEST_F(TerminalGraphics, SixelsImageIsTheScreenshotAtTheShapeAndAWholeScale) {
    const PtyRun r = run(kCellSize + "\x1b[?62;4;22c");
    ASSERT_EQ(r.status, 124);
    const SixelImage img = last_sixel_image(r.out);
    // The last row is kept free (a sixel there scrolls): 780 pixels, still scale 3.
    ASSERT_EQ(img.width, 960) << "no sixel image";
    ASSERT_GE(img.height, 720);
    const media::RgbImage want = scaled(shot_, 3, 960, 720);
    int wrong = 0;
    for (int y = 0; y < 720; ++y) {
        for (int x = 0; x < 960; ++x) {
            const auto& p = img.percent[static_cast<size_t>(y) * img.width + x];
            for (int k = 0; k < 3; ++k) {
                const double want_percent =
                    want.rgb[(static_cast<size_t>(y) * 960 + x) * 3 + k] * 100.0 / 255;
                if (p[k] < 0 || std::abs(p[k] - want_percent) >= 1.0) ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(r.out.find("\x1b_Ga=T"), std::string::npos) << "no kitty image beside it";

    // libsixel's decoder reads the same image: within its conversion of a
    // percentage to 8 bits.
    const std::string sixel2png = e2e::find_in_path("sixel2png");
    if (sixel2png.empty()) GTEST_SKIP() << "sixel2png (libsixel-bin) is not installed";
    const size_t start = r.out.rfind("\x1bP"), end = r.out.find("\x1b\\", start);
    ASSERT_NE(end, std::string::npos);
    dir_.write("picture.six", r.out.substr(start, end + 2 - start));
    const auto decoded = run_program(sixel2png, {"-i", (dir_.path() / "picture.six").string(), "-o",
                                                 (dir_.path() / "picture.png").string()});
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    media::RgbImage png;
    std::string error;
    ASSERT_TRUE(media::read_png((dir_.path() / "picture.png").string(), png, error)) << error;
    ASSERT_GE(png.width, 960);
    ASSERT_GE(png.height, 720);
    int off = 0;
    for (int y = 0; y < 720; ++y) {
        for (int x = 0; x < 960; ++x) {
            for (int k = 0; k < 3; ++k) {
                const int a = png.rgb[(static_cast<size_t>(y) * png.width + x) * 3 + k];
                const int b = want.rgb[(static_cast<size_t>(y) * 960 + x) * 3 + k];
                if (std::abs(a - b) > 3) ++off;
            }
        }
    }
    EXPECT_EQ(off, 0);
}

// What auto picks for each terminal's replies; and without a pixel
// protocol, symbols on a grid of the 4:3 shape for 10x20 cells, or for
// cells of 1:2 when the terminal does not say.
TEST_F(TerminalGraphics, AutoTakesWhatTheTerminalAnswersFor) {
    struct Case {
        const char* terminal;
        std::string replies;
        const char* marker;  // what the stream holds
    } cases[] = {
        {"kitty", "\x1b_Gi=31;OK\x1b\\" + kCellSize + "\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;22c",
         "\x1b_Ga=T"},
        {"iTerm2", kCellSize + "\x1bP>|iTerm2 3.5.0\x1b\\\x1b[?62;4;22c", "\x1b]1337;File="},
        {"sixel", kCellSize + "\x1b[?63;4;22c", "\x1bP0;1;0q"},
        {"kitty's error", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;22c", nullptr},
        {"plain", "\x1b[?1;2c", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal);
        const PtyRun r = run(c.replies);
        ASSERT_EQ(r.status, 124);
        for (const char* m : {"\x1b_Ga=T", "\x1b]1337;File=", "\x1bP0;1;0q"}) {
            if (c.marker != nullptr && std::string(m) == c.marker) {
                EXPECT_NE(r.out.find(m), std::string::npos) << "chose " << c.terminal;
            } else {
                EXPECT_EQ(r.out.find(m), std::string::npos);
            }
        }
    }
}

// The cells of symbols the last picture covers: the rows placed and the
// widest, counted in characters.
struct Grid {
    int columns = 0, rows = 0;
};
Grid symbol_grid(const std::string& out) {
    std::set<int> rows;
    int widest = 0;
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
        int row = 0, column = 0;
        char h = 0;
        if (std::sscanf(out.c_str() + at, "\x1b[%d;%d%c", &row, &column, &h) != 3 || h != 'H')
            continue;
        // The row's text, up to the next cursor move.
        size_t end = out.find('H', at) + 1, next = end;
        int cells = 0;
        bool symbol = false;
        while (next < out.size()) {
            if (out[next] == '\x1b') {
                if (std::sscanf(out.c_str() + next, "\x1b[%d;%d%c", &row, &column, &h) == 3 &&
                    h == 'H')
                    break;
                size_t j = next + 2;
                while (j < out.size() && (out[j] < 0x40 || out[j] > 0x7E)) ++j;
                next = j + 1;
                continue;
            }
            const auto b = static_cast<unsigned char>(out[next]);
            if ((b & 0xC0) != 0x80) ++cells;
            if (b == 0xE2) symbol = true;  // U+2500-U+25FF: blocks and lines
            ++next;
        }
        std::sscanf(out.c_str() + at, "\x1b[%d;", &row);
        if (symbol && cells > 20) {
            rows.insert(row);
            widest = std::max(widest, cells);
        }
    }
    return Grid{widest, static_cast<int>(rows.size())};
}

TEST_F(TerminalGraphics, SymbolsAreFourByThreeForTheTerminalsCells) {
    struct Case {
        const char* what;
        std::string replies;
        double cell_aspect;  // height / width
    } cases[] = {{"10x20 cells", kCellSize + "\x1b[?1;2c", 2.0},
                 {"12x20 cells", "\x1b[6;20;12t\x1b[?1;2c", 20.0 / 12},
                 {"cells not said", "\x1b[?1;2c", 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PtyRun r = run(c.replies);
        ASSERT_EQ(r.status, 124);
        const Grid g = symbol_grid(r.out);
        ASSERT_GT(g.rows, 0) << "no symbols";
        const double aspect = g.columns / (g.rows * c.cell_aspect);
        EXPECT_NEAR(aspect, 4.0 / 3, 4.0 / 3 * 0.05) << g.columns << "x" << g.rows;
        EXPECT_LE(g.columns, kColumns);
        EXPECT_LE(g.rows, kRows);
    }
}

}  // namespace
