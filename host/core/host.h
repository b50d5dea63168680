// What every host is: the machine's HostLink plus the set-up before a program
// runs and the restore after it ends, whatever the way it ended.
#pragma once
#include <cstdio>
#include <string>

#include "host/core/key_script.h"
#include "media/cp437.h"
#include "pc/host_link.h"
#include "pc/pc.h"

namespace host {

// Thrown by a host to end a run from outside the program (a key script used
// up, a window closed); carries the host's exit status.
struct RunEnded {
    int status = 0;
};

// One byte of DOS's standard output onto the process's: CR, LF, BS and TAB,
// the moves DOS's console makes, as they are; every other code as the CP437
// glyph the PC's screen draws for it, control codes included (ESC as "←",
// BEL as "•"), so nothing a batch file or a program writes reaches the user's
// terminal as a control sequence.
inline void write_dos_output(std::FILE* out, uint8_t byte) {
    if (byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t') {
        std::fputc(byte, out);
        return;
    }
    const std::string& glyph = media::cp437_utf8(byte);
    std::fwrite(glyph.data(), 1, glyph.size(), out);
}

class Host : public pc::HostLink {
  public:
    // script: the keys the host types at their times, and --until.
    explicit Host(KeyScript& script) : script_(script) {}
    uint64_t next_key_ns(const pc::Pc& m) override { return script_.next_key_ns(m); }
    void type_keys(pc::Pc& m) override { script_.type_keys(m); }

    // Before the program starts; may throw std::runtime_error with a one-line reason.
    virtual void begin(pc::Pc&) {}
    // After the program ended, with the exit status the process will return.
    // Must leave the user's terminal or window as it found it.
    virtual void finish(pc::Pc&, int /*status*/) {}
    // DOS's standard output goes to the process's as it is written, as a
    // UTF-8 terminal shows it (write_dos_output); a host that draws the PC in
    // that same terminal leaves it on the PC's screen.
    void standard_output(pc::Pc&, uint8_t byte) override { write_dos_output(stdout, byte); }

  protected:
    KeyScript& script_;
};

}  // namespace host
