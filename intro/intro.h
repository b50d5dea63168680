// The intro as one running program: the machine it runs on, its resource
// image in that machine's memory, and the exit line it carries beside the
// image. Routines of the dispatch tables take this and nothing else.
#pragma once
#include <cstdint>

#include "intro/image.h"
#include "intro/transitions.h"

namespace intro {

struct Intro {
    Intro(pc::Machine& machine, uint16_t image_segment)
        : m(machine),
          ImageSegment(image_segment),
          im(image_in(machine, image_segment)),
          d(im.Data) {}
    Intro(const Intro&) = delete;
    Intro& operator=(const Intro&) = delete;

    pc::Machine& m;
    uint16_t ImageSegment;  // the program's segment, where its image lies
    ResourceImage& im;
    DataBlock& d;
    uint8_t ExitLine[kExitLineLength] = {};  // scrambled until the pre-effect's closing steps
    uint8_t ExitLineKey = 0;
    uint32_t ExitLineCheck = 0;  // of the plain line and its display, stored when built

    // The parts of the image the seams work on.
    SeamData seams() {
        return SeamData{im.Picture.Palette, &im.Picture.Pixels[0][0], d.PaletteWork, d.ComposeArea,
                        &d.Slots,           &d.ColourScratch};
    }
};

using Routine = void (*)(Intro&);

}  // namespace intro
