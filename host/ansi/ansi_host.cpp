#include "host/ansi/ansi_host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "host/ansi/ansi.h"
#include "host/core/keys.h"
#include "pc/vga_timing.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUAGMZ_HAS_ASAN 1
#endif
#endif

namespace host {
namespace ansi {
namespace {

// The signals that end a session at once; their handler wakes the wait.
constexpr int kHangupSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGXCPU};
volatile sig_atomic_t g_signal = 0;
int g_wake_fd = -1;

void on_hangup(int sig) {
    g_signal = sig;
    if (g_wake_fd >= 0) {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_wake_fd, &b, 1);
    }
}

// A terminal type BBS terminals send, which take CP437; any other (xterm,
// screen, linux, vt100 ...) is a modern terminal taking UTF-8.
bool takes_cp437(std::string_view name) {
    std::string upper;
    for (const char c : name)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* known : {"ANSI", "PC-ANSI", "PCANSI", "SYNCTERM", "CTERM", "NETRUNNER",
                              "MTELNET", "QODEM", "AVATAR"})
        if (upper.rfind(known, 0) == 0) return true;
    return false;
}

std::string peer_of(int fd) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return "";
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, text, sizeof text);
    } else if (a.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr, text, sizeof text);
    } else {
        return "local";
    }
    return text;
}

void set_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

void AnsiHost::open_link() {
    if (!options_.door32.empty() || !options_.door_sys.empty()) {
        const bool door32 = !options_.door32.empty();
        std::string error;
        door_ = read_drop_file(door32 ? options_.door32 : options_.door_sys, door32, error);
        if (!door_) throw std::runtime_error(error);
    }
    if (door_ && door_->link == DoorSession::Link::Socket) {
        // The board's socket: it spoke telnet with the caller already, so
        // only the escaping and the parsing remain.
        if (::fcntl(door_->handle, F_GETFD) < 0)
            throw std::runtime_error("DOOR32.SYS names socket handle " +
                                     std::to_string(door_->handle) +
                                     ", which this process was not given");
        in_fd_ = out_fd_ = door_->handle;
        telnet_on_ = true;
    } else {
        in_fd_ = STDIN_FILENO;
        out_fd_ = STDOUT_FILENO;
        telnet_on_ = options_.telnet;
    }
    if (::isatty(in_fd_) && ::tcgetattr(in_fd_, &saved_) == 0) {
        termios raw = saved_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
        raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (::tcsetattr(in_fd_, TCSADRAIN, &raw) == 0) tty_modes_set_ = true;
    }
    set_nonblocking(in_fd_);
    set_nonblocking(out_fd_);
}

// Lowers a limit to at most ceiling (soft, and hard a little above it so
// SIGXCPU comes first); never raises one set lower already. A build with
// AddressSanitizer reserves terabytes of shadow memory, so it keeps its own.
static void lower_limit(int resource, rlim_t ceiling, rlim_t hard_margin) {
    rlimit l{};
    if (::getrlimit(resource, &l) != 0) return;
    if (l.rlim_max == RLIM_INFINITY || l.rlim_max > ceiling + hard_margin)
        l.rlim_max = ceiling + hard_margin;
    if (l.rlim_cur == RLIM_INFINITY || l.rlim_cur > ceiling) l.rlim_cur = ceiling;
    if (l.rlim_cur > l.rlim_max) l.rlim_cur = l.rlim_max;
    ::setrlimit(resource, &l);
}

void AnsiHost::set_ceilings() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(QUAGMZ_HAS_ASAN)
    lower_limit(RLIMIT_AS, kMaxAddressSpace, 0);
#endif
    lower_limit(RLIMIT_CPU, kMaxCpuSeconds, 10);
}

void AnsiHost::begin(pc::Pc& m) {
    machine_ = &m;
    set_ceilings();
    open_link();
    int wake[2];
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    wake_read_ = wake[0];
    wake_write_ = wake[1];
    g_wake_fd = wake_write_;
    struct sigaction sa {};
    sa.sa_handler = on_hangup;
    sigemptyset(&sa.sa_mask);
    for (const int sig : kHangupSignals) ::sigaction(sig, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);  // a write to a closed socket fails instead

    using Charset = AnsiOptions::Charset;
    caps_.utf8 = options_.charset == Charset::Utf8;
    caps_.ice = options_.ice;
    text_.set_caps(caps_);
    mosaic_.set_caps(caps_);
    keys_.set_utf8(caps_.utf8);
    intro_shown_ = options_.intro.value_or(!door_.has_value());

    pacing_.start();
    const uint64_t t = now();
    last_key_ns_ = last_write_ns_ = t;
    std::optional<uint64_t> left_s = options_.time_left_s;
    if (door_ && door_->seconds_left > 0)
        left_s = std::min<uint64_t>(left_s.value_or(door_->seconds_left), door_->seconds_left);
    if (left_s) end_ns_ = t + *left_s * 1'000'000'000;

    if (telnet_on_ && options_.telnet) out_ += Telnet::opening();
    // Autowrap off, so the last column never wraps or scrolls; iCE colours on
    // where asked.
    send(std::string("\x1b[0m\x1b[2J\x1b[H\x1b[?7l") + (caps_.ice ? "\x1b[?33h" : ""));
    write_some();
}

// The part of the page this caller sees: the text page's viewport (which
// keeps the cursor, the menus' highlight bar or the pager's status row in
// view), or the middle of the intro's picture.
View AnsiHost::view() const {
    if (graphics_shown_) {
        View v;
        v.columns = std::min(columns_, pc::kTextColumns);
        v.rows = std::min(rows_, pc::kTextRows);
        v.left = (pc::kTextColumns - v.columns) / 2;
        v.top = (pc::kTextRows - v.rows) / 2;
        return v;
    }
    return View{viewport_.page_left, viewport_.page_top, viewport_.columns, viewport_.rows};
}

void AnsiHost::send(std::string_view bytes) {
    if (bytes.empty()) return;
    if (out_at_ == out_.size()) last_write_ns_ = now();  // the link was idle until now
    if (telnet_on_) {
        telnet_.send(bytes, out_);
    } else {
        out_.append(bytes);
    }
    if (out_.size() - out_at_ > kMaxUnsent) end("the caller stopped reading", 1);
}

void AnsiHost::write_some() {
    for (;;) {
        if (out_at_ == out_.size()) {
            out_.clear();
            out_at_ = 0;
            return;
        }
        size_t n = out_.size() - out_at_;
        const uint64_t t = now();
        if (options_.baud > 0) {
            // A modem's pace: bytes leave at baud / 10 a second, a fiftieth
            // of a second's worth at a time.
            if (t < baud_credit_at_ns_) return;
            n = std::min<size_t>(n, std::max<uint32_t>(1, options_.baud / 10 / 50));
        }
        const ssize_t w = ::write(out_fd_, out_.data() + out_at_, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            end("the caller hung up (a write failed)", 1);
        }
        out_at_ += static_cast<size_t>(w);
        bytes_out_ += static_cast<uint64_t>(w);
        last_write_ns_ = t;
        if (options_.baud > 0) {
            baud_credit_at_ns_ = std::max(baud_credit_at_ns_, t) +
                                 static_cast<uint64_t>(w) * 10'000'000'000ull / options_.baud;
            return;
        }
        if (out_at_ > 65536 && out_at_ < out_.size()) {
            out_.erase(0, out_at_);
            out_at_ = 0;
        }
    }
}

void AnsiHost::read_some(pc::Pc& m) {
    uint8_t buf[kReadBytes];
    const ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n == 0) end("the caller hung up", 1);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        end("the caller hung up (a read failed)", 1);
    }
    machine_ = &m;
    bytes_in_ += static_cast<uint64_t>(n);
    if (telnet_on_) {
        telnet_.receive(buf, static_cast<size_t>(n), *this, reply_);
        if (!reply_.empty()) {
            if (out_at_ == out_.size()) last_write_ns_ = now();
            out_ += reply_;  // already telnet's bytes
            reply_.clear();
        }
    } else {
        for (ssize_t i = 0; i < n; ++i) data(buf[i]);
    }
}

void AnsiHost::data(uint8_t byte) {
    last_key_ns_ = now();
    idle_warned_ = false;
    const KeyDecoder::Keys keys = keys_.take(byte, last_key_ns_);
    for (int i = 0; i < keys.count; ++i) deliver(*machine_, keys.key[i]);
}

void AnsiHost::interrupt() {
    last_key_ns_ = now();
    deliver(*machine_, KeyStroke{0, 0, true});
}

void AnsiHost::window_size(int columns, int rows) {
    // 0 is a caller that does not know; more than a page is a page.
    columns_ = columns == 0 ? pc::kTextColumns : std::min(columns, 1000);
    rows_ = rows == 0 ? pc::kTextRows : std::min(rows, 1000);
    clear_pending_ = true;
}

void AnsiHost::terminal_type(std::string_view name) {
    if (options_.charset != AnsiOptions::Charset::Auto) return;
    const bool utf8 = !takes_cp437(name);
    if (utf8 == caps_.utf8) return;
    caps_.utf8 = utf8;
    text_.set_caps(caps_);
    mosaic_.set_caps(caps_);
    keys_.set_utf8(utf8);
    clear_pending_ = true;
}

void AnsiHost::present(pc::Pc& m) {
    const bool graphics = m.vga.graphics_mode();
    if (graphics != graphics_shown_) {
        graphics_shown_ = graphics;
        clear_pending_ = true;
        // Without the intro's picture, a key ends the intro as it starts.
        if (graphics && !intro_shown_) skip_key_due_ = true;
    }
    std::string raw;
    if (clear_pending_) {
        raw = "\x1b[0m\x1b[2J";
        text_.invalidate();
        mosaic_.invalidate();
        clear_pending_ = false;
        hint_pending_ = true;
    }
    if (graphics) {
        graphics_pending_ = false;
        if (intro_shown_) {
            const uint64_t t = now();
            if (out_at_ < out_.size() || t < next_graphics_ns_) {
                graphics_pending_ = true;  // the link has not carried the last one yet
            } else {
                pc::render_frame(m.vga, pc::vga_timing::frame_at(m.clock.now_ns()), frame_);
                mosaic_.encode(frame_, view(), raw);
                next_graphics_ns_ = t + kGraphicsPeriodNs;
            }
        }
    } else {
        // A board's caller sees the page at the top left, not centred.
        Viewport placed = place_page(columns_, rows_,
                                     page_focus(m.video.text_page(), m.video.cursor()), viewport_);
        placed.screen_left = placed.screen_top = 0;
        if (placed.hint_row != viewport_.hint_row) hint_pending_ = true;
        viewport_ = placed;
        if (hint_pending_ && viewport_.hint_row >= 0 && warning_until_ns_ == 0) {
            append_move(raw, 0, viewport_.hint_row);
            raw += "\x1b[0;7m" + viewport_hint(columns_, rows_) + "\x1b[0m";
        }
        hint_pending_ = false;
        const bool blinks =
            (m.vga.attr[pc::Vga::kAttrModeControl] & pc::Vga::kModeControlBlink) != 0;
        text_.encode(m.video.text_page(), blinks, m.video.cursor(), view(), raw);
    }
    send(raw);
    write_some();
}

void AnsiHost::present_paced(pc::Pc& m) {
    present(m);
}

uint64_t AnsiHost::show_while_waiting(pc::Pc& m, pc::KeyWait) {
    present(m);
    return kNeverNs;
}

// The warning takes the caller's last row: the page's, or the hint's.
void AnsiHost::warn(const std::string& text) {
    const int row = last_row();
    std::string raw;
    append_move(raw, 0, row);
    std::string line = " " + text;
    line.resize(static_cast<size_t>(std::min(columns_, pc::kTextColumns)), ' ');
    raw += "\x1b[0;1;37;41m" + line + "\x1b[0m\x07";
    text_.hold_row(row, true);
    mosaic_.invalidate();
    warning_until_ns_ = now() + kWarningShownNs;
    send(raw);
    write_some();
}

void AnsiHost::end(const char* why, int status) {
    end_reason_ = why;
    throw RunEnded{status};
}

void AnsiHost::check_session(pc::Pc& m) {
    const uint64_t t = now();
    if (g_signal != 0) {
        end(g_signal == SIGHUP    ? "the caller hung up (SIGHUP)"
            : g_signal == SIGXCPU ? "the session's CPU time ran out"
                                  : "ended by a signal",
            128 + g_signal);
    }
    if (out_at_ < out_.size() && t - last_write_ns_ > kStallNs)
        end("the caller stopped reading", 1);
    if (t >= end_ns_) end("the caller's time is up", 0);
    const auto lead = [](uint64_t span) { return std::min(kWarningLeadNs, span / 2); };
    // The time left: a warning a minute before, or at once when less is left.
    if (!time_warned_ && end_ns_ != kNeverNs && t + kWarningLeadNs >= end_ns_) {
        time_warned_ = true;
        warn("Your time is up in " + std::to_string((end_ns_ - t + 999'999'999) / 1'000'000'000) +
             " seconds.");
    }
    // The idle timeout: a minute before, or half-way for a shorter one.
    if (options_.idle_s > 0) {
        const uint64_t idle = uint64_t{options_.idle_s} * 1'000'000'000;
        if (t >= last_key_ns_ + idle) end("the caller was idle too long", 0);
        if (!idle_warned_ && t + lead(idle) >= last_key_ns_ + idle) {
            idle_warned_ = true;
            warn("No key for a while: press one within " +
                 std::to_string((last_key_ns_ + idle - t + 999'999'999) / 1'000'000'000) +
                 " seconds, or the session ends.");
        }
    }
    if (warning_until_ns_ != 0 && t >= warning_until_ns_) {
        warning_until_ns_ = 0;
        text_.hold_row(last_row(), false);
        mosaic_.invalidate();
        hint_pending_ = true;
        present(m);
    }
}

void AnsiHost::wait_events(pc::Pc& m, int64_t timeout_ns) {
    machine_ = &m;
    if (skip_key_due_) {
        skip_key_due_ = false;
        deliver(m, KeyStroke{' ', pc::scan::kSpace});
    }
    check_session(m);
    const uint64_t t = now();
    // The earliest moment something of ours is due.
    uint64_t due = kNeverNs;
    const auto at = [&](uint64_t when) {
        if (when != 0 && when != kNeverNs) due = std::min(due, when);
    };
    at(keys_.deadline_ns());
    at(end_ns_);
    at(warning_until_ns_);
    if (options_.idle_s > 0) {
        const uint64_t idle = uint64_t{options_.idle_s} * 1'000'000'000;
        at(last_key_ns_ + idle);
        if (!idle_warned_) at(last_key_ns_ + idle - std::min(kWarningLeadNs, idle / 2));
    }
    if (!time_warned_ && end_ns_ != kNeverNs && end_ns_ > kWarningLeadNs)
        at(end_ns_ - kWarningLeadNs);
    if (graphics_pending_) at(std::max(next_graphics_ns_, t + 1'000'000));
    const bool unsent = out_at_ < out_.size();
    if (unsent) at(last_write_ns_ + kStallNs + 1);
    if (unsent && options_.baud > 0) at(baud_credit_at_ns_);
    if (due != kNeverNs) {
        const int64_t until = due > t ? static_cast<int64_t>(due - t) : 0;
        if (timeout_ns < 0 || until < timeout_ns) timeout_ns = until;
    }

    const bool want_out = unsent && (options_.baud == 0 || t >= baud_credit_at_ns_);
    pollfd fds[3] = {{in_fd_, POLLIN, 0},
                     {out_fd_, static_cast<short>(want_out ? POLLOUT : 0), 0},
                     {wake_read_, POLLIN, 0}};
    timespec ts{};
    if (timeout_ns >= 0) {
        ts.tv_sec = timeout_ns / 1'000'000'000;
        ts.tv_nsec = timeout_ns % 1'000'000'000;
    }
    const int n = ::ppoll(fds, 3, timeout_ns >= 0 ? &ts : nullptr, nullptr);
    if (n > 0) {
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_some(m);
        if (fds[1].revents & POLLERR) end("the caller hung up", 1);
        if (fds[1].revents & POLLOUT) write_some();
    }
    if (unsent && options_.baud > 0) write_some();
    if (const auto k = keys_.flush(now())) {
        last_key_ns_ = now();
        deliver(m, *k);
    }
    if (graphics_pending_ && out_at_ == out_.size() && now() >= next_graphics_ns_) present(m);
    check_session(m);
}

void AnsiHost::finish(pc::Pc& m, int) {
    if (finished_) return;
    finished_ = true;
    const bool hung_up =
        std::string_view(end_reason_).find("hung up") != std::string_view::npos ||
        std::string_view(end_reason_).find("stopped reading") != std::string_view::npos;
    if (wake_read_ >= 0 && !hung_up) {
        // The last screen, the colours reset, the cursor below the page.
        try {
            if (warning_until_ns_ != 0) text_.hold_row(last_row(), false);
            warning_until_ns_ = 0;
            hint_pending_ = true;
            present(m);
            std::string raw = "\x1b[0m";
            append_move(raw, 0, last_row());
            raw += "\r\n\x1b[?25h\x1b[?7h";
            send(raw);
            // At most two seconds for the link to take it.
            const uint64_t until = now() + 2'000'000'000;
            while (out_at_ < out_.size() && now() < until) {
                pollfd pfd{out_fd_, POLLOUT, 0};
                ::poll(&pfd, 1, 100);
                write_some();
            }
        } catch (const RunEnded&) {
        }
    }
    // One line for the log: the journal takes "<6>" as its info level.
    const uint64_t ms = now() / 1'000'000;
    std::string who;
    if (door_) {
        who = " node " + std::to_string(door_->node) + " user \"" +
              (door_->user_alias.empty() ? door_->user_name : door_->user_alias) + "\"";
    }
    if (const std::string peer = peer_of(in_fd_); !peer.empty()) who += " from " + peer;
    std::fprintf(
        stderr, "%squagmz: session%s ended after %llu.%03llu s: %s; %llu bytes in, %llu out\n",
        std::getenv("JOURNAL_STREAM") != nullptr ? "<6>" : "", who.c_str(),
        static_cast<unsigned long long>(ms / 1000), static_cast<unsigned long long>(ms % 1000),
        end_reason_, static_cast<unsigned long long>(bytes_in_),
        static_cast<unsigned long long>(bytes_out_));
    std::fflush(stderr);
    restore();
}

void AnsiHost::restore() {
    if (tty_modes_set_) {
        ::tcsetattr(in_fd_, TCSADRAIN, &saved_);
        tty_modes_set_ = false;
    }
    g_wake_fd = -1;
    if (wake_read_ >= 0) ::close(wake_read_);
    if (wake_write_ >= 0) ::close(wake_write_);
    wake_read_ = wake_write_ = -1;
}

}  // namespace ansi

std::unique_ptr<Host> make_ansi_host(const Options& options, KeyScript& script, Outputs& outputs) {
    return std::make_unique<ansi::AnsiHost>(options, script, outputs);
}

}  // namespace host
