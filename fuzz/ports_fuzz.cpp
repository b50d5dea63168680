// Random port and memory sequences at the VGA and the timer: whatever a
// program does, the devices stay within their state, the raster draws, and
// the clock only moves forward.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "pc/pc.h"
#include "pc/raster.h"

namespace {
constexpr uint16_t kPorts[] = {0x3C0, 0x3C1, 0x3C2, 0x3C4, 0x3C5, 0x3C6, 0x3C7, 0x3C8,
                               0x3C9, 0x3CC, 0x3CE, 0x3CF, 0x3D4, 0x3D5, 0x3DA, 0x40,
                               0x41,  0x42,  0x43,  0x61,  0x20,  0x21};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto m = std::make_unique<pc::Pc>();
    pc::Frame frame;
    uint64_t last = 0;
    for (size_t i = 0; i + 3 <= size; i += 3) {
        const uint8_t op = data[i], a = data[i + 1], b = data[i + 2];
        const uint16_t port = kPorts[a % (sizeof kPorts / sizeof kPorts[0])];
        switch (op % 10) {
            case 0:
                m->out(port, b);
                break;
            case 1:
                (void)m->in(port);
                break;
            case 2:
                m->mem.write8(pc::FarPtr(static_cast<uint16_t>(0xA000 + (a << 4)),
                                         static_cast<uint16_t>(b * 257)),
                              a ^ b);
                break;
            case 3:
                (void)m->mem.read8(pc::FarPtr(static_cast<uint16_t>(0xA000 + (a << 4)),
                                              static_cast<uint16_t>(b * 131)));
                break;
            case 4: {
                pc::Regs r = pc::regs_ah(0x00, (b & 1) ? 0x13 : 0x03);
                m->interrupt(0x10, r);
                break;
            }
            case 5:
                m->run_until(m->clock.now_ns() + uint64_t{a} * b * 1000);
                break;
            case 6:
                m->cli();
                break;
            case 7:
                m->sti();
                break;
            case 8: {
                uint8_t block[64];
                for (int k = 0; k < 64; ++k) block[k] = static_cast<uint8_t>(a + k);
                m->mem.copy_in(pc::FarPtr(static_cast<uint16_t>(0xA000 + (b << 8)),
                                          static_cast<uint16_t>(a << 8)),
                               block, 64);
                break;
            }
            default:
                // Drawing a whole frame costs more than the rest; do it now and then.
                if ((a & 31) == 0) pc::render_frame(m->vga, b, frame);
                break;
        }
        if (m->clock.now_ns() < last) std::abort();
        last = m->clock.now_ns();
    }
    if (frame.rgb.size() != static_cast<size_t>(frame.width) * frame.height * 3) std::abort();
    (void)m->take_speaker_changes();
    return 0;
}
