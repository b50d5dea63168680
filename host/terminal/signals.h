// The terminal's signal handlers. Every catchable signal whose default action
// ends the process puts the terminal back first (strings made at start-up,
// the tty modes as found) and then takes that action; Ctrl-Z from outside
// gives the terminal back while stopped; a resize wakes the display's wait
// through a self-pipe. The handlers use write(2), tcsetattr(3) and
// sigaction(2), nothing else.
#pragma once
#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <string>

namespace host::terminal {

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
extern SignalState g_signal;

// The signals we handle: every catchable one whose default action ends the
// process (the terminal is restored, then the signal takes its default
// action, so the exit status tells which it was), a resize, and a stop.
// SIGKILL and SIGSTOP cannot be caught; the real-time signals are added when
// installing, since SIGRTMIN is not a constant.
inline constexpr int kEndSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT,  SIGSEGV, SIGABRT,
                                      SIGBUS,  SIGFPE,    SIGILL,  SIGUSR1,  SIGUSR2, SIGPIPE,
                                      SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,  SIGXFSZ, SIGSYS,
                                      SIGTRAP, SIGIO,     SIGPWR,  SIGSTKFLT};

// The handlers, and one installed for sig with every signal blocked while it runs.
void on_end_signal(int sig);
void on_winch(int);
void on_tstp(int sig);
void install(int sig, void (*handler)(int));

// Copies s into one of the handlers' buffers (dst, of cap bytes); false when it does not fit.
bool copy_to(char* dst, size_t cap, size_t& len, const std::string& s);

}  // namespace host::terminal
