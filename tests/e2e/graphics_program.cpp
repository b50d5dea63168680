// A tiny program for the terminal's graphics: mode 13h through INT 10h, a
// test pattern in A000:0000 and the DAC, a palette change a few frames later,
// a key, then mode 3 with a line of text and another key. Takes the host
// options like every program of the project.
//
// The pattern, by quarter of the screen:
//   top left      colour 1, red          top right     colour 2, green (cyan later)
//   bottom left   rows alternating       bottom right  columns alternating
//                 3 blue (even rows) and               5 white (even columns)
//                 4 yellow (odd rows)                  and 0 black (odd ones)
#include <array>

#include "host/programs/run.h"
#include "pc/pc.h"

namespace {

// n frames: the end of the retrace, then its start, n times.
void wait_frames(pc::Pc& m, int n) {
    for (int i = 0; i < n; ++i) {
        while (m.in(0x3DA) & 0x08) {
        }
        while (!(m.in(0x3DA) & 0x08)) {
        }
    }
}

void set_dac(pc::Pc& m, uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    m.out(0x3C8, index);
    m.out(0x3C9, r);
    m.out(0x3C9, g);
    m.out(0x3C9, b);
}

void wait_key(pc::Pc& m) {
    pc::Regs r = pc::regs_ah(0x00);
    m.interrupt(0x16, r);
}

void graphics_main(pc::Pc& m) {
    pc::Regs mode = pc::regs_ah(0x00, 0x13);
    m.interrupt(0x10, mode);
    set_dac(m, 1, 63, 0, 0);
    set_dac(m, 2, 0, 63, 0);
    set_dac(m, 3, 0, 0, 63);
    set_dac(m, 4, 63, 63, 0);
    set_dac(m, 5, 63, 63, 63);
    std::array<uint8_t, 320> row{};
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (y < 100) {
                row[x] = x < 160 ? 1 : 2;
            } else if (x < 160) {
                row[x] = y % 2 == 0 ? 3 : 4;
            } else {
                row[x] = x % 2 == 0 ? 5 : 0;
            }
        }
        m.mem.copy_in(pc::FarPtr(pc::kGraphicsSegment, static_cast<uint16_t>(y * 320)), row.data(),
                      row.size());
    }
    wait_frames(m, 10);
    set_dac(m, 2, 0, 63, 63);
    wait_frames(m, 3);
    wait_key(m);

    mode = pc::regs_ah(0x00, 0x03);
    m.interrupt(0x10, mode);
    for (const char* p = "Back in text mode"; *p != '\0'; ++p) {
        pc::Regs r = pc::regs_ah(0x0E, static_cast<uint8_t>(*p));
        m.interrupt(0x10, r);
    }
    wait_frames(m, 3);
    wait_key(m);
}

}  // namespace

int main(int argc, char** argv) {
    return host::run(argc, argv, "graphics", graphics_main);
}
