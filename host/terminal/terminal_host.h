// The terminal display: the emulated PC's text page (whole and centred, or
// the part of it host/core/viewport keeps in view), or its mode 13h picture
// (through chafa as kitty's, iTerm2's or sixel images or symbols, or in half
// blocks), in the user's terminal, keys from its keyboard, and the emulated
// clock held to real time.
//
// How the tty is used:
// - Keys are decoded by ncursesw (loaded when the display starts: see
//   curses_functions.h) from the terminal's terminfo entry. It is set
//   up with newterm() reading the tty and writing to /dev/null, so curses never
//   draws: the screen is drawn here (ScreenEncoder for text, GraphicsEncoder
//   for mode 13h), with exact colours that curses cannot send. Curses's own
//   tty mode calls go to /dev/null, so the modes are set here with termios (no
//   echo, no line editing, no signal keys: Ctrl-C arrives as byte 3 and
//   becomes Ctrl-Break), and keypad transmit mode (smkx), which the key
//   strings in terminfo assume, is sent here too.
// - At start the terminal is asked what it can show (terminal_query.h) and,
//   when smaller than the page, to grow; each is given a moment to answer.
// - Mode 13h is drawn at most 35 times a second (present_paced); a switch
//   between text and graphics clears the terminal and draws it anew.
// - Waiting blocks in ppoll() on the tty and on a self-pipe that the SIGWINCH
//   and SIGTSTP handlers write to; nothing spins.
// - The terminal is put back on every way out: finish() after the program,
//   and handlers for every signal whose default action ends the process,
//   which write a restore string made at start-up, reset the tty modes and
//   re-raise the signal. The shell's prompt goes below the last drawn row.
// - The alternate screen is never used: the last screen stays, and the shell
//   prompt follows the emulated cursor's row, as on DOS.
//
// The host's work is in files by job: terminal.cpp sets the tty up and puts
// it back, draw.cpp draws, waits.cpp sleeps for keys, resizes and time,
// key_decoding.cpp and signals.cpp hold what needs no host.
#pragma once
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "host/core/key_script.h"
#include "host/core/keys.h"
#include "host/core/outputs.h"
#include "host/core/pacing.h"
#include "host/terminal/chafa_picture.h"
#include "host/terminal/curses_functions.h"
#include "host/terminal/terminal_output.h"
#include "host/terminal/terminal_query.h"
#include "pc/raster.h"
#include "pc/timing.h"
#include "pc/vga_timing.h"

namespace host::terminal {

constexpr int kMinColumns = pc::kTextColumns;
constexpr int kMinRows = pc::kTextRows;
// A lone Esc is taken as the Esc key after this long without a follow-up byte.
constexpr int kEscDelayMs = 50;
using pc::kGraphicsHeight;
using pc::kGraphicsWidth;
// How long a terminal asked to grow is given to do it, and how long its
// replies to our questions.
constexpr uint64_t kGrowWaitNs = 250'000'000;
constexpr uint64_t kReplyWaitNs = 300'000'000;
// At most 35 graphics redraws a second (every other frame of the VGA's 70):
// a whole changed picture is hundreds of kilobytes of escapes.
constexpr uint64_t kGraphicsPeriodNs = 1'000'000'000 / 35;

class TerminalHost final : public Host, private PacedHost {
  public:
    TerminalHost(const Options& options, KeyScript& script, Outputs& outputs)
        : Host(script),
          encoder_(TerminalCaps{}),
          graphics_(TerminalCaps{}),

          outputs_(outputs),
          pacing_(*this, script),
          wanted_(options.terminal_graphics),
          baud_(options.ansi.baud) {}
    ~TerminalHost() override { restore(); }

    void begin(pc::Pc& m) override;
    void key_wait(pc::Pc& m, pc::KeyWait why) override;
    void wait_until(pc::Pc& m, uint64_t t_ns) override;
    void frame(pc::Pc& m, uint64_t frame) override {
        script_.check_frame(frame);
        outputs_.frame(m, frame);
        present_paced(m);
    }
    void finish(pc::Pc& m, int status) override;
    // DOS's standard output is the PC's console: it is on the screen this
    // terminal shows already, and a second copy would land in the picture or
    // below the prompt.
    void standard_output(pc::Pc&, uint8_t) override {}

  private:
    uint64_t host_now_ns() const { return pacing_.real_now(); }
    // begin(), step by step.
    void open_tty();
    void install_signals();
    void install_one(int sig, void (*handler)(int));
    void start_curses();
    std::string read_caps();
    void set_raw_modes();
    void ask_to_grow();
    void ask_terminal(pc::Pc& m);
    void choose_pictures();
    int picture_bottom() const;
    // PacedHost
    void wait_events(pc::Pc& m, int64_t timeout_ns) override;
    uint64_t show_while_waiting(pc::Pc& m, pc::KeyWait why) override;

    void present(pc::Pc& m);
    void present_paced(pc::Pc& m);
    void flush();
    void write_all(const char* p, size_t n);
    void write_paced();
    bool paced_pending() const { return paced_at_ < paced_.size(); }
    void wait_for_input(pc::Pc& m, int64_t timeout_ns);
    void read_keys(pc::Pc& m);
    void take_byte(pc::Pc& m, uint8_t b);
    void take_key(pc::Pc& m, const KeyStroke& k);
    void check_size();
    void update_fit();
    int text_prompt_row(pc::Pc& m) const;
    int screen_prompt_row(int page_row) const;
    void restore();

    int out_fd_ = STDOUT_FILENO;
    int tty_fd_ = -1;
    bool own_tty_fd_ = false;
    int wake_read_ = -1, wake_write_ = -1;
    termios saved_{};
    bool modes_set_ = false;
    struct Installed {
        int sig;
        struct sigaction previous;
    };
    std::vector<Installed> installed_;
    FILE* null_out_ = nullptr;
    FILE* tty_in_ = nullptr;
    SCREEN* screen_ = nullptr;

    std::string clear_;  // clears the terminal in the default colours
    std::string leave_;  // puts back every mode we changed
    std::string autowrap_on_, autowrap_off_;
    ScreenEncoder encoder_;
    GraphicsEncoder graphics_;
    pc::Frame frame_;
    std::string out_;

    // What the terminal shows: the mode 13h picture (in layout_) or the text page.
    bool graphics_shown_ = false;
    GraphicsLayout layout_;
    // The part of the text page in view, and where.
    Viewport view_;
    // The row the shell's prompt follows in text mode, as of the last picture.
    int text_prompt_row_ = kMinRows - 1;
    // A graphics picture held back by the rate, and the host time from which
    // the next may be drawn.
    bool graphics_pending_ = false;
    uint64_t next_graphics_ns_ = 0;

    int columns_ = kMinColumns, rows_ = kMinRows;
    bool clear_pending_ = false;
    uint32_t utf8_code_ = 0;
    int utf8_left_ = 0;

    Outputs& outputs_;
    Pacing pacing_;
    // How mode 13h is drawn: as asked, and as chosen from the terminal's
    // replies (Off: half blocks in layout_; else through chafa, in picture_).
    TerminalGraphics wanted_;
    TerminalGraphics how_ = TerminalGraphics::Off;
    TerminalReplies replies_;
    PictureLayout picture_;
    // --baud: the program's pictures leave at baud / 10 bytes a second, what
    // waits kept in paced_ (the set-up and the way out are sent at once).
    uint32_t baud_ = 0;
    bool paced_on_ = false;
    std::string paced_;
    size_t paced_at_ = 0;
    uint64_t baud_credit_at_ns_ = 0;
    ChafaPicture chafa_;

    bool finished_ = false;
};

}  // namespace host::terminal
