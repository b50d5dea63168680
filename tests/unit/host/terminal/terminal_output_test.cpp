// The terminal host's screen and graphics encoders, read back through a small
// model of a terminal: what the model shows after the bytes must be the page
// or the picture.
#include "host/terminal/terminal_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "media/cp437.h"
#include "pc/pc.h"

namespace {

using host::ColourDepth;
using host::GraphicsEncoder;
using host::GraphicsLayout;
using host::ScreenEncoder;
using host::TerminalCaps;
using host::TextPalette;

// Just enough of a VT-style terminal, with autowrap off, to replay what the
// encoder writes. Anything else it is sent fails the test.
class ModelTerminal {
  public:
    // Starts as a blank in "default" colours, which no colour code produces, so a cell the encoder
    // skipped can be told from one it painted.
    struct Cell {
        std::string glyph = " ";
        std::string fg = "default", bg = "default";
        bool blink = false;
    };

    // The default size is that of the text page; the graphics tests pass their own.
    explicit ModelTerminal(int columns = 80, int rows = 25)
        : cells(rows, std::vector<Cell>(columns)), columns_(columns) {}

    // Replays the bytes on top of what is already shown, so several encodes can be fed in turn to
    // one terminal. Each string must hold whole sequences, because nothing is carried over from
    // one call to the next.
    void feed(const std::string& s) {
        size_t i = 0;
        while (i < s.size()) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b == 0x1b) {
                i = control(s, i);
            } else if (b < 0x20 || b == 0x7f) {
                ADD_FAILURE() << "control byte " << int(b) << " sent as text";
                ++i;
            } else {
                // The length of a UTF-8 character from its lead byte: "☺" begins with 0xE2, so
                // three bytes make one glyph and fill one cell.
                const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                Cell& c = cells[row][column];
                c.glyph = s.substr(i, n);
                // Bold turns the eight dark ANSI foregrounds into their bright versions, so
                // "ansi:3" under bold is stored as "ansi:11". This is done per cell and leaves the
                // pen's fg alone, so ending bold brings the dark colour back. Colours given as 256
                // or rgb are not affected.
                c.fg = bold && fg.rfind("ansi:", 0) == 0 && std::stoi(fg.substr(5)) < 8
                           ? "ansi:" + std::to_string(std::stoi(fg.substr(5)) + 8)
                           : fg;
                c.bg = bg;
                c.blink = blink;
                ++glyphs_written;
                // With autowrap off the cursor stays in the last column, where a further glyph
                // would overwrite the one just written. The encoder therefore has to move to each
                // new row itself.
                if (column < columns_ - 1) ++column;
                i += n;
            }
        }
    }

    std::vector<std::vector<Cell>> cells;
    int column = 0, row = 0;
    bool cursor_visible = true;
    int cursor_style = 0;
    // A running total that is not reset; tests that feed more than once compare it before and
    // after.
    int glyphs_written = 0;
    int pens_set = 0;  // SGR sequences received

  private:
    // Handles one sequence beginning at the escape byte s[i] and returns the index just past it,
    // from which feed goes on. A sequence outside the small set known here is recorded as a test
    // failure, but reading continues.
    size_t control(const std::string& s, size_t i) {
        if (i + 1 >= s.size() || s[i + 1] != '[') {
            ADD_FAILURE() << "unexpected escape at " << i;
            return i + 1;
        }
        size_t j = i + 2;
        std::string params;
        // Besides digits and semicolons, '?' is needed for the cursor's ?25 and the space for the
        // cursor style sequence, which ends in " q".
        while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';' ||
                                s[j] == '?' || s[j] == ' '))
            params += s[j++];
        if (j >= s.size()) {
            ADD_FAILURE() << "cut-off sequence";
            return j;
        }
        const char final = s[j];
        std::vector<int> n;
        if (final == 'm' || final == 'H' || final == 'C' || final == 'q') {
            std::string cur;
            // The added semicolon closes the last number. An empty parameter counts as 0, so a
            // bare CSI m becomes {0}, a reset, and n has at least one element wherever n[0] is
            // read below.
            for (char c : params + ";") {
                if (c == ';') {
                    n.push_back(cur.empty() ? 0 : std::stoi(cur));
                    cur.clear();
                } else if (c != ' ') {
                    cur += c;
                }
            }
        }
        if (final == 'H') {
            // Positions on the wire count from 1, and a missing or zero one means 1: "5;10H" goes
            // to row 4, column 9.
            row = (n.size() > 0 && n[0] > 0 ? n[0] : 1) - 1;
            column = (n.size() > 1 && n[1] > 0 ? n[1] : 1) - 1;
        } else if (final == 'C') {
            // A move right stops at the last column, and a count of 0 moves by one.
            column = std::min(columns_ - 1, column + (n[0] > 0 ? n[0] : 1));
        } else if (final == 'q') {
            cursor_style = n[0];
        } else if (final == 'm') {
            ++pens_set;
            sgr(n);
        } else if (params == "?25" && (final == 'l' || final == 'h')) {
            cursor_visible = final == 'h';
        } else {
            ADD_FAILURE() << "unexpected sequence CSI " << params << final;
        }
        return j + 1;
    }

    // Changes the pen for the glyphs that follow; cells already written keep their colours. One
    // sequence may hold several codes, applied from left to right, so a leading 0 clears the pen
    // before new colours are set.
    void sgr(const std::vector<int>& n) {
        for (size_t k = 0; k < n.size(); ++k) {
            const int p = n[k];
            if (p == 0) {
                fg = bg = "default";
                blink = bold = false;
            } else if (p == 1 || p == 22) {
                bold = p == 1;
            } else if (p == 5 || p == 25) {
                blink = p == 5;
            } else if (p >= 30 && p <= 37) {
                fg = "ansi:" + std::to_string(p - 30);
            } else if (p >= 90 && p <= 97) {
                // The bright codes continue the numbering after the eight dark ones: 93 is
                // "ansi:11".
                fg = "ansi:" + std::to_string(p - 90 + 8);
            } else if (p >= 40 && p <= 47) {
                bg = "ansi:" + std::to_string(p - 40);
            } else if (p >= 100 && p <= 107) {
                bg = "ansi:" + std::to_string(p - 100 + 8);
            } else if ((p == 38 || p == 48) && k + 2 < n.size() && n[k + 1] == 5) {
                (p == 38 ? fg : bg) = "256:" + std::to_string(n[k + 2]);
                // Steps over the 5 and the colour index, which would otherwise be read as codes of
                // their own: in 38;5;1 the last 1 is a colour, not bold. The rgb form below skips
                // four for the same reason.
                k += 2;
            } else if ((p == 38 || p == 48) && k + 4 < n.size() && n[k + 1] == 2) {
                (p == 38 ? fg : bg) = "rgb:" + std::to_string(n[k + 2]) + "," +
                                      std::to_string(n[k + 3]) + "," + std::to_string(n[k + 4]);
                k += 4;
            } else {
                ADD_FAILURE() << "unexpected SGR " << p;
            }
        }
    }

    std::string fg = "default", bg = "default";
    bool blink = false, bold = false;
    int columns_;
};

// Text memory as the encoder reads it: two bytes per cell, the character then its attribute, 80
// cells to a row. It starts as spaces in attribute 0x07, light grey on black.
struct Page {
    std::array<uint8_t, pc::kTextPageBytes> bytes{};
    Page() {
        for (int i = 0; i < pc::kTextPageBytes; i += 2) {
            bytes[i] = ' ';
            bytes[i + 1] = 0x07;
        }
    }
    // Cell (10, 4) is number 330, so its character is at byte 660 and its attribute at 661. The
    // caller keeps column below 80 and row below 25.
    void put(int column, int row, uint8_t ch, uint8_t attr) {
        bytes[(row * 80 + column) * 2] = ch;
        bytes[(row * 80 + column) * 2 + 1] = attr;
    }
};

TextPalette default_palette() {
    pc::Pc m;  // starts in mode 3 with the BIOS palette
    return host::text_palette(m.video);
}

// Writes a palette entry the way ModelTerminal records it, so the two compare as strings. The
// palette's six-bit levels become eight-bit ones first: 63 is 255 and 32 is 129.
std::string rgb(const TextPalette& p, int colour) {
    const host::Rgb8 c = host::to_rgb8(p[colour]);
    return "rgb:" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// Bit 5 of the start line, 0x20, turns the cursor off, which keeps cursor moves and shapes out of
// the tests about cells.
constexpr pc::CursorState kHiddenCursor{0, 0, 0x20, 0};

TEST(ScreenEncoder, FirstPresentationShowsEveryCellWithItsGlyphAndColours) {
    // Every character code, with attributes that cover all colours and blink.
    Page page;
    // Both bytes wrap at 256, and because 7 is odd any 256 cells in a row take every attribute
    // once. Cell 20 gets 140, or 0x8C: foreground 12, background 0, blinking.
    for (int i = 0; i < 2000; ++i)
        page.put(i % 80, i / 80, static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7));
    const TextPalette pal = default_palette();
    ScreenEncoder enc(TerminalCaps{});
    std::string out;
    enc.encode(page.bytes.data(), pal, kHiddenCursor, out);

    ModelTerminal term;
    term.feed(out);
    for (int i = 0; i < 2000; ++i) {
        const auto& cell = term.cells[i / 80][i % 80];
        const auto ch = static_cast<uint8_t>(i), attr = static_cast<uint8_t>(i * 7);
        ASSERT_EQ(cell.glyph, media::cp437_utf8(ch)) << "cell " << i;
        ASSERT_EQ(cell.fg, rgb(pal, attr & 15)) << "cell " << i;
        // Bit 7 is blink, not a bright background.
        ASSERT_EQ(cell.bg, rgb(pal, (attr >> 4) & 7)) << "cell " << i;
        ASSERT_EQ(cell.blink, (attr & 0x80) != 0) << "cell " << i;
    }
    EXPECT_FALSE(term.cursor_visible);
}

TEST(ScreenEncoder, ControlCodesAndDeleteShowAsTheirGlyphs) {
    struct Case {
        uint8_t code;
        const char* glyph;
    };
    // Codes such as 10 and 27 would act on a real terminal if sent raw, so their CP437 pictures
    // must go out as UTF-8. Code 0 shows as a space and 255 as a no-break space.
    const Case cases[] = {{0, " "},  {1, "☺"},  {7, "•"},   {10, "◙"},
                          {13, "♪"}, {27, "←"}, {127, "⌂"}, {255, "\u00a0"}};
    for (const Case& c : cases) {
        Page page;
        page.put(5, 3, c.code, 0x07);
        ScreenEncoder enc(TerminalCaps{});
        std::string out;
        enc.encode(page.bytes.data(), default_palette(), kHiddenCursor, out);
        ModelTerminal term;
        term.feed(out);  // fails on any control byte sent as text
        EXPECT_EQ(term.cells[3][5].glyph, c.glyph) << "code " << int(c.code);
    }
}

// The encoder remembers the page it last sent and writes the difference. The terminal is therefore
// fed every output in order, since the later ones make sense only on top of the first.
TEST(ScreenEncoder, SendsOnlyTheCellsThatChanged) {
    const TextPalette pal = default_palette();
    Page page;
    for (int i = 0; i < 2000; ++i)
        page.put(i % 80, i / 80, static_cast<uint8_t>('A' + i % 26), 0x1F);
    ScreenEncoder enc(TerminalCaps{});
    ModelTerminal term;
    std::string out;
    enc.encode(page.bytes.data(), pal, kHiddenCursor, out);
    term.feed(out);

    out.clear();
    enc.encode(page.bytes.data(), pal, kHiddenCursor, out);
    EXPECT_EQ(out, "") << "an unchanged page sends nothing";

    // A run of three, an attribute-only change, and the last cell of the page.
    page.put(10, 4, 'x', 0x1F);
    page.put(11, 4, 'y', 0x1F);
    page.put(12, 4, 'z', 0x1F);
    // Puts the same character back under attribute 0x4E, foreground 14 on background 4, so a
    // comparison of characters alone would miss the change.
    page.put(40, 9, page.bytes[(9 * 80 + 40) * 2], 0x4E);
    page.put(79, 24, '!', 0x1F);
    out.clear();
    enc.encode(page.bytes.data(), pal, kHiddenCursor, out);
    const int before = term.glyphs_written;
    term.feed(out);
    // Three cells in the run, one recoloured and one in the corner; unchanged cells between them
    // must be skipped with cursor moves instead of being written again.
    EXPECT_EQ(term.glyphs_written - before, 5);
    EXPECT_EQ(term.cells[4][10].glyph + term.cells[4][11].glyph + term.cells[4][12].glyph, "xyz");
    EXPECT_EQ(term.cells[9][40].fg, rgb(pal, 14));
    EXPECT_EQ(term.cells[9][40].bg, rgb(pal, 4));
    EXPECT_EQ(term.cells[24][79].glyph, "!");
    EXPECT_EQ(term.cells[4][13].glyph, std::string(1, static_cast<char>('A' + (4 * 80 + 13) % 26)));
}

// The terminal here sees just the output after invalidate. All 2000 cells must be in it although
// the page is the same, and so must the hiding of the cursor, which a new ModelTerminal shows.
TEST(ScreenEncoder, InvalidateRedrawsEverything) {
    const TextPalette pal = default_palette();
    Page page;
    ScreenEncoder enc(TerminalCaps{});
    std::string out;
    enc.encode(page.bytes.data(), pal, kHiddenCursor, out);
    enc.invalidate();
    out.clear();
    enc.encode(page.bytes.data(), pal, kHiddenCursor, out);
    ModelTerminal term;
    term.feed(out);
    EXPECT_EQ(term.glyphs_written, 2000);
    EXPECT_FALSE(term.cursor_visible);
}

TEST(ScreenEncoder, PaletteChangeRedrawsInTheNewColours) {
    TextPalette pal = default_palette();
    Page page;
    page.put(0, 0, 'B', 0x01);
    ScreenEncoder enc(TerminalCaps{});
    std::string out;
    enc.encode(page.bytes.data(), pal, kHiddenCursor, out);
    // The page's bytes stay as they were, so the encoder has to notice the palette itself. Entry 1
    // is the foreground of the 'B' in attribute 0x01.
    pal[1] = pc::Rgb6{63, 32, 0};
    out.clear();
    enc.encode(page.bytes.data(), pal, kHiddenCursor, out);
    ModelTerminal term;
    term.feed(out);
    EXPECT_EQ(term.cells[0][0].fg, "rgb:255,129,0");
    EXPECT_EQ(term.cells[0][0].glyph, "B");
}

TEST(ScreenEncoder, EachColourDepthGetsTheNearestColours) {
    struct Case {
        ColourDepth depth;
        uint8_t attr;
        const char* fg;
        const char* bg;
        bool blink;
    };
    // Attribute 0xC6 is foreground 6 and background 4 with blink. ANSI numbers swap red and blue
    // against the PC's, so brown 6 becomes 3 and red 4 becomes 1. With eight colours the bright
    // yellow of 0x1E is still expected as "ansi:11", which the model also reports for bold over
    // dark yellow.
    const Case cases[] = {
        {ColourDepth::TrueColour, 0x1E, "rgb:255,255,85", "rgb:0,0,170", false},
        {ColourDepth::TrueColour, 0xE6, "rgb:170,85,0", "rgb:170,85,0", true},
        {ColourDepth::Colours256, 0x1E, "256:227", "256:19", false},
        {ColourDepth::Colours256, 0x78, "256:240", "256:248", false},
        {ColourDepth::Colours256, 0x46, "256:130", "256:124", false},
        {ColourDepth::Colours16, 0x1E, "ansi:11", "ansi:4", false},
        {ColourDepth::Colours16, 0xC6, "ansi:3", "ansi:1", true},
        {ColourDepth::Colours16, 0x78, "ansi:8", "ansi:7", false},
        {ColourDepth::Colours8, 0x1E, "ansi:11", "ansi:4", false},
        {ColourDepth::Colours8, 0x31, "ansi:4", "ansi:6", false},
    };
    for (const Case& c : cases) {
        Page page;
        page.put(2, 2, 'X', c.attr);
        TerminalCaps caps;
        caps.depth = c.depth;
        ScreenEncoder enc(caps);
        std::string out;
        enc.encode(page.bytes.data(), default_palette(), kHiddenCursor, out);
        ModelTerminal term;
        term.feed(out);
        const auto& cell = term.cells[2][2];
        EXPECT_EQ(cell.fg, c.fg) << "depth " << int(c.depth) << " attr " << int(c.attr);
        EXPECT_EQ(cell.bg, c.bg) << "depth " << int(c.depth) << " attr " << int(c.attr);
        EXPECT_EQ(cell.blink, c.blink) << "depth " << int(c.depth) << " attr " << int(c.attr);
        // A neighbour in another attribute: the pen changes back correctly.
        EXPECT_EQ(term.cells[2][3].blink, false);
    }
}

TEST(NearestColour, OffPaletteColoursPickTheClosestEntry) {
    struct Case {
        host::Rgb8 c;
        uint8_t in256, in16;
    };
    // Black and white map to 16 and 231, the corners of the 256-colour cube, and not to 0 and 15,
    // whose look depends on the terminal's own theme. Greys may leave the cube for the grey ramp
    // from 232 up, as {10, 10, 10} does.
    const Case cases[] = {
        {{0, 0, 0}, 16, 0},        {{255, 255, 255}, 231, 15}, {{10, 10, 10}, 232, 0},
        {{128, 128, 128}, 244, 7}, {{250, 0, 0}, 196, 1},      {{0, 100, 0}, 22, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::nearest_256(c.c), c.in256)
            << int(c.c.r) << "," << int(c.c.g) << "," << int(c.c.b);
        EXPECT_EQ(host::nearest_16(c.c), c.in16)
            << int(c.c.r) << "," << int(c.c.g) << "," << int(c.c.b);
    }
}

TEST(ScreenEncoder, CursorFollowsPositionShapeAndVisibility) {
    struct Case {
        pc::CursorState cursor;
        bool shapes;
        bool visible;
        int style;  // DECSCUSR seen; 0 none
    };
    const Case cases[] = {
        {{10, 5, 6, 7}, true, true, 3},      // the BIOS underline
        {{10, 5, 0, 7}, true, true, 1},      // full block
        {{10, 5, 6, 7}, false, true, 0},     // a terminal without DECSCUSR keeps its own
        {{10, 5, 0x26, 7}, true, false, 0},  // start line bit 5: off
        {{10, 5, 7, 6}, true, false, 0},     // start below end: off
        {{0, 25, 6, 7}, true, false, 0},     // below the page: off
    };
    for (const Case& c : cases) {
        TerminalCaps caps;
        caps.cursor_shapes = c.shapes;
        ScreenEncoder enc(caps);
        Page page;
        std::string out;
        enc.encode(page.bytes.data(), default_palette(), c.cursor, out);
        ModelTerminal term;
        term.feed(out);
        EXPECT_EQ(term.cursor_visible, c.visible)
            << int(c.cursor.start_line) << "-" << int(c.cursor.end_line);
        EXPECT_EQ(term.cursor_style, c.style)
            << int(c.cursor.start_line) << "-" << int(c.cursor.end_line);
        // A hidden cursor may be left anywhere, so its position is checked just for the visible
        // ones.
        if (c.visible) {
            EXPECT_EQ(term.column, c.cursor.column);
            EXPECT_EQ(term.row, c.cursor.row);
        }
        out.clear();
        // The cursor is part of what the encoder remembers: the same page with the same cursor
        // gives no bytes, even when the cursor is off.
        enc.encode(page.bytes.data(), default_palette(), c.cursor, out);
        EXPECT_EQ(out, "") << "nothing changed, nothing sent";
    }
}

// Drawing the '#' at column 70 drags the terminal's cursor away, so its position must be sent
// again although the cursor did not move. The first output is not fed, which means that column 3
// and row 20 can come from the second alone.
TEST(ScreenEncoder, CursorReturnsToItsPlaceAfterDrawingElsewhere) {
    ScreenEncoder enc(TerminalCaps{});
    Page page;
    const pc::CursorState cursor{3, 20, 6, 7};
    ModelTerminal term;
    std::string out;
    enc.encode(page.bytes.data(), default_palette(), cursor, out);
    page.put(70, 2, '#', 0x0A);
    out.clear();
    enc.encode(page.bytes.data(), default_palette(), cursor, out);
    term.feed(out);
    EXPECT_EQ(term.cells[2][70].glyph, "#");
    EXPECT_EQ(term.column, 3);
    EXPECT_EQ(term.row, 20);
}

TEST(TerminalCaps, ColourDepthComesFromColortermThenTerminfo) {
    struct Case {
        const char* colorterm;
        bool rgb_flag;
        int colours;
        ColourDepth want;
    };
    // A COLORTERM of "truecolor" or "24bit" wins even over a terminfo count of 8. Another value,
    // such as "yes", is ignored, and the flag and the count decide. The count is rounded down to a
    // supported depth, so 88 gives 16 colours, and an unknown count, -1, gives 8.
    const Case cases[] = {
        {"truecolor", false, 8, ColourDepth::TrueColour},
        {"24bit", false, 256, ColourDepth::TrueColour},
        {nullptr, true, 256, ColourDepth::TrueColour},
        {"yes", false, 256, ColourDepth::Colours256},
        {nullptr, false, 0x1000000, ColourDepth::Colours256},
        {"", false, 88, ColourDepth::Colours16},
        {nullptr, false, 16, ColourDepth::Colours16},
        {nullptr, false, 8, ColourDepth::Colours8},
        {nullptr, false, -1, ColourDepth::Colours8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::colour_depth_for(c.colorterm, c.rgb_flag, c.colours), c.want)
            << (c.colorterm ? c.colorterm : "(unset)") << " " << c.colours;
    }
}

TEST(TerminalCaps, CursorShapesOnlyWhereKnown) {
    struct Case {
        const char* term;
        bool has_ss;
        const char* vte;
        bool want;
    };
    // "screen" qualifies just when has_ss is set, and "gnome" through its vte value. An empty vte
    // counts the same as none, and a null term is accepted as input and gives false.
    const Case cases[] = {
        {"xterm-256color", false, nullptr, true}, {"tmux-256color", false, nullptr, true},
        {"screen", true, nullptr, true},          {"screen", false, nullptr, false},
        {"linux", false, nullptr, false},         {"linux", false, "", false},
        {"gnome", false, "7006", true},           {nullptr, false, nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::takes_cursor_shapes(c.term, c.has_ss, c.vte), c.want)
            << (c.term ? c.term : "(unset)");
    }
}

// A picture of width x height, black, with a setter per pixel.
struct Picture {
    pc::Frame frame;
    Picture(int width, int height) {
        frame.width = width;
        frame.height = height;
        frame.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    }
    void put(int x, int y, host::Rgb8 c) {
        uint8_t* p = &frame.rgb[(static_cast<size_t>(y) * frame.width + x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    void fill(host::Rgb8 c) {
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) put(x, y, c);
    }
};

std::string rgb(int r, int g, int b) {
    return "rgb:" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
}

// Its foreground paints the top half of a cell and its background the bottom half, so one cell
// carries two colours of the picture.
constexpr const char* kUpperHalf = "\u2580";

TEST(GraphicsLayout, TheLargestGridThatFitsCentred) {
    struct Case {
        int columns, rows;
        GraphicsLayout want;
    };
    // Each want lists scale, columns, rows, left and top. A cell covers 2 x scale pixels each way,
    // rounded up at the edges. For 10x5, scale 19 would need 9x6 cells and scale 20 needs 8x5, so
    // 20 is the first to fit, with one column to the left.
    const Case cases[] = {
        {160, 100, {1, 160, 100, 0, 0}}, {200, 120, {1, 160, 100, 20, 10}},  // centred
        {159, 200, {2, 80, 50, 39, 75}},  // one column short of the full grid
        {170, 99, {2, 80, 50, 45, 24}},  {80, 50, {2, 80, 50, 0, 0}},
        {79, 50, {3, 54, 34, 12, 8}},  // 320 / 6 and 200 / 6, the last cells partly covered
        {80, 25, {4, 40, 25, 20, 0}},    {32, 20, {5, 32, 20, 0, 0}},
        {31, 60, {6, 27, 17, 2, 21}},                 // any size gets the picture, reduced further
        {10, 5, {20, 8, 5, 1, 0}},       {0, 0, {}},  // no terminal at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::graphics_layout(320, 200, c.columns, c.rows), c.want)
            << c.columns << "x" << c.rows;
    }
}

// Each half block is the rounded average of the pixels it covers; a half
// below the picture's last row is black.
TEST(GraphicsEncoder, EachHalfIsTheAverageOfItsPixels) {
    // Red grows with x, green with y, blue alternates like a checkerboard.
    auto pattern = [](int width, int height) {
        Picture p(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                p.put(x, y,
                      {static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 20),
                       static_cast<uint8_t>((x + y) % 2 ? 255 : 0)});
        return p;
    };
    struct Case {
        int width, height, columns, rows;  // picture and terminal
        int column, row;                   // the cell looked at
        std::string fg, bg;
    };
    // For cell (3, 1) of the first picture, x is 6 and 7: red is (60 + 70) / 2 = 65. The upper
    // half is row 2, green 40, and the lower is row 3, green 60. Blue averages 0 and 255 to 127.5,
    // which rounds up to 128.
    const Case cases[] = {
        // Scale 1: a half is 2x1 pixels.
        {8, 4, 4, 2, 0, 0, rgb(5, 0, 128), rgb(5, 20, 128)},
        {8, 4, 4, 2, 3, 1, rgb(65, 40, 128), rgb(65, 60, 128)},
        // Scale 2: a half is 4x2 pixels.
        {8, 4, 2, 1, 1, 0, rgb(55, 10, 128), rgb(55, 50, 128)},
        // Scale 2 on 6x3: the last cell covers 2 columns and the lower half one row.
        {6, 3, 2, 1, 1, 0, rgb(45, 10, 128), rgb(45, 40, 128)},
        // Scale 1 on 2x3: the second cell's lower half is below the picture.
        {2, 3, 1, 2, 0, 1, rgb(5, 40, 128), rgb(0, 0, 0)},
    };
    for (const Case& c : cases) {
        const Picture p = pattern(c.width, c.height);
        const GraphicsLayout layout = host::graphics_layout(c.width, c.height, c.columns, c.rows);
        // Scale 0 stands for no grid at all, which would leave no cell to look at.
        ASSERT_NE(layout.scale, 0) << c.width << "x" << c.height;
        GraphicsEncoder enc(TerminalCaps{});
        std::string out;
        enc.encode(p.frame, layout, out);
        ModelTerminal term(c.columns, c.rows);
        term.feed(out);
        const auto& cell = term.cells[c.row][c.column];
        const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                  " cell " + std::to_string(c.column) + "," + std::to_string(c.row);
        EXPECT_EQ(cell.glyph, kUpperHalf) << where;
        EXPECT_EQ(cell.fg, c.fg) << where;
        EXPECT_EQ(cell.bg, c.bg) << where;
        EXPECT_EQ(term.glyphs_written, layout.columns * layout.rows) << where;
    }
}

// Keeps one encoder and one terminal through a test, so each encode sends its changes against the
// picture already on show.
class GraphicsChanges : public ::testing::Test {
  protected:
    // The mode 13h picture in a terminal with room around the 160x100 grid.
    static constexpr int kColumns = 164, kRows = 102;
    // The first full drawing happens here, so every test begins with a blue picture that the
    // encoder has already sent.
    void SetUp() override {
        picture_.fill({0, 0, 170});
        encode();
    }
    // Encodes the picture and feeds the bytes to the terminal; the number of cells written.
    int encode() {
        out_.clear();
        encoder_.encode(picture_.frame, layout_, out_);
        // Taken before feeding, because the terminal's count includes earlier encodes.
        const int before = term_.glyphs_written;
        term_.feed(out_);
        return term_.glyphs_written - before;
    }

    Picture picture_{320, 200};
    GraphicsLayout layout_ = host::graphics_layout(320, 200, kColumns, kRows);
    GraphicsEncoder encoder_{TerminalCaps{}};
    ModelTerminal term_{kColumns, kRows};
    std::string out_;
};

TEST_F(GraphicsChanges, AFlatPictureFillsTheCentredGridWithOnePenAndHidesTheCursor) {
    EXPECT_EQ(term_.glyphs_written, 160 * 100);
    // Both halves of every cell are the same blue, so one colour sequence at the start serves all
    // 16000 cells.
    EXPECT_EQ(term_.pens_set, 1);
    EXPECT_FALSE(term_.cursor_visible);
    // The grid is offset by (164 - 160) / 2 = 2 columns and (102 - 100) / 2 = 1 row, so its
    // corners are cells[1][2] and cells[100][161]. The checks further down look just outside each
    // edge.
    EXPECT_EQ(term_.cells[1][2].bg, rgb(0, 0, 170));
    EXPECT_EQ(term_.cells[100][161].fg, rgb(0, 0, 170));
    EXPECT_EQ(term_.cells[0][2].glyph, " ") << "above the grid";
    EXPECT_EQ(term_.cells[1][1].glyph, " ") << "left of the grid";
    EXPECT_EQ(term_.cells[101][100].glyph, " ") << "below the grid";
    EXPECT_EQ(term_.cells[50][162].glyph, " ") << "right of the grid";
}

TEST_F(GraphicsChanges, OnlyChangedCellsAreSent) {
    EXPECT_EQ(encode(), 0);
    EXPECT_EQ(out_, "") << "an unchanged picture sends nothing";

    // One pixel in the lower half of cell (100, 20): that cell only.
    picture_.put(201, 41, {255, 255, 255});
    EXPECT_EQ(encode(), 1);
    const auto& cell = term_.cells[1 + 20][2 + 100];
    EXPECT_EQ(cell.fg, rgb(0, 0, 170));
    EXPECT_EQ(cell.bg, rgb(128, 128, 213));

    // The last pixel of the picture, then the picture back as it was.
    picture_.put(319, 199, {255, 0, 0});
    EXPECT_EQ(encode(), 1);
    EXPECT_EQ(term_.cells[100][161].bg, rgb(128, 0, 85));
    picture_.fill({0, 0, 170});
    // Refilling touches every pixel, but just the two cells that had differed are sent.
    EXPECT_EQ(encode(), 2);
    EXPECT_EQ(term_.cells[21][102].bg, rgb(0, 0, 170));
    EXPECT_EQ(term_.cells[100][161].bg, rgb(0, 0, 170));
}

TEST_F(GraphicsChanges, ANewLayoutOrAnInvalidateSendsEveryCell) {
    // A different grid makes the remembered cells useless, so all 4000 are written although the
    // picture is the same. The second count shows that invalidate has the same effect when nothing
    // else has changed.
    layout_ = host::graphics_layout(320, 200, 80, 50);
    EXPECT_EQ(encode(), 80 * 50);
    encoder_.invalidate();
    EXPECT_EQ(encode(), 80 * 50);
    EXPECT_FALSE(term_.cursor_visible);
}

TEST(GraphicsEncoder, EachColourDepthGetsTheNearestColours) {
    struct Case {
        ColourDepth depth;
        host::Rgb8 upper, lower;
        const char* fg;
        const char* bg;
    };
    const Case cases[] = {
        {ColourDepth::TrueColour, {250, 0, 0}, {0, 100, 0}, "rgb:250,0,0", "rgb:0,100,0"},
        {ColourDepth::Colours256, {250, 0, 0}, {0, 100, 0}, "256:196", "256:22"},
        {ColourDepth::Colours256, {128, 128, 128}, {255, 255, 255}, "256:244", "256:231"},
        {ColourDepth::Colours16, {250, 0, 0}, {0, 100, 0}, "ansi:1", "ansi:2"},
        {ColourDepth::Colours16, {128, 128, 128}, {255, 255, 255}, "ansi:7", "ansi:15"},
        // Eight colours: bright foregrounds through bold, dark backgrounds only.
        {ColourDepth::Colours8, {255, 255, 255}, {255, 255, 255}, "ansi:15", "ansi:7"},
    };
    for (const Case& c : cases) {
        Picture p(4, 2);
        p.fill(c.upper);
        // At scale 1 each of the two cells takes its upper half from row 0 and its lower half from
        // row 1, so both halves are flat and no averaging blurs the colour being matched.
        for (int x = 0; x < 4; ++x) p.put(x, 1, c.lower);
        TerminalCaps caps;
        caps.depth = c.depth;
        GraphicsEncoder enc(caps);
        std::string out;
        enc.encode(p.frame, host::graphics_layout(4, 2, 2, 1), out);
        ModelTerminal term(2, 1);
        term.feed(out);
        for (int column = 0; column < 2; ++column) {
            EXPECT_EQ(term.cells[0][column].fg, c.fg) << "depth " << int(c.depth);
            EXPECT_EQ(term.cells[0][column].bg, c.bg) << "depth " << int(c.depth);
        }
        // Both cells share their colours, so foreground, background and any bold must arrive in
        // one sequence and not be repeated for the second cell.
        EXPECT_EQ(term.pens_set, 1) << "depth " << int(c.depth);
    }
}

}  // namespace
