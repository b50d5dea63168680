#include "host/core/pacing.h"

#include <time.h>

#include <algorithm>

namespace host {

namespace {
int64_t monotonic_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * int64_t{1'000'000'000} + now.tv_nsec;
}

// A sleep from real time now to real time when, as wait_events takes it.
int64_t timeout_until(uint64_t now, uint64_t when) {
    if (when == kNeverNs) return -1;
    return when > now ? static_cast<int64_t>(when - now) : 0;
}
}  // namespace

uint64_t PacedClock::emulated(uint64_t real_ns) const {
    if (real_ns <= base_real_) return base_emulated_;
    return base_emulated_ + (real_ns - base_real_) * rate_;
}

void PacedClock::set_rate(uint64_t real_ns, unsigned rate) {
    base_emulated_ = emulated(real_ns);
    base_real_ = std::max(base_real_, real_ns);
    rate_ = rate;
}

uint64_t PacedClock::real_when(uint64_t emu_ns) const {
    if (emu_ns <= base_emulated_) return base_real_;
    if (rate_ == 0) return kNeverNs;
    return base_real_ + (emu_ns - base_emulated_ + rate_ - 1) / rate_;
}

int64_t PacedHost::clock_ns() const {
    return monotonic_ns();
}

void Pacing::start() {
    start_ns_ = host_.clock_ns();
    const unsigned rate = clock_.rate();
    clock_ = PacedClock{};
    clock_.set_rate(0, rate);
    last_wait_emulated_ns_ = last_wait_real_ns_ = 0;
}

uint64_t Pacing::real_now() const {
    const int64_t ns = host_.clock_ns() - start_ns_;
    return ns > 0 ? static_cast<uint64_t>(ns) : 0;
}

void Pacing::sleep_until(pc::Pc& m, uint64_t t_ns) {
    for (uint64_t real = real_now(); clock_.emulated(real) < t_ns; real = real_now())
        host_.wait_events(m, timeout_until(real, clock_.real_when(t_ns)));
}

void Pacing::key_wait(pc::Pc& m, pc::KeyWait why) {
    if (!host_.running()) {
        // Held: only sleep, until a key or the host runs again; the time that
        // passed has passed for the PC too.
        while (!host_.running() && m.keyboard.empty())
            host_.wait_events(m, timeout_until(real_now(), host_.show_while_waiting(m, why)));
        if (host_emulated() > m.clock.now_ns()) m.run_until(host_emulated());
    } else if (why == pc::KeyWait::Read) {
        read_wait(m);
    } else {
        poll_wait(m);
    }
    last_wait_emulated_ns_ = m.clock.now_ns();
    last_wait_real_ns_ = real_now();
}

void Pacing::read_wait(pc::Pc& m) {
    for (;;) {
        const uint64_t wake = host_.show_while_waiting(m, pc::KeyWait::Read);
        if (!m.keyboard.empty() || !host_.running()) break;
        // A scripted key comes at its time, through the keyboard's interrupt;
        // --until ends the run at its time even with nothing on the screen
        // changing (a host may have nothing else to wake it).
        const uint64_t due = script_.next_key_ns(m);
        const uint64_t look = std::min(due, script_.until_ns());
        if (host_emulated() < look)
            host_.wait_events(m, timeout_until(real_now(), std::min(wake, real_when(look))));
        // Time passes while the program waits: its frames go by (a blinking
        // cursor, the tick count), up to a scripted key's time at most, and
        // the run ends at --until as a headless one does (a key due then is
        // not typed).
        const uint64_t now = std::min(host_emulated(), look);
        if (now > m.clock.now_ns()) m.run_until(now);
        if (due >= script_.until_ns()) script_.check_until(m, now);
    }
    hold(m);
}

void Pacing::poll_wait(pc::Pc& m) {
    const uint64_t real = real_now();
    // A program that did nothing since its last poll, in emulated and in real
    // time, is idling in a polling loop. One that works between polls
    // (drawing, waiting for events) only has its clock held back, so it
    // keeps its pace.
    const bool idle =
        m.clock.now_ns() - last_wait_emulated_ns_ < kBusyNs && real - last_wait_real_ns_ < kBusyNs;
    if (!idle) {
        host_.show_while_waiting(m, pc::KeyWait::Poll);
        host_.wait_events(m, 0);  // keys typed meanwhile come in
        if (m.clock.now_ns() > host_emulated() + kPollLeadNs) hold(m);
        return;
    }
    if (script_.has_key()) {
        // Behind the host: the polls run on, poll by poll, as headless.
        if (m.clock.now_ns() < host_emulated()) return;
        host_.show_while_waiting(m, pc::KeyWait::Poll);
        sleep_until(m, std::min(script_.next_key_ns(m), m.clock.now_ns() + kPollSliceNs));
        return;
    }
    const uint64_t slice_end = real + kPollSliceNs;
    for (;;) {
        const uint64_t wake = host_.show_while_waiting(m, pc::KeyWait::Poll);
        if (!m.keyboard.empty()) break;
        const uint64_t now = real_now();
        if (now >= slice_end) break;
        host_.wait_events(m, timeout_until(now, std::min(slice_end, wake)));
    }
    // The idle loop's polls are skipped: the clock catches up with the host's.
    if (host_emulated() > m.clock.now_ns()) m.run_until(host_emulated());
}

}  // namespace host
