// The intro's hardware primitives: the DAC, the retrace, the screen switch,
// the BIOS tick count, the timer's channel 2 and the speaker, and the VGA
// register tables that map the text font plane at A000:0000.
#pragma once
#include <cstdint>

#include "pc/pc.h"

namespace intro {

// A register table: five (index, value) pairs, two for the sequencer, then
// three for the graphics controller.
using VgaRegTable = uint8_t[10];

// Plane 2 alone at A000:0000, linear (for the font), and the colour text
// addressing back again.
inline constexpr uint8_t kFontPlaneRegs[10] = {0x02, 0x04, 0x04, 0x07, 0x05,
                                               0x00, 0x06, 0x04, 0x04, 0x02};
inline constexpr uint8_t kTextPlaneRegs[10] = {0x02, 0x03, 0x04, 0x03, 0x05,
                                               0x10, 0x06, 0x0E, 0x04, 0x00};

inline constexpr uint16_t kFontPlaneBytes = 8192;

void SetPalette(pc::Pc& m, uint8_t start, uint16_t count, const uint8_t* source);
void ReadPalette(pc::Pc& m, uint8_t start, uint16_t count, uint8_t* destination);
void WaitRetrace(pc::Pc& m);
void ScreenOff(pc::Pc& m);
void ScreenOn(pc::Pc& m);
uint32_t ReadTicks(pc::Pc& m);
void DelayCs(pc::Pc& m, uint16_t hundredths);
void SpeakerOn(pc::Pc& m);
void SpeakerOff(pc::Pc& m);
void SetTone(pc::Pc& m, uint16_t freq_hz);
void LoadVgaRegs(pc::Pc& m, const VgaRegTable& table);
void ReadFontPlane(pc::Pc& m, uint8_t* destination, const VgaRegTable& font_regs,
                   const VgaRegTable& text_regs);
void WriteFontPlane(pc::Pc& m, const uint8_t* source, const VgaRegTable& font_regs,
                    const VgaRegTable& text_regs);

// The number of tick changes DelayCs waits for.
uint16_t DelayTicks(uint16_t hundredths);

}  // namespace intro
