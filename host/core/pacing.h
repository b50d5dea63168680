// Real-time pacing: the emulated PC held to the host's clock, for every host
// that shows it to a person (terminal, window, web page). The emulated clock
// never runs ahead of the host's; a wait for an emulated event sleeps until
// the host's clock gets there; a program idling in a "key waiting?" loop
// sleeps on input for a slice instead of spinning. Pause and fast-forward
// bend the host's clock (PacedClock); the emulated PC sees nothing of them.
//
// A host supplies the sleeping itself (PacedHost::wait_events: ppoll, SDL's
// event wait, a browser's next animation frame), the rest is here.
#pragma once
#include <cstdint>
#include <limits>

#include "host/core/key_script.h"
#include "pc/host_link.h"
#include "pc/pc.h"

namespace host {

inline constexpr uint64_t kNeverNs = std::numeric_limits<uint64_t>::max();

// The host's clock as the emulated PC should follow it: real time at rate 1,
// standing still while paused (rate 0), faster while fast-forward is held.
// Times in nanoseconds from the start of the run.
class PacedClock {
  public:
    // Emulated time that real time real_ns corresponds to.
    uint64_t emulated(uint64_t real_ns) const;
    // From real_ns on, emulated time runs at rate times real time.
    void set_rate(uint64_t real_ns, unsigned rate);
    unsigned rate() const { return rate_; }
    // The real time at which emulated time reaches emu_ns at the current rate;
    // kNeverNs while standing still and not there yet.
    uint64_t real_when(uint64_t emu_ns) const;

  private:
    uint64_t base_real_ = 0, base_emulated_ = 0;
    unsigned rate_ = 1;
};

// What pacing needs of a host.
class PacedHost {
  public:
    virtual ~PacedHost() = default;
    // Sleeps until something happens or timeout_ns of real time passed (-1:
    // no limit, 0: only what is there already), and handles it: keys go into
    // the machine's buffer, a closed window ends the run by throwing.
    virtual void wait_events(pc::Pc& m, int64_t timeout_ns) = 0;
    // A program waiting for a key shows its newest picture; called before each
    // sleep of the wait. Returns the real time at which the picture changes by
    // itself (a blinking cursor the host must wake for), or kNeverNs.
    virtual uint64_t show_while_waiting(pc::Pc& m, pc::KeyWait why) = 0;
    // False while the host holds the run (a terminal too small to show it):
    // then a key wait only sleeps, and the clock jumps to real time after it.
    virtual bool running() const { return true; }
    // The host's clock in nanoseconds from a fixed moment: CLOCK_MONOTONIC,
    // or a browser's animation-frame time, which moves once a display refresh.
    virtual int64_t clock_ns() const;
};

class Pacing {
  public:
    // How long a "key waiting?" poll that finds none may sleep: short enough
    // to look instant, long enough that an idle polling loop costs no CPU.
    static constexpr uint64_t kPollSliceNs = 10'000'000;
    // Less than this between two key waits, in both clocks, is a program idling.
    static constexpr uint64_t kBusyNs = 1'000'000;
    // How far a program at work may run ahead of the host's clock before a
    // key poll holds it: less than a frame, so its next wait for the retrace
    // sleeps once for both instead of twice.
    static constexpr uint64_t kPollLeadNs = 10'000'000;

    Pacing(PacedHost& host, KeyScript& script) : host_(host), script_(script) { start(); }

    // Real time starts again from zero (the PC starts now, with the host's
    // window and sound there: time spent opening them is not caught up).
    void start();
    uint64_t real_now() const;
    // The emulated time the host's clock stands at.
    uint64_t host_emulated() const { return clock_.emulated(real_now()); }
    uint64_t real_when(uint64_t emu_ns) const { return clock_.real_when(emu_ns); }
    // 0 pauses, 1 is real time, more is fast-forward.
    void set_rate(unsigned rate) { clock_.set_rate(real_now(), rate); }
    unsigned rate() const { return clock_.rate(); }

    // Sleeps, handling events, until the host's clock reaches emulated t_ns
    // (HostLink::wait_until of a real-time host).
    void sleep_until(pc::Pc& m, uint64_t t_ns);
    // The emulated clock never runs ahead of the host's: sleeps until the host
    // caught up with it. A program behind the host runs on at its own pace
    // (it is never moved ahead), so a run's emulated timeline is the one a
    // headless run of the same keys has.
    void hold(pc::Pc& m) { sleep_until(m, m.clock.now_ns()); }
    // HostLink::key_wait of a real-time host. A Read sleeps until a key comes
    // (waking when the picture changes by itself, and letting emulated time
    // pass meanwhile); a Poll of a program idling sleeps on input for a
    // slice and then catches up with the host's time; one of a program at
    // work only takes what events are there. A scripted key arrives when the
    // emulated clock reaches its time (the machine's keyboard interrupt), at
    // the same emulated moment as headless: the clock is never moved past it,
    // and while one is pending an idling program's polls are not skipped but
    // run at their own pace, in bursts between the slices.
    void key_wait(pc::Pc& m, pc::KeyWait why);

  private:
    void read_wait(pc::Pc& m);
    void poll_wait(pc::Pc& m);

    PacedHost& host_;
    KeyScript& script_;

    int64_t start_ns_ = 0;  // the host's clock at the start of the run
    PacedClock clock_;
    uint64_t last_wait_emulated_ns_ = 0, last_wait_real_ns_ = 0;
};

}  // namespace host
