#include "pc/machine.h"

#include <algorithm>
#include <stdexcept>

#include "pc/program_exit.h"
#include "pc/timing.h"

namespace pc {

Machine::Machine() {
    keyboard.reset();
    video.set_mode(3);
}

void Machine::interrupt(uint8_t n, Regs& r) {
    clock.advance(timing::kServiceCallNs);
    switch (n) {
        case 0x10: int10(r); break;
        case 0x16: int16(r); break;
        case 0x21: int21(r); break;
        default: break;
    }
}

// INT 10h, the video BIOS, page 0 of the colour text modes.
void Machine::int10(Regs& r) {
    switch (r.ah()) {
        case 0x00: video.set_mode(r.al() & 0x7F); break;  // bit 7 (keep memory) not modelled
        case 0x01: video.set_cursor_shape(r.ch(), r.cl()); break;
        case 0x02: video.set_cursor_position(r.dl(), r.dh()); break;
        case 0x03: {
            const CursorState c = video.cursor();
            r.set_dh(c.row);
            r.set_dl(c.column);
            r.set_ch(c.start_line);
            r.set_cl(c.end_line);
            break;
        }
        case 0x08: {
            const CursorState c = video.cursor();
            if (c.row >= kTextRows || c.column >= kTextColumns) break;
            r.ax = mem.read16(Video::text_cell(c.column, c.row));
            break;
        }
        case 0x09: {
            CursorState c = video.cursor();
            for (uint16_t i = 0; i < r.cx; ++i) {
                const int index = c.row * kTextColumns + c.column + i;
                if (index >= kTextColumns * kTextRows) break;
                mem.write16(Video::text_cell(index % kTextColumns, index / kTextColumns),
                            static_cast<uint16_t>((r.bl() << 8) | r.al()));
            }
            break;
        }
        case 0x0E: video.console_put(r.al(), Video::kKeepAttr); break;
        case 0x0F:
            r.set_al(video.mode());
            r.set_ah(kTextColumns);
            r.set_bh(0);
            break;
        default: break;
    }
}

// INT 16h, the keyboard BIOS.
void Machine::int16(Regs& r) {
    switch (r.ah()) {
        case 0x00:
        case 0x10:
            while (keyboard.empty()) {
                if (host_ == nullptr) throw std::logic_error("a key was awaited with no host to type it");
                host_->key_wait(*this, KeyWait::Read);
            }
            r.ax = keyboard.pop();
            break;
        case 0x01:
        case 0x11:
            if (keyboard.empty()) {
                clock.advance(timing::kKeyPollNs);
                if (host_ != nullptr) host_->key_wait(*this, KeyWait::Poll);
            }
            r.zf = keyboard.empty();
            if (!r.zf) r.ax = keyboard.peek();
            break;
        default: break;
    }
}

// INT 21h, the DOS services programs here use.
void Machine::int21(Regs& r) {
    switch (r.ah()) {
        case 0x02:
            stdout_.push_back(static_cast<char>(r.dl()));
            video.console_put(r.dl(), Video::kKeepAttr);
            r.set_al(r.dl());
            break;
        case 0x4C: throw ProgramExit{r.al()};
        default: r.cf = true; break;
    }
}

}  // namespace pc
