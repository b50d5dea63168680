#include "host/headless.h"

#include "pc/timing.h"
#include "pc/vga_timing.h"

namespace host {

uint64_t HeadlessHost::next_key_due_ns() {
    uint64_t due = last_typed_ns_;
    for (size_t i = next_; i < script_.size(); ++i) {
        if (const auto* w = std::get_if<ScriptWait>(&script_[i])) {
            due += uint64_t{w->ms} * pc::timing::kNsPerMs;
        } else {
            return due;
        }
    }
    return due;
}

void HeadlessHost::check_until(pc::Machine& m, uint64_t t_ns) {
    if (!until_ms_) return;
    const uint64_t limit = uint64_t{*until_ms_} * pc::timing::kNsPerMs;
    if (t_ns < limit) return;
    m.run_until(limit);
    throw RunEnded{kScriptUsedUpStatus};
}

void HeadlessHost::frame(pc::Machine& m, uint64_t frame) {
    // The picture that starts at or after --until is never shown.
    if (until_ms_ &&
        pc::vga_timing::frame_start_ns(frame) >= uint64_t{*until_ms_} * pc::timing::kNsPerMs)
        throw RunEnded{kScriptUsedUpStatus};
    captures_.on_frame(m, frame);
}

void HeadlessHost::key_wait(pc::Machine& m, pc::KeyWait why) {
    while (next_ < script_.size() && std::holds_alternative<ScriptWait>(script_[next_])) {
        // Waits only count toward the next key; trailing waits still pass time.
        size_t k = next_;
        while (k < script_.size() && std::holds_alternative<ScriptWait>(script_[k])) ++k;
        if (k < script_.size()) break;
        check_until(m, next_key_due_ns());
        m.run_until(next_key_due_ns());
        next_ = script_.size();
    }
    if (next_ >= script_.size()) {
        // With --until a program that polls goes on until then; one that
        // blocks for a key is idle until then.
        if (until_ms_) {
            if (why == pc::KeyWait::Poll) return;
            check_until(m, ~0ull);
        }
        // Nothing more will ever be typed: the program waits for good.
        throw RunEnded{kScriptUsedUpStatus};
    }
    const uint64_t due = next_key_due_ns();
    if (why == pc::KeyWait::Poll && m.clock.now_ns() < due) return;
    check_until(m, due);
    m.run_until(due);
    while (std::holds_alternative<ScriptWait>(script_[next_])) ++next_;
    // Keys typed at one moment all reach the buffer before the program looks.
    bool with_next = true;
    while (with_next && next_ < script_.size() &&
           std::holds_alternative<KeyStroke>(script_[next_])) {
        const KeyStroke& key = std::get<KeyStroke>(script_[next_]);
        deliver(m, key);
        with_next = key.with_next;
        ++next_;
    }
    last_typed_ns_ = m.clock.now_ns();
}

}  // namespace host
