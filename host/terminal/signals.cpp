#include "host/terminal/signals.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host::terminal {

SignalState g_signal;

namespace {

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

}  // namespace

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

bool copy_to(char* dst, size_t cap, size_t& len, const std::string& s) {
    if (s.size() > cap) return false;
    std::memcpy(dst, s.data(), s.size());
    len = s.size();
    return true;
}

}  // namespace host::terminal
