// The intro's hardware primitives: the DAC, the retrace, the screen switch,
// the BIOS tick count, the timer's channel 2 and the speaker, and the VGA
// register tables that map the text font plane at A000:0000.
#pragma once
#include <cstdint>

#include "pc/machine.h"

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

void SetPalette(pc::Machine& m, uint8_t start, uint16_t count, const uint8_t* source);
void ReadPalette(pc::Machine& m, uint8_t start, uint16_t count, uint8_t* destination);
void WaitRetrace(pc::Machine& m);
void ScreenOff(pc::Machine& m);
void ScreenOn(pc::Machine& m);
uint32_t ReadTicks(pc::Machine& m);
void DelayCs(pc::Machine& m, uint16_t hundredths);
void SpeakerOn(pc::Machine& m);
void SpeakerOff(pc::Machine& m);
void SetTone(pc::Machine& m, uint16_t freq_hz);
void LoadVgaRegs(pc::Machine& m, const VgaRegTable& table);
void ReadFontPlane(pc::Machine& m, uint8_t* destination, const VgaRegTable& font_regs,
                   const VgaRegTable& text_regs);
void WriteFontPlane(pc::Machine& m, const uint8_t* source, const VgaRegTable& font_regs,
                    const VgaRegTable& text_regs);

// The number of tick changes DelayCs waits for.
uint16_t DelayTicks(uint16_t hundredths);

}  // namespace intro
