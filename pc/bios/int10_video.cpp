#include "pc/bios/int10_video.h"

#include <algorithm>

#include "pc/rom_fonts.h"

namespace pc {
namespace {
constexpr FarPtr kMode{0x40, 0x49};
constexpr FarPtr kColumns{0x40, 0x4A};
constexpr FarPtr kPageSize{0x40, 0x4C};
constexpr FarPtr kCursorPos{0x40, 0x50};
constexpr FarPtr kCursorShape{0x40, 0x60};
constexpr FarPtr kActivePage{0x40, 0x62};
constexpr FarPtr kCrtcPort{0x40, 0x63};
constexpr FarPtr kRowsMinusOne{0x40, 0x84};
constexpr FarPtr kCharHeight{0x40, 0x85};

// The registers of the two modes, as the BIOS's parameter tables load them.
struct ModeRegs {
    uint8_t misc;
    std::array<uint8_t, 5> seq;
    std::array<uint8_t, 25> crtc;
    std::array<uint8_t, 9> gc;
    std::array<uint8_t, 21> attr;
};
constexpr ModeRegs kMode3 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};
constexpr ModeRegs kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
};

// Mode 13h's 256 colours: the 16 text colours, a 16-step grey ramp, then nine
// runs of 24 hues around the colour wheel (three brightnesses, each at three
// saturations), and 8 blacks.
std::array<Rgb6, 256> vga_palette() {
    std::array<Rgb6, 256> p{};
    for (int i = 0; i < 16; ++i) p[i] = ega_colour(kTextColourEga[i]);
    static constexpr uint8_t kGrey[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                          28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) p[16 + i] = Rgb6{kGrey[i], kGrey[i], kGrey[i]};
    // Each run: the five levels a component steps through, low to high.
    static constexpr uint8_t kLevels[9][5] = {
        {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F},
        {0x2D, 0x31, 0x36, 0x3A, 0x3F}, {0x00, 0x07, 0x0E, 0x15, 0x1C},
        {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
        {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10},
        {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
    for (int run = 0; run < 9; ++run) {
        const uint8_t* v = kLevels[run];
        uint8_t rgb[3] = {v[0], v[0], v[4]};  // blue
        // Around the wheel: red up, blue down, green up, red down, blue up, green down.
        static constexpr int kComponent[6] = {0, 2, 1, 0, 2, 1};
        static constexpr bool kRising[6] = {true, false, true, false, true, false};
        int n = 32 + run * 24;
        for (int phase = 0; phase < 6; ++phase) {
            for (int step = 0; step < 4; ++step) {
                p[n++] = Rgb6{rgb[0], rgb[1], rgb[2]};
                rgb[kComponent[phase]] = v[kRising[phase] ? step + 1 : 3 - step];
            }
        }
    }
    return p;
}

void load_regs(Vga& vga, const ModeRegs& r) {
    vga.misc_output = r.misc;
    vga.seq = r.seq;
    vga.crtc = r.crtc;
    vga.gc = r.gc;
    vga.attr = r.attr;
}
}  // namespace

VideoBios::VideoBios(Memory& mem, Vga& vga) : mem_(mem), vga_(vga) {
    // The ROM fonts, where INT 10h AX=1130h points programs at them.
    std::copy(std::begin(kRomFont8x16), std::end(kRomFont8x16),
              mem_.poke(kRomFont8x16Address.linear(), 4096));
    std::copy(std::begin(kRomFont8x14), std::end(kRomFont8x14),
              mem_.poke(kRomFont8x14Address.linear(), 3584));
    std::copy(std::begin(kRomFont8x8), std::end(kRomFont8x8),
              mem_.poke(kRomFont8x8Address.linear(), 2048));
}

void VideoBios::set_mode(uint8_t mode) {
    const bool graphics = mode == 0x13;
    load_regs(vga_, graphics ? kMode13 : kMode3);
    vga_.clear_planes();
    if (graphics) {
        vga_.dac = vga_palette();
    } else {
        for (int i = 0; i < 256; ++i)
            vga_.dac[i] = i < 64 ? ega_colour(static_cast<uint8_t>(i)) : Rgb6{};
        // The ROM's 8x16 font into plane 2, one 32-byte slot per character.
        for (int ch = 0; ch < 256; ++ch)
            for (int row = 0; row < 16; ++row)
                vga_.set_plane(2, ch * 32 + row, kRomFont8x16[ch * 16 + row]);
        // The text window cleared to spaces in light grey (planes 0 and 1).
        for (uint32_t o = 0; o < 0x8000; o += 2) {
            vga_.set_plane(0, o, 0x20);
            vga_.set_plane(1, o + 1, 0x07);
        }
    }
    mem_.write8(kMode, graphics ? 0x13 : 0x03);
    mem_.write16(kColumns, graphics ? 40 : kTextColumns);
    mem_.write16(kPageSize, graphics ? 0xFA00 : 4096);
    mem_.write8(kActivePage, 0);
    mem_.write16(kCrtcPort, Vga::kCrtcAddress);
    mem_.write8(kRowsMinusOne, kTextRows - 1);
    mem_.write16(kCharHeight, graphics ? 8 : 16);
    for (int p = 0; p < 8; ++p) mem_.write16(kCursorPos + static_cast<uint16_t>(p * 2), 0);
    set_cursor_position(0, 0);
    set_cursor_shape(6, 7);
}

uint8_t VideoBios::mode() const {
    return *mem_.peek(kMode.linear(), 1);
}
bool VideoBios::text_mode() const {
    const uint8_t m = mode();
    return m <= 3 || m == 7;
}

CursorState VideoBios::cursor() const {
    const uint8_t* pos = mem_.peek(kCursorPos.linear(), 2);
    const uint8_t* shape = mem_.peek(kCursorShape.linear(), 2);
    CursorState c;
    c.column = pos[0];
    c.row = pos[1];
    c.end_line = shape[0];
    c.start_line = shape[1];
    return c;
}

void VideoBios::set_cursor_position(uint8_t column, uint8_t row) {
    mem_.write8(kCursorPos, column);
    mem_.write8(kCursorPos + 1, row);
    const uint16_t location = static_cast<uint16_t>(row * kTextColumns + column);
    vga_.crtc[Vga::kCrtcCursorHigh] = static_cast<uint8_t>(location >> 8);
    vga_.crtc[Vga::kCrtcCursorLow] = static_cast<uint8_t>(location);
}

// The BIOS keeps the shape as given and programs the CRT controller for the
// 16-line cell: an underline given in 8-line terms (lines 6-7) becomes 13-14.
void VideoBios::set_cursor_shape(uint8_t start_line, uint8_t end_line) {
    mem_.write8(kCursorShape, end_line);
    mem_.write8(kCursorShape + 1, start_line);
    const uint8_t off = start_line & Vga::kCursorStartOff;
    uint8_t start = start_line & 0x1F, end = end_line & 0x1F;
    if (end < 8 && start < 8) {
        start = static_cast<uint8_t>(start >= 5 ? start + 7 : start * 2);
        end = static_cast<uint8_t>(end >= 5 ? end + 7 : end * 2 + 1);
    }
    vga_.crtc[Vga::kCrtcCursorStart] = static_cast<uint8_t>(off | (start & 0x1F));
    vga_.crtc[Vga::kCrtcCursorEnd] = static_cast<uint8_t>(end & 0x1F);
}

void VideoBios::console_put(uint8_t ch, int attr) {
    const CursorState c = cursor();
    int column = std::min<int>(c.column, kTextColumns - 1);
    int row = std::min<int>(c.row, kTextRows - 1);
    bool line_feed = false;
    switch (ch) {
        case 7:
            return;
        case 8:
            if (column > 0) --column;
            break;
        case 13:
            column = 0;
            break;
        case 10:
            line_feed = true;
            break;
        default:
            mem_.write8(text_cell(column, row), ch);
            if (attr != kKeepAttr)
                mem_.write8(text_cell(column, row) + 1, static_cast<uint8_t>(attr));
            if (++column == kTextColumns) {
                column = 0;
                line_feed = true;
            }
            break;
    }
    if (line_feed) {
        if (row + 1 < kTextRows) {
            ++row;
        } else {
            scroll_text_up(attr != kKeepAttr ? static_cast<uint8_t>(attr)
                                             : mem_.read8(text_cell(column, row) + 1));
        }
    }
    set_cursor_position(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
}

void VideoBios::scroll_text_up(uint8_t attr) {
    mem_.move(text_cell(0, 0), text_cell(0, 1), (kTextRows - 1) * kTextColumns * 2);
    for (int x = 0; x < kTextColumns; ++x)
        mem_.write16(text_cell(x, kTextRows - 1), static_cast<uint16_t>((attr << 8) | ' '));
}

void VideoBios::interrupt(Regs& r) {
    switch (r.ah()) {
        case 0x00:
            set_mode(r.al() & 0x7F);
            break;  // bit 7 (keep memory) not modelled
        case 0x01:
            set_cursor_shape(r.ch(), r.cl());
            break;
        case 0x02:
            set_cursor_position(r.dl(), r.dh());
            break;
        case 0x03: {
            const CursorState c = cursor();
            r.set_dh(c.row);
            r.set_dl(c.column);
            r.set_ch(c.start_line);
            r.set_cl(c.end_line);
            break;
        }
        case 0x08: {
            const CursorState c = cursor();
            if (c.row >= kTextRows || c.column >= kTextColumns) break;
            r.ax = mem_.read16(text_cell(c.column, c.row));
            break;
        }
        case 0x09: {
            const CursorState c = cursor();
            for (uint16_t i = 0; i < r.cx; ++i) {
                const int index = c.row * kTextColumns + c.column + i;
                if (index >= kTextColumns * kTextRows) break;
                mem_.write16(text_cell(index % kTextColumns, index / kTextColumns),
                             static_cast<uint16_t>((r.bl() << 8) | r.al()));
            }
            break;
        }
        case 0x0E:
            console_put(r.al(), kKeepAttr);
            break;
        case 0x06:
            scroll_up(r);
            break;
        case 0x0F:
            r.set_al(mode());
            r.set_ah(mode() == 0x13 ? 40 : kTextColumns);
            r.set_bh(0);
            break;
        case 0x11:
            // AX=1130h: where a ROM font is (ES:BP), its height (CX), rows - 1 (DL).
            if (r.al() == 0x30) {
                FarPtr font;
                uint16_t height = 0;
                switch (r.bh()) {
                    case 2:
                        font = kRomFont8x14Address, height = 14;
                        break;
                    case 3:
                        font = kRomFont8x8Address, height = 8;
                        break;
                    case 4:
                        font = kRomFont8x8Address + 128 * 8, height = 8;
                        break;
                    case 6:
                        font = kRomFont8x16Address, height = 16;
                        break;
                    default:
                        break;
                }
                if (height != 0) {
                    r.es = font.seg;
                    r.bp = font.off;
                    r.cx = height;
                }
                r.set_dl(kTextRows - 1);
            }
            break;
        default:
            break;
    }
}

// INT 10h AH=06h in text mode: the window CH,CL to DH,DL (rows, columns)
// scrolls up AL lines (0: all, a clear), new lines blank in attribute BH.
void VideoBios::scroll_up(const Regs& r) {
    if (mode() == 0x13) return;  // graphics: not modelled
    const int top = r.ch(), left = r.cl();
    const int bottom = std::min<int>(r.dh(), kTextRows - 1);
    const int right = std::min<int>(r.dl(), kTextColumns - 1);
    if (top > bottom || left > right) return;
    const int lines = r.al() == 0 || r.al() > bottom - top ? bottom - top + 1 : r.al();
    const uint16_t blank = static_cast<uint16_t>(r.bh() << 8 | ' ');
    for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col) {
            const int from = row + lines;
            const uint16_t cell = from <= bottom ? mem_.read16(text_cell(col, from)) : blank;
            mem_.write16(text_cell(col, row), cell);
        }
    }
}

}  // namespace pc
