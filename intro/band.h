// The scrolling band: glyph cells drawn from a ROM font or the font bank,
// coloured by their position in the cell, scrolled from right to left,
// bounced up and down and laid over the picture once a frame.
#pragma once
#include <cstdint>

#include "intro/intro.h"

namespace intro {

// Glyph height, font address, glyph top and shift width from the font
// number, double height and step.
void SetupFont(Intro& in);
// One step left; at a cell boundary the next character is drawn at the right.
void ScrollStep(Intro& in);
// One row along the bounce.
void BounceStep(Intro& in);
// The picture's rows under the band with the band over them, to the screen
// in the retrace.
void ComposeBand(Intro& in);

void BuildColourMap(Intro& in, uint8_t pattern);
bool IsProtected(const DataBlock& d, uint16_t colour);

// The screen row the band is composed at: BandRow, kept where the composed
// rows stay inside the picture.
int compose_row(const DataBlock& d);

}  // namespace intro
