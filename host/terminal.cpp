// The terminal host: the emulated PC's text page, or its mode 13h picture in
// half blocks, in the user's terminal, keys from its keyboard, and the
// emulated clock held to real time.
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

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/curses_functions.h"
#include "host/key_script.h"
#include "host/keys.h"
#include "host/outputs.h"
#include "host/pacing.h"
#include "host/run.h"
#include "host/terminal_output.h"
#include "media/cp437.h"
#include "pc/raster.h"
#include "pc/timing.h"
#include "pc/vga_timing.h"

namespace host {
namespace {

constexpr int kMinColumns = pc::kTextColumns;
constexpr int kMinRows = pc::kTextRows;
// A lone Esc is taken as the Esc key after this long without a follow-up byte.
constexpr int kEscDelayMs = 50;
// The least terminal that shows mode 13h's picture.
using pc::kGraphicsHeight;
using pc::kGraphicsWidth;
constexpr int kGraphicsMinColumns =
    (kGraphicsWidth + 2 * kMaxGraphicsScale - 1) / (2 * kMaxGraphicsScale);
constexpr int kGraphicsMinRows =
    (kGraphicsHeight + 2 * kMaxGraphicsScale - 1) / (2 * kMaxGraphicsScale);
// At most 35 graphics redraws a second (every other frame of the VGA's 70):
// a whole changed picture is hundreds of kilobytes of escapes.
constexpr uint64_t kGraphicsPeriodNs = 1'000'000'000 / 35;

// What the signal handlers need, set up before they can run. Plain data only:
// the handlers use write(2), tcsetattr(3) and sigaction(2), nothing else.
struct SignalState {
    volatile sig_atomic_t armed = 0;
    int out_fd = -1;
    int tty_fd = -1;
    int wake_fd = -1;
    termios saved{};
    termios raw{};
    // Where the prompt goes: two finished strings and the one in use, so that
    // a handler never reads one half rewritten.
    char place[2][32] = {};
    size_t place_len[2] = {};
    volatile sig_atomic_t place_at = 0;
    char restore[512] = {};
    size_t restore_len = 0;
    char resume[256] = {};
    size_t resume_len = 0;
};
SignalState g_signal;

// The signals we handle: every catchable one whose default action ends the
// process (the terminal is restored, then the signal takes its default
// action, so the exit status tells which it was), a resize, and a stop.
// SIGKILL and SIGSTOP cannot be caught; the real-time signals are added when
// installing, since SIGRTMIN is not a constant.
constexpr int kEndSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT,  SIGSEGV, SIGABRT,
                               SIGBUS,  SIGFPE,    SIGILL,  SIGUSR1,  SIGUSR2, SIGPIPE,
                               SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,  SIGXFSZ, SIGSYS,
                               SIGTRAP, SIGIO,     SIGPWR,  SIGSTKFLT};

void write_raw(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// The terminal as the program found it, the prompt on a line of its own.
void write_restore() {
    const int at = g_signal.place_at;
    write_raw(g_signal.out_fd, g_signal.place[at], g_signal.place_len[at]);
    write_raw(g_signal.out_fd, g_signal.restore, g_signal.restore_len);
}

void take_default_action(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
}

void on_end_signal(int sig) {
    if (g_signal.armed) {
        g_signal.armed = 0;
        write_restore();
        ::tcsetattr(g_signal.tty_fd, TCSANOW, &g_signal.saved);
    }
    take_default_action(sig);
}

void on_winch(int) {
    const int saved_errno = errno;
    const char c = 'w';
    if (::write(g_signal.wake_fd, &c, 1) < 0) {
        // The pipe is full: a wake-up is pending anyway.
    }
    errno = saved_errno;
}

void install(int sig, void (*handler)(int));

// Ctrl-Z from outside (kill -TSTP): give the terminal back while stopped,
// take it again and redraw everything on continuing.
void on_tstp(int sig) {
    const int saved_errno = errno;
    const bool armed = g_signal.armed != 0;
    if (armed) {
        write_restore();
        ::tcsetattr(g_signal.tty_fd, TCSANOW, &g_signal.saved);
    }
    take_default_action(sig);  // stops here until SIGCONT
    install(SIGTSTP, on_tstp);
    if (armed) {
        ::tcsetattr(g_signal.tty_fd, TCSANOW, &g_signal.raw);
        write_raw(g_signal.out_fd, g_signal.resume, g_signal.resume_len);
        on_winch(0);
    }
    errno = saved_errno;
}

void install(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = sig == SIGWINCH ? SA_RESTART : 0;
    ::sigaction(sig, &sa, nullptr);
}

// The last row of a text page (0-based) that shows anything: a character
// other than a blank, or a background that is not black. The shell's prompt
// goes below it, so no way out leaves it over the program's screen.
int last_drawn_row(const uint8_t* cells) {
    for (int row = kMinRows - 1; row > 0; --row) {
        const uint8_t* r = cells + row * kMinColumns * 2;
        for (int x = 0; x < kMinColumns; ++x) {
            const uint8_t ch = r[x * 2], attr = r[x * 2 + 1];
            if ((ch != 0 && ch != ' ' && ch != 0xFF) || (attr & 0x70) != 0) return row;
        }
    }
    return 0;
}

bool copy_to(char* dst, size_t cap, size_t& len, const std::string& s) {
    if (s.size() > cap) return false;
    std::memcpy(dst, s.data(), s.size());
    len = s.size();
    return true;
}

// A terminfo string capability, empty when the terminal has none.
std::string cap(const char* name) {
    const char* s = curses::lib.tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    // Without tputs the padding marks ("$<5>") would be sent as text; the
    // terminals that need padding delays are gone.
    std::string out;
    for (const char* p = s; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        out.push_back(*p);
    }
    return out;
}

bool has_flag(const char* name) {
    return curses::lib.tigetflag(const_cast<char*>(name)) > 0;
}

// The PC key for a curses function-key code.
std::optional<KeyStroke> function_key(int code) {
    using namespace pc::scan;
    auto extended = [](uint8_t scan) { return KeyStroke{0, scan}; };
    switch (code) {
        case KEY_UP:
            return extended(kUp);
        case KEY_DOWN:
            return extended(kDown);
        case KEY_LEFT:
            return extended(kLeft);
        case KEY_RIGHT:
            return extended(kRight);
        case KEY_HOME:
        case KEY_FIND:
        case KEY_A1:
            return extended(kHome);
        case KEY_END:
        case KEY_SELECT:
        case KEY_C1:
            return extended(kEnd);
        case KEY_PPAGE:
        case KEY_A3:
            return extended(kPgUp);
        case KEY_NPAGE:
        case KEY_C3:
            return extended(kPgDn);
        case KEY_IC:
            return extended(kIns);
        case KEY_DC:
            return extended(kDel);
        case KEY_B2:
            return extended(0x4C);  // keypad 5
        case KEY_BTAB:
            return extended(kTab);  // Shift-Tab
        case KEY_ENTER:
            return KeyStroke{pc::key_char::kEnter, kEnter};
        case KEY_BACKSPACE:
            return KeyStroke{pc::key_char::kBackspace, kBackspace};
        default:
            break;
    }
    if (code >= KEY_F(1) && code <= KEY_F(10))
        return extended(static_cast<uint8_t>(kF1 + code - KEY_F(1)));
    if (code == KEY_F(11)) return extended(kF11);
    if (code == KEY_F(12)) return extended(kF12);
    // F13-F24 are what most terminals send for Shift-F1 to Shift-F12.
    if (code >= KEY_F(13) && code <= KEY_F(22))
        return extended(static_cast<uint8_t>(0x54 + code - KEY_F(13)));
    if (code == KEY_F(23)) return extended(0x87);
    if (code == KEY_F(24)) return extended(0x88);
    return std::nullopt;
}

// The PC key for a byte below 128.
KeyStroke ascii_key(uint8_t c) {
    using namespace pc::scan;
    switch (c) {
        case 27:
            return {pc::key_char::kEsc, kEsc};
        case 13:
        case 10:
            return {pc::key_char::kEnter, kEnter};
        case 9:
            return {pc::key_char::kTab, kTab};
        case 8:
        case 127:
            return {pc::key_char::kBackspace, kBackspace};
        case 3:
            return {0, 0, true};
        case 0:
            return {0, 0x03};  // Ctrl-@ comes as an extended key, as on the PC
        case 28:
            return {c, pc::scan_for_char('\\')};
        case 29:
            return {c, pc::scan_for_char(']')};
        case 30:
            return {c, pc::scan_for_char('6')};
        case 31:
            return {c, pc::scan_for_char('-')};
        default:
            break;
    }
    if (c < 27) return {c, pc::scan_for_char(static_cast<uint8_t>('a' + c - 1))};  // Ctrl-letter
    return {c, pc::scan_for_char(c)};
}

// The CP437 code of a typed Unicode character, or 0 when it has none.
uint8_t cp437_for(char32_t cp) {
    for (int c = 1; c < 256; ++c) {
        if (media::cp437_to_unicode(static_cast<uint8_t>(c)) == cp) return static_cast<uint8_t>(c);
    }
    return 0;
}

class TerminalHost final : public Host, private PacedHost {
  public:
    TerminalHost(KeyScript& script, Outputs& outputs)
        : Host(script),
          encoder_(TerminalCaps{}),
          graphics_(TerminalCaps{}),

          outputs_(outputs),
          pacing_(*this, script) {}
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
    // PacedHost
    void wait_events(pc::Pc& m, int64_t timeout_ns) override;
    uint64_t show_while_waiting(pc::Pc& m, pc::KeyWait why) override;
    bool running() const override { return !too_small_; }

    void present(pc::Pc& m);
    void present_paced(pc::Pc& m);
    void flush();
    void wait_for_input(pc::Pc& m, int64_t timeout_ns);
    void read_keys(pc::Pc& m);
    void take_byte(pc::Pc& m, uint8_t b);
    void take_key(pc::Pc& m, const KeyStroke& k);
    void check_size();
    void update_fit();
    int text_prompt_row(pc::Pc& m) const;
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
    // The row the shell's prompt follows in text mode, as of the last picture.
    int text_prompt_row_ = kMinRows - 1;
    // A graphics picture held back by the rate, and the host time from which
    // the next may be drawn.
    bool graphics_pending_ = false;
    uint64_t next_graphics_ns_ = 0;

    int columns_ = kMinColumns, rows_ = kMinRows;
    bool too_small_ = false;
    bool message_shown_ = false;
    bool clear_pending_ = false;
    uint32_t utf8_code_ = 0;
    int utf8_left_ = 0;

    Outputs& outputs_;
    Pacing pacing_;

    bool finished_ = false;
};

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

    // The one clear at start; the cursor as the emulated one says.
    out_ = keypad_on + autowrap_off_ + clear_;
    if (!m.video.cursor().visible()) out_ += encoder_.caps().hide_cursor;
    flush();
    check_size();
    clear_pending_ = false;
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

void TerminalHost::check_size() {
    winsize ws{};
    if (::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 || ::ioctl(tty_fd_, TIOCGWINSZ, &ws) == 0) {
        columns_ = ws.ws_col;
        rows_ = ws.ws_row;
    }
    // A terminal that reports no size is taken to be big enough.
    if (columns_ == 0 || rows_ == 0) columns_ = kMinColumns, rows_ = kMinRows;
    update_fit();
    message_shown_ = false;
    clear_pending_ = true;
    encoder_.invalidate();
    graphics_.invalidate();
}

// Whether what the terminal shows fits it, and where the picture goes.
void TerminalHost::update_fit() {
    if (graphics_shown_) {
        layout_ = graphics_layout(kGraphicsWidth, kGraphicsHeight, columns_, rows_);
        too_small_ = layout_.scale == 0;
    } else {
        too_small_ = columns_ < kMinColumns || rows_ < kMinRows;
    }
    // After a signal the prompt goes below the picture, or below the text
    // page's last drawn row or its cursor as last shown (the program cannot
    // be asked in a handler).
    std::string place = "\x1b[0m";
    append_cursor_move(place, 0,
                       graphics_shown_ && !too_small_ ? layout_.top + layout_.rows - 1
                       : too_small_                   ? kMinRows - 1
                                                      : text_prompt_row_);
    const int next = 1 - g_signal.place_at;
    if (copy_to(g_signal.place[next], sizeof g_signal.place[next], g_signal.place_len[next], place))
        g_signal.place_at = next;
}

int TerminalHost::text_prompt_row(pc::Pc& m) const {
    const pc::CursorState c = m.video.cursor();
    return std::max(c.row < kMinRows ? c.row : kMinRows - 1, last_drawn_row(m.video.text_page()));
}

void TerminalHost::flush() {
    const char* p = out_.data();
    size_t n = out_.size();
    while (n > 0) {
        const ssize_t w = ::write(out_fd_, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd pfd{out_fd_, POLLOUT, 0};
                ::poll(&pfd, 1, 100);
                continue;
            }
            break;  // the terminal is gone; its hangup ends the run
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    out_.clear();
}

void TerminalHost::present(pc::Pc& m) {
    graphics_pending_ = false;
    const bool graphics = m.vga.graphics_mode();
    if (graphics != graphics_shown_) {
        // A mode switch: the terminal is cleared and drawn anew in the other way.
        graphics_shown_ = graphics;
        update_fit();
        message_shown_ = false;
        clear_pending_ = true;
    }
    if (too_small_) {
        if (message_shown_) return;
        const std::string least =
            graphics ? std::to_string(kGraphicsMinColumns) + "x" +
                           std::to_string(kGraphicsMinRows) + " for graphics"
                     : std::to_string(kMinColumns) + "x" + std::to_string(kMinRows);
        out_ += clear_;
        out_ += encoder_.caps().hide_cursor;
        out_ += autowrap_on_;
        out_ += "qUaGMiReZ needs a terminal of at least " + least + "; this one is " +
                std::to_string(columns_) + "x" + std::to_string(rows_) +
                ": enlarge it (Ctrl-C quits)";
        out_ += autowrap_off_;
        flush();
        message_shown_ = true;
        return;
    }
    if (clear_pending_) {
        out_ += clear_;
        clear_pending_ = false;
        encoder_.invalidate();
        graphics_.invalidate();
    }
    if (graphics) {
        pc::render_frame(m.vga, pc::vga_timing::frame_at(m.clock.now_ns()), frame_);
        graphics_.encode(frame_, layout_, out_);
        // The rate's budget: one redraw a period, and never two within half of one.
        next_graphics_ns_ =
            std::max(next_graphics_ns_ + kGraphicsPeriodNs, host_now_ns() + kGraphicsPeriodNs / 2);
    } else {
        encoder_.encode(m.video.text_page(), text_palette(m.video), m.video.cursor(), out_);
        if (const int row = text_prompt_row(m); row != text_prompt_row_) {
            text_prompt_row_ = row;
            update_fit();
        }
    }
    if (!out_.empty()) flush();
}

// The picture now, unless the terminal shows graphics and the last redraw was
// too recent: then the newest picture is drawn once the rate allows.
void TerminalHost::present_paced(pc::Pc& m) {
    if (graphics_shown_ && m.vga.graphics_mode() && !too_small_ &&
        host_now_ns() < next_graphics_ns_) {
        graphics_pending_ = true;
        return;
    }
    present(m);
}

void TerminalHost::take_key(pc::Pc& m, const KeyStroke& k) {
    // While the terminal is too small only Ctrl-C counts: the program waits.
    if (too_small_ && !k.ctrl_break) return;
    deliver(m, k);  // a full BIOS buffer drops the key, as on the PC
}

void TerminalHost::take_byte(pc::Pc& m, uint8_t b) {
    // Characters beyond ASCII arrive as UTF-8; those in CP437 are typed as
    // their code (as Alt with the keypad would), the rest are dropped.
    if (utf8_left_ > 0 && (b & 0xC0) == 0x80) {
        utf8_code_ = utf8_code_ << 6 | (b & 0x3F);
        if (--utf8_left_ == 0) {
            if (const uint8_t c = cp437_for(utf8_code_); c != 0) take_key(m, KeyStroke{c, 0});
        }
        return;
    }
    utf8_left_ = 0;
    if (b < 0x80) {
        take_key(m, ascii_key(b));
    } else if ((b & 0xE0) == 0xC0) {
        utf8_code_ = b & 0x1F;
        utf8_left_ = 1;
    } else if ((b & 0xF0) == 0xE0) {
        utf8_code_ = b & 0x0F;
        utf8_left_ = 2;
    } else if ((b & 0xF8) == 0xF0) {
        utf8_code_ = b & 0x07;
        utf8_left_ = 3;
    }
}

void TerminalHost::read_keys(pc::Pc& m) {
    // Everything curses has, including bytes it read ahead while matching a
    // sequence; with timeout 0 it still waits the Esc delay inside one.
    for (;;) {
        const int code = curses::lib.wgetch(*curses::lib.stdscr);
        if (code == ERR) break;
        if (code >= KEY_MIN) {
            if (const auto k = function_key(code)) {
                utf8_left_ = 0;
                take_key(m, *k);
            }
        } else {
            take_byte(m, static_cast<uint8_t>(code));
        }
    }
}

void TerminalHost::wait_for_input(pc::Pc& m, int64_t timeout_ns) {
    pollfd fds[2] = {{tty_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    timespec ts{};
    if (timeout_ns >= 0) {
        ts.tv_sec = timeout_ns / 1'000'000'000;
        ts.tv_nsec = timeout_ns % 1'000'000'000;
    }
    const int n = ::ppoll(fds, 2, timeout_ns >= 0 ? &ts : nullptr, nullptr);
    if (n <= 0) return;  // timed out, or a signal came in
    if (fds[1].revents & POLLIN) {
        char drain[64];
        while (::read(wake_read_, drain, sizeof drain) > 0) {
        }
        check_size();  // a resize, or back from a stop: draw everything again
    }
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
        throw RunEnded{1};  // the terminal went away
    if (fds[0].revents & POLLIN) read_keys(m);
}

void TerminalHost::key_wait(pc::Pc& m, pc::KeyWait why) {
    pacing_.key_wait(m, why);
}

void TerminalHost::wait_until(pc::Pc& m, uint64_t t_ns) {
    pacing_.sleep_until(m, t_ns);
}

// A program waiting for a key shows its last picture at once; a poll's is
// held back by the graphics rate.
uint64_t TerminalHost::show_while_waiting(pc::Pc& m, pc::KeyWait why) {
    if (why == pc::KeyWait::Poll) {
        present_paced(m);
    } else {
        present(m);
    }
    return kNeverNs;
}

// A sleep for input. A picture held back by the rate is drawn during it, as
// soon as it may be.
void TerminalHost::wait_events(pc::Pc& m, int64_t timeout_ns) {
    if (graphics_pending_) {
        const uint64_t now = host_now_ns();
        if (now >= next_graphics_ns_) {
            present_paced(m);
            return;
        }
        if (timeout_ns < 0 || static_cast<uint64_t>(timeout_ns) > next_graphics_ns_ - now)
            timeout_ns = static_cast<int64_t>(next_graphics_ns_ - now);
    }
    wait_for_input(m, timeout_ns);
}

void TerminalHost::finish(pc::Pc& m, int) {
    if (finished_) return;
    finished_ = true;
    if (modes_set_) {
        present(m);
        if (too_small_) {
            out_ += "\r\n";
        } else if (graphics_shown_) {
            // The prompt goes below the picture.
            append_cursor_move(out_, 0, layout_.top + layout_.rows - 1);
            out_ += "\r\n";
        } else {
            // DOS puts its prompt on a new line below the cursor; so do we, and
            // below everything on the screen, whatever way the program ended
            // (after Ctrl-Break or runtime error 203 the cursor is at the top).
            append_cursor_move(out_, 0, text_prompt_row(m));
            out_ += "\r\n";
        }
        out_ += leave_;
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

}  // namespace

std::unique_ptr<Host> make_terminal_host(KeyScript& script, Outputs& outputs) {
    return std::make_unique<TerminalHost>(script, outputs);
}

}  // namespace host
