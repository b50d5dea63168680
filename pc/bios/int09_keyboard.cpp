#include "pc/bios/int09_keyboard.h"

#include "pc/bios/key_buffer.h"
#include "pc/machine.h"

namespace pc::bios {
namespace {
constexpr uint16_t kBeepDivisor = 1331;
constexpr uint64_t kBeepNs = 100'000'000;
}  // namespace

bool key_arrives(Machine& m, KeyBuffer& buffer, uint8_t ascii, uint8_t scan) {
    if (buffer.push(ascii, scan)) return true;
    // The beep goes to the speaker's sound only: the ports stay as the
    // program set them, as the BIOS puts them back.
    m.port61.beep(kBeepDivisor, kBeepNs);
    return false;
}

void ctrl_break_arrives(KeyBuffer& buffer) {
    buffer.ctrl_break();
}

}  // namespace pc::bios
