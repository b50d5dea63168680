// The intro as one running program: the machine it runs on, and its resource
// image and exit block in that machine's memory. Routines of the dispatch
// tables take this and nothing else.
#pragma once
#include <cstdint>

#include "intro/image.h"
#include "intro/transitions.h"

namespace intro {

struct Intro {
    Intro(pc::Pc& machine, uint16_t image_segment)
        : m(machine),
          ImageSegment(image_segment),
          im(image_in(machine, image_segment)),
          d(im.Data),
          exit(exit_block_in(machine, image_segment)) {}
    Intro(const Intro&) = delete;
    Intro& operator=(const Intro&) = delete;

    pc::Pc& m;
    uint16_t ImageSegment;  // the program's segment, where its image lies
    ResourceImage& im;
    DataBlock& d;
    ExitBlock& exit;  // its line scrambled until the pre-effect's closing steps

    // The parts of the image the seams work on.
    SeamData seams() {
        return SeamData{im.Picture.Palette, &im.Picture.Pixels[0][0], d.PaletteWork, d.ComposeArea,
                        &d.Slots,           &d.ColourScratch};
    }
};

using Routine = void (*)(Intro&);

}  // namespace intro
