#include <string_view>

#include "host/run.h"
#include "intro/driver.h"

namespace {

// The intro starts from the DOS prompt it was typed at, the text screen its
// pre-effect then dissolves.
void from_the_prompt(pc::Machine& m) {
    constexpr std::string_view kPrompt = "C:\\QUAGMZ>intro";
    for (size_t i = 0; i < kPrompt.size(); ++i)
        m.mem.write16(pc::FarPtr(pc::kTextSegment, static_cast<uint16_t>(i * 2)),
                      static_cast<uint16_t>(static_cast<uint8_t>(kPrompt[i]) | 0x07 << 8));
    pc::Regs r = pc::regs_ah(0x02);
    r.dx = 0x0100;  // row 1, column 0
    m.interrupt(0x10, r);
    intro::run_intro(m, intro::kBuiltResources);
}

}  // namespace

int main(int argc, char** argv) {
    // The intro is a graphics show: a window is its natural display.
    return host::run(argc, argv, "intro", from_the_prompt, true);
}
