#include "host/headless.h"

#include "pc/timing.h"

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

void HeadlessHost::key_wait(pc::Machine& m, pc::KeyWait why) {
    while (next_ < script_.size() && std::holds_alternative<ScriptWait>(script_[next_])) {
        // Waits only count toward the next key; trailing waits still pass time.
        size_t k = next_;
        while (k < script_.size() && std::holds_alternative<ScriptWait>(script_[k])) ++k;
        if (k < script_.size()) break;
        m.clock.advance_to(next_key_due_ns());
        next_ = script_.size();
    }
    if (next_ >= script_.size()) {
        // Nothing more will ever be typed: the program waits for good.
        throw RunEnded{kScriptUsedUpStatus};
    }
    const uint64_t due = next_key_due_ns();
    if (why == pc::KeyWait::Poll && m.clock.now_ns() < due) return;
    m.clock.advance_to(due);
    while (std::holds_alternative<ScriptWait>(script_[next_])) ++next_;
    deliver(m, std::get<KeyStroke>(script_[next_]));
    ++next_;
    last_typed_ns_ = m.clock.now_ns();
}

}  // namespace host
