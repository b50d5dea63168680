#include "host/core/virtual_pacing.h"

#include "host/core/host.h"

namespace host {

void VirtualPacing::frame(pc::Pc& m, uint64_t frame) {
    script_.check_frame(frame);
    outputs_.frame(m, frame);
}

void VirtualPacing::key_wait(pc::Pc& m, pc::KeyWait why) {
    if (!script_.has_key()) {
        // Trailing waits still pass time.
        if (script_.waits_left()) {
            script_.check_until(m, script_.next_due_ns());
            m.run_until(script_.next_due_ns());
            script_.skip_waits();
        }
        // With --until a program that polls goes on until then; one that
        // blocks for a key is idle until then.
        if (script_.has_until()) {
            if (why == pc::KeyWait::Poll) return;
            script_.check_until(m, ~0ull);
        }
        // Nothing more will ever be typed: the program waits for good.
        throw RunEnded{kScriptUsedUpStatus};
    }
    // The next key arrives at its time through the keyboard's interrupt: a
    // poll goes on until then, a read is idle until then.
    if (why == pc::KeyWait::Poll) return;
    const uint64_t due = script_.next_key_ns(m);
    script_.check_until(m, due);
    m.run_until(due);
}

}  // namespace host
