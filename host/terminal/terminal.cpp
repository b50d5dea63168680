// The terminal display's set-up and its restore on every way out: the tty and
// its modes, the signal handlers, curses for the keys, the strings of terminfo.
#include "host/terminal/terminal.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "host/terminal/chafa_functions.h"
#include "host/terminal/signals.h"
#include "host/terminal/terminal_host.h"
#include "host/terminal/terminfo.h"

namespace host {
namespace terminal {

void TerminalHost::begin(pc::Pc& m) {
    // ncurses is loaded with the terminal display, not at every start.
    if (std::string why; !curses::load(why))
        throw std::runtime_error("cannot open the terminal: " + why);
    pacing_.start();
    open_tty();
    install_signals();
    start_curses();
    const std::string keypad_on = read_caps();
    set_raw_modes();
    update_fit();  // the place of the prompt, before a handler may need it
    g_signal.armed = 1;

    if (wanted_ != TerminalGraphics::Off) ask_terminal(m);
    choose_pictures();
    check_size();
    if (columns_ < kMinColumns || rows_ < kMinRows) ask_to_grow();

    // The one clear at start; the cursor as the emulated one says.
    out_ = keypad_on + autowrap_off_ + clear_;
    if (!m.video.cursor().visible()) out_ += encoder_.caps().hide_cursor;
    flush();
    clear_pending_ = false;
    paced_on_ = true;
}

// The terminal's graphics and cell size, asked for and given a moment to
// answer. Keys typed meanwhile go to the PC.
void TerminalHost::ask_terminal(pc::Pc& m) {
    out_ = terminal_queries();
    flush();
    std::string pending, keys;
    const uint64_t until = host_now_ns() + kReplyWaitNs;
    for (uint64_t now = host_now_ns(); !replies_.answered && now < until; now = host_now_ns()) {
        pollfd tty{tty_fd_, POLLIN, 0};
        if (::poll(&tty, 1, static_cast<int>((until - now) / 1'000'000) + 1) <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(tty_fd_, buf, sizeof buf);
        if (n <= 0) break;
        read_replies(std::string_view(buf, static_cast<size_t>(n)), pending, replies_, keys);
    }
    for (const char c : keys + pending) take_byte(m, static_cast<uint8_t>(c));
}

// What mode 13h is drawn with; chafa is loaded for all but half blocks. Where
// it cannot be, auto keeps to half blocks, and an asked-for way says why.
void TerminalHost::choose_pictures() {
    how_ = choose_graphics(wanted_, replies_);
    if (how_ == TerminalGraphics::Off) return;
    if (std::string why; !chafa::load(why)) {
        if (wanted_ != TerminalGraphics::Auto)
            throw std::runtime_error("cannot draw pictures with chafa: " + why);
        how_ = TerminalGraphics::Off;
    }
}

// A terminal smaller than the page is asked to grow to it (xterm's window
// size request; many terminals take it, others ignore it), and given a
// moment to do so: its resize comes as SIGWINCH.
void TerminalHost::ask_to_grow() {
    out_ = "\x1b[8;" + std::to_string(std::max(rows_, kMinRows)) + ";" +
           std::to_string(std::max(columns_, kMinColumns)) + "t";
    flush();
    pollfd wake{wake_read_, POLLIN, 0};
    const uint64_t until = host_now_ns() + kGrowWaitNs;
    for (uint64_t now = host_now_ns(); now < until; now = host_now_ns()) {
        if (::poll(&wake, 1, static_cast<int>((until - now) / 1'000'000) + 1) > 0) break;
    }
    char drain[64];
    while (::read(wake_read_, drain, sizeof drain) > 0) {
    }
    check_size();
}

// The terminal to draw on and to read keys from, its modes as found, and the
// pipe that wakes a wait for a resize.
void TerminalHost::open_tty() {
    if (!::isatty(out_fd_))
        throw std::runtime_error("the terminal display needs a terminal on standard output");
    // Keys come from standard input when it is the terminal, else from the
    // controlling terminal itself.
    if (::isatty(STDIN_FILENO)) {
        tty_fd_ = STDIN_FILENO;
    } else {
        tty_fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty_fd_ < 0)
            throw std::runtime_error("the terminal display needs a terminal to read keys from");
        own_tty_fd_ = true;
    }
    if (::tcgetattr(tty_fd_, &saved_) != 0)
        throw std::runtime_error("cannot read the terminal's modes");

    int wake[2];
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    wake_read_ = wake[0];
    wake_write_ = wake[1];
    g_signal.out_fd = out_fd_;
    g_signal.tty_fd = tty_fd_;
    g_signal.wake_fd = wake_write_;
    g_signal.saved = saved_;
}

// Handlers go in before newterm(), which then leaves these signals to us.
// A signal the user's shell ignores (nohup, background jobs) stays ignored.
void TerminalHost::install_signals() {
    for (const int sig : kEndSignals) install_one(sig, on_end_signal);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_one(sig, on_end_signal);
    install_one(SIGWINCH, on_winch);
    install_one(SIGTSTP, on_tstp);
}

void TerminalHost::install_one(int sig, void (*handler)(int)) {
    struct sigaction previous {};
    if (::sigaction(sig, nullptr, &previous) != 0) return;
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) return;
    install(sig, handler);
    installed_.push_back(Installed{sig, previous});
}

// Curses decodes the keys from the terminal's terminfo entry; it draws into /dev/null.
void TerminalHost::start_curses() {
    null_out_ = std::fopen("/dev/null", "w");
    tty_in_ = tty_fd_ == STDIN_FILENO ? stdin : ::fdopen(tty_fd_, "r");
    if (null_out_ == nullptr || tty_in_ == nullptr)
        throw std::runtime_error("cannot open /dev/null");
    screen_ = curses::lib.newterm(nullptr, null_out_, tty_in_);
    if (screen_ == nullptr) {
        const char* term = std::getenv("TERM");
        throw std::runtime_error(std::string("cannot use this terminal (TERM=") +
                                 (term ? term : "") + "): no terminfo entry");
    }
    if (cap("cup").empty()) {
        const char* term = std::getenv("TERM");
        throw std::runtime_error(std::string("this terminal (TERM=") + (term ? term : "") +
                                 ") cannot place its cursor");
    }
    // Curses's tty calls fail on /dev/null; cbreak() still matters, as it keeps
    // curses from reading whole lines itself.
    curses::lib.cbreak();
    curses::lib.noecho();
    curses::lib.nonl();
    curses::lib.keypad(*curses::lib.stdscr, TRUE);
    curses::lib.meta(*curses::lib.stdscr, TRUE);
    curses::lib.set_escdelay(kEscDelayMs);
    curses::lib.wtimeout(*curses::lib.stdscr, 0);
}

// What this terminal can do, and the strings that enter and leave our modes
// (the signal handlers' among them). Returns the one that turns keypad mode on.
std::string TerminalHost::read_caps() {
    TerminalCaps caps;
    caps.depth = colour_depth_for(std::getenv("COLORTERM"), has_flag("RGB") || has_flag("Tc"),
                                  curses::lib.tigetnum(const_cast<char*>("colors")));
    caps.cursor_shapes =
        takes_cursor_shapes(std::getenv("TERM"), !cap("Ss").empty(), std::getenv("VTE_VERSION"));
    if (const std::string s = cap("civis"); !s.empty()) caps.hide_cursor = s;
    if (const std::string s = cap("cnorm"); !s.empty()) caps.show_cursor = s;
    encoder_ = ScreenEncoder(caps);
    graphics_ = GraphicsEncoder(caps);

    clear_ = cap("clear");
    if (clear_.empty()) clear_ = "\x1b[H\x1b[2J";
    clear_ = "\x1b[0m" + clear_;
    // Autowrap off while we draw, so the last column never wraps or scrolls.
    autowrap_off_ = cap("rmam");
    autowrap_on_ = cap("smam");
    if (autowrap_on_.empty()) autowrap_off_.clear();
    const std::string keypad_on = cap("smkx");
    leave_ = "\x1b[0m" + std::string(caps.cursor_shapes ? "\x1b[0 q" : "") + caps.show_cursor +
             autowrap_on_ + cap("rmkx");

    std::string signal_restore = "\r\n" + leave_;
    const std::string resume = keypad_on + autowrap_off_;
    if (!copy_to(g_signal.restore, sizeof g_signal.restore, g_signal.restore_len, signal_restore) ||
        !copy_to(g_signal.resume, sizeof g_signal.resume, g_signal.resume_len, resume))
        throw std::runtime_error("this terminal's mode strings are too long");
    return keypad_on;
}

// No echo, no line editing, no signal keys: Ctrl-C arrives as byte 3.
void TerminalHost::set_raw_modes() {
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_signal.raw = raw;
    if (::tcsetattr(tty_fd_, TCSADRAIN, &raw) != 0)
        throw std::runtime_error("cannot set the terminal's modes");
    modes_set_ = true;
}

void TerminalHost::finish(pc::Pc& m, int) {
    if (finished_) return;
    finished_ = true;
    if (modes_set_) {
        present(m);
        if (graphics_shown_) {
            // The prompt goes below the picture.
            append_cursor_move(out_, 0, picture_bottom());
            out_ += "\r\n";
        } else {
            // DOS puts its prompt on a new line below the cursor; so do we, and
            // below everything on the screen, whatever way the program ended
            // (after Ctrl-Break or runtime error 203 the cursor is at the top).
            append_cursor_move(out_, 0, screen_prompt_row(text_prompt_row(m)));
            out_ += "\r\n";
        }
        out_ += leave_;
        paced_on_ = false;  // the way out is sent at once, after what waits
        flush();
    }
    restore();
}

void TerminalHost::restore() {
    g_signal.armed = 0;
    if (modes_set_) {
        ::tcsetattr(tty_fd_, TCSADRAIN, &saved_);
        modes_set_ = false;
    }
    if (screen_ != nullptr) {
        curses::lib.endwin();
        curses::lib.delscreen(screen_);
        screen_ = nullptr;
    }
    for (const Installed& i : installed_) ::sigaction(i.sig, &i.previous, nullptr);
    installed_.clear();
    if (null_out_ != nullptr) std::fclose(null_out_);
    null_out_ = nullptr;
    if (tty_in_ != nullptr && tty_in_ != stdin) {
        std::fclose(tty_in_);  // closes tty_fd_ as well
        own_tty_fd_ = false;
    }
    tty_in_ = nullptr;
    if (own_tty_fd_) ::close(tty_fd_);
    own_tty_fd_ = false;
    if (wake_read_ >= 0) ::close(wake_read_);
    if (wake_write_ >= 0) ::close(wake_write_);
    wake_read_ = wake_write_ = -1;
    g_signal.wake_fd = -1;
}

}  // namespace terminal

std::unique_ptr<Host> make_terminal_host(const Options& options, KeyScript& script,
                                         Outputs& outputs) {
    return std::make_unique<terminal::TerminalHost>(options, script, outputs);
}

}  // namespace host
