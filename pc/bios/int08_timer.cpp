#include "pc/bios/int08_timer.h"

#include "pc/machine.h"

namespace pc::bios {
namespace {
constexpr FarPtr kMidnightFlag{0x40, 0x70};
constexpr uint32_t kTicksPerDay = 0x1800B0;
constexpr uint8_t kUserTimerHook = 0x1C;
}  // namespace

void timer_tick(Machine& m) {
    uint32_t ticks = m.mem.read32(kTickCountAddress) + 1;
    if (ticks >= kTicksPerDay) {
        ticks = 0;
        m.mem.write8(kMidnightFlag, 1);
    }
    m.mem.write32(kTickCountAddress, ticks);
    m.clock.advance(m.costs().service_call_ns);
    m.call(m.vector(kUserTimerHook));
}

}  // namespace pc::bios
