#include <string_view>

#include "host/programs/run.h"
#include "intro/driver.h"

namespace {

// The intro starts from the DOS prompt it was typed at, the text screen its
// pre-effect then dissolves.
void from_the_prompt(pc::Pc& m) {
    for (const char c : std::string_view("C:\\QUAGMZ>intro\r\n")) {
        pc::Regs r =
            pc::regs_ah(0x0E, static_cast<uint8_t>(c));  // teletype output, as DOS echoed it
        m.interrupt(0x10, r);
    }
    intro::run_intro(m, intro::kBuiltResources);
}

}  // namespace

int main(int argc, char** argv) {
    // The intro is a graphics show: a window is its natural display.
    return host::run(argc, argv, "intro", from_the_prompt, true);
}
