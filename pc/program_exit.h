// A program ends from anywhere (DOS function 4Ch, Ctrl-Break, heap overflow) by
// throwing this; the host catches it and turns the code into its exit status.
#pragma once
#include <cstdint>

namespace pc {

struct ProgramExit {
    uint8_t code = 0;
};

}  // namespace pc
