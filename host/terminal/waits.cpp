// The terminal's waits: for keys (decoded by curses, or bytes as they come),
// for a resize, and for the time a picture held back by the rate may be drawn.
#include <cerrno>

#include "host/terminal/key_decoding.h"
#include "host/terminal/terminal_host.h"

namespace host::terminal {

void TerminalHost::take_key(pc::Pc& m, const KeyStroke& k) {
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
        take_key(m, key_for_byte(b));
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
            if (const auto k = curses_key(code)) {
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
    const auto until = [&](uint64_t when) {
        const uint64_t now = host_now_ns();
        const uint64_t left = when > now ? when - now : 0;
        if (timeout_ns < 0 || static_cast<uint64_t>(timeout_ns) > left)
            timeout_ns = static_cast<int64_t>(left);
    };
    // --baud: the line takes its next piece when it is due.
    if (paced_pending()) {
        write_paced();
        if (paced_pending()) until(baud_credit_at_ns_);
    }
    if (graphics_pending_ && !paced_pending()) {
        if (host_now_ns() >= next_graphics_ns_) {
            present_paced(m);
            return;
        }
        until(next_graphics_ns_);
    }
    wait_for_input(m, timeout_ns);
    if (paced_pending()) write_paced();
}

}  // namespace host::terminal
