// The VGA adapter: its registers, its four memory planes and the DAC.
//
//   3C0h      attribute controller: index and data through one flip-flop,
//             reset by reading 3DAh; 00h-0Fh palette, 10h mode control
//   3C1h (R)  attribute data
//   3C4h/3C5h sequencer: 01h clocking mode (bit 5: screen off), 02h map mask,
//             03h character map select, 04h memory mode (bit 2: odd/even off,
//             bit 3: chain-4)
//   3C6h      DAC pel mask (kept, not applied)
//   3C7h (W)  DAC read index; (R) DAC state
//   3C8h      DAC write index
//   3C9h      DAC data: red, green, blue in turn, 6 bits each; after blue the
//             index moves on and wraps from 255 to 0
//   3CEh/3CFh graphics controller: 04h read map select, 05h mode (bit 4:
//             odd/even), 06h miscellaneous (bit 0: graphics, bits 2-3: memory
//             window), 08h bit mask
//   3D4h/3D5h CRT controller: 0Ah/0Bh cursor start/end, 0Ch/0Dh start
//             address, 0Eh/0Fh cursor location
//   3DAh (R)  input status 1: bit 3 vertical retrace, bit 0 display disabled
//
// Memory: four planes of 64 KiB. The CPU reaches them through the window the
// graphics controller selects: chain-4 (mode 13h) takes the plane from the low
// two address bits, odd/even (text modes) from the lowest, otherwise the map
// mask picks the planes written and the read map select the plane read.
// Bytes keep their address within a plane in every addressing. So that the
// text page is one run of bytes, byte o of plane p is stored in bank p ^ (o & 1).
//
// Not implemented: write modes 1-3, the latches and their logical functions,
// set/reset, data rotate, read mode 1, the DAC pel mask, horizontal panning,
// split screen, line compare, 200-line and 350-line timings, CGA/MDA ports.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "pc/clock.h"

namespace pc {

struct Rgb6 {
    uint8_t r = 0, g = 0, b = 0;
    friend constexpr bool operator==(const Rgb6&, const Rgb6&) = default;
};

// The EGA colour a 6-bit rgbRGB value names: bits 0-2 two thirds of blue,
// green, red; bits 3-5 one third. Mode 3 loads these into DAC entries 0-63.
constexpr Rgb6 ega_colour(uint8_t v) {
    auto level = [v](int strong, int weak) {
        return static_cast<uint8_t>(((v >> strong) & 1) * 42 + ((v >> weak) & 1) * 21);
    };
    return Rgb6{level(2, 5), level(1, 4), level(0, 3)};
}
// The palette registers' default: the sixteen text colours' EGA values (6 is brown).
inline constexpr uint8_t kTextColourEga[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                               0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

class Vga {
  public:
    static constexpr uint32_t kPlaneBytes = 0x10000;

    // The ports the card answers, and those of them the machine looks at.
    static constexpr uint16_t kFirstPort = 0x3C0;
    static constexpr uint16_t kLastPort = 0x3DF;
    static constexpr uint16_t kInputStatus1 = 0x3DA;
    static constexpr uint16_t kCrtcAddress = 0x3D4;
    // Input status 1 (3DAh).
    static constexpr uint8_t kStatusDisplayDisabled = 0x01;  // a blanking interval, either
    static constexpr uint8_t kStatusVerticalRetrace = 0x08;
    // Sequencer registers and bits.
    static constexpr uint8_t kSeqClocking = 1, kSeqMapMask = 2, kSeqMemoryMode = 4;
    static constexpr uint8_t kClockingScreenOff = 0x20;
    static constexpr uint8_t kMemoryModeOddEvenOff = 0x04, kMemoryModeChain4 = 0x08;
    // Graphics controller registers and bits.
    static constexpr uint8_t kGcReadMap = 4, kGcMode = 5, kGcMisc = 6, kGcBitMask = 8;
    static constexpr uint8_t kGcModeOddEven = 0x10;
    static constexpr uint8_t kGcMiscGraphics = 0x01;
    static constexpr int kGcMiscWindowShift = 2;  // bits 2-3: the memory window
    static constexpr uint8_t kSeqCharMapSelect = 3;
    static constexpr uint8_t kClocking8Dot = 0x01;  // 8-dot character clocks (else 9)
    // CRT controller registers.
    static constexpr uint8_t kCrtcHorizontalDisplayEnd = 0x01, kCrtcMaxScanLine = 0x09;
    static constexpr uint8_t kCrtcCursorStart = 0x0A, kCrtcCursorEnd = 0x0B;
    static constexpr uint8_t kCrtcStartHigh = 0x0C, kCrtcStartLow = 0x0D;
    static constexpr uint8_t kCrtcCursorHigh = 0x0E, kCrtcCursorLow = 0x0F;
    static constexpr uint8_t kCursorStartOff = 0x20;  // cursor start bit 5: no cursor
    // Attribute controller registers and bits.
    static constexpr uint8_t kAttrModeControl = 0x10, kAttrColourSelect = 0x14;
    static constexpr uint8_t kModeControlLineGraphics = 0x04, kModeControlBlink = 0x08;

    explicit Vga(const Clock& clock) : clock_(clock), banks_(zeroed_banks()) {}

    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);

    // CPU access to the video window, by physical address A0000h-BFFFFh.
    // Addresses outside the window the graphics controller selects read FFh
    // and take no writes, as on the card.
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);
    void read_block(uint32_t address, uint8_t* dst, size_t n);
    void write_block(uint32_t address, const uint8_t* src, size_t n);
    void fill_block(uint32_t address, uint8_t value, size_t n);

    // Plane p's byte at offset o, for the raster and tests.
    uint8_t plane(int p, uint32_t o) const { return (*banks_)[p ^ (o & 1)][o & 0xFFFF]; }
    void set_plane(int p, uint32_t o, uint8_t v) { (*banks_)[p ^ (o & 1)][o & 0xFFFF] = v; }
    // Planes 0 and 1 as the text modes lay them out: character, attribute,
    // character... from offset 0 (display start 0, the only one the BIOS uses).
    const uint8_t* text_cells() const { return (*banks_)[0].data(); }
    // n bytes as chain-4 addresses the planes from offset start on (byte a in
    // plane a & 3 at offset a), wrapping at 64 KiB: what mode 13h scans out.
    void read_chain4(uint32_t start, uint8_t* out, size_t n) const;
    void clear_planes();

    // The register files, for the BIOS's mode tables and the raster.
    std::array<uint8_t, 5> seq{};
    std::array<uint8_t, 9> gc{};
    std::array<uint8_t, 25> crtc{};
    std::array<uint8_t, 21> attr{};
    uint8_t misc_output = 0x67;
    std::array<Rgb6, 256> dac{};

    bool screen_off() const { return (seq[kSeqClocking] & kClockingScreenOff) != 0; }
    bool graphics_mode() const { return (gc[kGcMisc] & kGcMiscGraphics) != 0; }
    // The DAC colour a text attribute's 4-bit colour shows as.
    Rgb6 text_colour(uint8_t colour) const { return dac[attr[colour & 15] & 0x3F]; }

  private:
    // Plane and offset of a CPU address in the current window; false outside it.
    bool map(uint32_t address, uint32_t& offset) const;
    bool fast_text_window() const;

    using Banks = std::array<std::array<uint8_t, kPlaneBytes>, 4>;
    struct FreeBanks {
        void operator()(Banks* b) const { std::free(b); }
    };
    // The planes from calloc: fresh pages the system gives as zeros, so a
    // machine costs no more memory than the planes a program draws on (a
    // text mode touches a page of one plane), and a tool that starts a PC
    // for one picture does not pay for the other 256 KiB.
    static std::unique_ptr<Banks, FreeBanks> zeroed_banks();

    const Clock& clock_;
    std::unique_ptr<Banks, FreeBanks> banks_;
    uint8_t seq_index_ = 0, gc_index_ = 0, crtc_index_ = 0, attr_index_ = 0;
    bool attr_flip_data_ = false;
    uint8_t pel_mask_ = 0xFF;
    uint8_t dac_read_index_ = 0, dac_write_index_ = 0;
    uint8_t dac_read_component_ = 0, dac_write_component_ = 0;
    bool dac_last_was_read_ = false;
    std::array<uint8_t, 3> dac_write_latch_{};
};

}  // namespace pc
