#include "intro/primitives.h"

#include <algorithm>

#include "pc/video_modes.h"

namespace intro {
namespace {
constexpr uint16_t kDacReadIndex = 0x3C7, kDacWriteIndex = 0x3C8, kDacData = 0x3C9;
constexpr uint16_t kStatus = 0x3DA, kSeqIndex = 0x3C4, kSeqData = 0x3C5;
constexpr uint16_t kGcIndex = 0x3CE, kGcData = 0x3CF;
constexpr uint16_t kPitControl = 0x43, kPitChannel2 = 0x42, kSpeakerPort = 0x61;
constexpr pc::FarPtr kTickLow{0x40, 0x6C}, kTickHigh{0x40, 0x6E};
constexpr pc::FarPtr kFontWindow{pc::kGraphicsSegment, 0};

// A count outside 1-256 can only come from the data: 0 writes
// nothing and more than 256 entries would only go round the DAC again, so
// the count is held to 256.
uint16_t entries(uint16_t count) {
    return std::min<uint16_t>(count, 256);
}
}  // namespace

void SetPalette(pc::Pc& m, uint8_t start, uint16_t count, const uint8_t* source) {
    count = entries(count);
    if (count == 0) return;
    m.out(kDacWriteIndex, start);
    for (uint32_t i = 0; i < uint32_t{count} * 3; ++i) m.out(kDacData, source[i]);
}

void ReadPalette(pc::Pc& m, uint8_t start, uint16_t count, uint8_t* destination) {
    count = entries(count);
    if (count == 0) return;
    m.out(kDacReadIndex, start);
    for (uint32_t i = 0; i < uint32_t{count} * 3; ++i) destination[i] = m.in(kDacData);
}

void WaitRetrace(pc::Pc& m) {
    while ((m.in(kStatus)&0x08) == 0) {
    }
}

void ScreenOff(pc::Pc& m) {
    m.out(kSeqIndex, 1);
    const uint8_t clocking = m.in(kSeqData);
    m.out(kSeqData, static_cast<uint8_t>(clocking | 0x20));
}

void ScreenOn(pc::Pc& m) {
    m.out(kSeqIndex, 1);
    const uint8_t clocking = m.in(kSeqData);
    m.out(kSeqData, static_cast<uint8_t>(clocking & 0xDF));
}

uint32_t ReadTicks(pc::Pc& m) {
    // The timer interrupt must not change the count between its two halves.
    m.cli();
    const uint16_t low = m.mem.read16(kTickLow);
    const uint16_t high = m.mem.read16(kTickHigh);
    m.sti();
    return low | (uint32_t{high} << 16);
}

uint16_t DelayTicks(uint16_t hundredths) {
    const uint32_t n = std::min<uint32_t>(uint32_t{hundredths} + 6, 65535);
    return static_cast<uint16_t>(n * 182 / 1000);
}

void DelayCs(pc::Pc& m, uint16_t hundredths) {
    const uint16_t ticks = DelayTicks(hundredths);
    uint32_t last = ReadTicks(m);
    for (uint16_t i = 0; i < ticks; ++i) {
        uint32_t now;
        // Any change counts, the midnight reset to 0 included.
        while ((now = ReadTicks(m)) == last) {
        }
        last = now;
    }
}

void SpeakerOn(pc::Pc& m) {
    m.out(kSpeakerPort, static_cast<uint8_t>(m.in(kSpeakerPort) | 0x03));
}
void SpeakerOff(pc::Pc& m) {
    m.out(kSpeakerPort, static_cast<uint8_t>(m.in(kSpeakerPort)&0xFC));
}

void SetTone(pc::Pc& m, uint16_t freq_hz) {
    // Below 19 Hz the divisor would not fit in 16 bits (and 0 would divide by
    // zero): such a value from the data plays the lowest tone there is.
    const uint32_t divisor = 1193180u / std::max<uint16_t>(freq_hz, 19);
    m.out(kPitControl, 0xB6);  // channel 2, low then high byte, mode 3, binary
    m.out(kPitChannel2, static_cast<uint8_t>(divisor));
    m.out(kPitChannel2, static_cast<uint8_t>(divisor >> 8));
}

void LoadVgaRegs(pc::Pc& m, const VgaRegTable& table) {
    for (int pair = 0; pair < 2; ++pair) {
        m.out(kSeqIndex, table[pair * 2]);
        m.out(kSeqData, table[pair * 2 + 1]);
    }
    for (int pair = 2; pair < 5; ++pair) {
        m.out(kGcIndex, table[pair * 2]);
        m.out(kGcData, table[pair * 2 + 1]);
    }
}

void ReadFontPlane(pc::Pc& m, uint8_t* destination, const VgaRegTable& font_regs,
                   const VgaRegTable& text_regs) {
    LoadVgaRegs(m, font_regs);
    m.mem.copy_out(destination, kFontWindow, kFontPlaneBytes);
    LoadVgaRegs(m, text_regs);
}

void WriteFontPlane(pc::Pc& m, const uint8_t* source, const VgaRegTable& font_regs,
                    const VgaRegTable& text_regs) {
    LoadVgaRegs(m, font_regs);
    m.mem.copy_in(kFontWindow, source, kFontPlaneBytes);
    LoadVgaRegs(m, text_regs);
}

}  // namespace intro
