// One emulated PC: memory, clock, keyboard, video and the BIOS and DOS services
// programs call. Devices are members, so a test builds a fresh machine.
#pragma once
#include <cstdint>
#include <string>

#include "pc/clock.h"
#include "pc/host_link.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/regs.h"
#include "pc/video.h"

namespace pc {

class Machine {
public:
    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Clock clock;
    Memory mem{clock};
    Keyboard keyboard{mem};
    Video video{mem};

    void set_host(HostLink* host) { host_ = host; }

    // INT n with the registers the program loaded. Implemented: 10h (video BIOS:
    // 00h, 01h, 02h, 03h, 08h, 09h, 0Eh, 0Fh), 16h (00h, 01h), 21h (02h, 4Ch).
    // Others return unchanged.
    void interrupt(uint8_t n, Regs& r);

    // What DOS function 02h wrote to standard output, in order (a host may
    // forward it; the screen shows it through the BIOS teletype as well).
    const std::string& stdout_bytes() const { return stdout_; }

private:
    void int10(Regs& r);
    void int16(Regs& r);
    void int21(Regs& r);

    HostLink* host_ = nullptr;
    std::string stdout_;
};

}  // namespace pc
