// A tiny program for the sound tests: two notes on the speaker through the
// timer's channel 2 and port 61h, paced by the retrace, between stretches of
// silence. Takes the host options like every program of the project.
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

void note(pc::Pc& m, uint16_t divisor, int frames) {
    m.out(0x43, 0xB6);  // channel 2, low byte then high byte, square wave
    m.out(0x42, static_cast<uint8_t>(divisor & 0xFF));
    m.out(0x42, static_cast<uint8_t>(divisor >> 8));
    m.out(0x61, static_cast<uint8_t>(m.in(0x61) | 0x03));
    wait_frames(m, frames);
}

void tone_main(pc::Pc& m) {
    wait_frames(m, 14);  // 0.2 s of silence
    note(m, 2712, 21);   // 440 Hz for 0.3 s
    note(m, 1356, 21);   // 880 Hz for 0.3 s
    m.out(0x61, static_cast<uint8_t>(m.in(0x61) & 0xFC));
    wait_frames(m, 14);
}

}  // namespace

int main(int argc, char** argv) {
    return host::run(argc, argv, "tone", tone_main);
}
