#include "host/core/key_script.h"

#include "host/core/host.h"
#include "host/core/keys.h"
#include "pc/timing.h"
#include "pc/vga_timing.h"

namespace host {

KeyScript::KeyScript(std::vector<ScriptToken> tokens, std::optional<uint32_t> until_ms)
    : tokens_(std::move(tokens)) {
    if (until_ms) until_ns_ = uint64_t{*until_ms} * pc::timing::kNsPerMs;
    find_next_key();
}

void KeyScript::find_next_key() {
    due_ns_ = last_typed_ns_;
    key_at_ = next_;
    for (; key_at_ < tokens_.size(); ++key_at_) {
        const auto* w = std::get_if<ScriptWait>(&tokens_[key_at_]);
        if (w == nullptr) break;
        due_ns_ += uint64_t{w->ms} * pc::timing::kNsPerMs;
    }
}

uint64_t KeyScript::next_key_ns(const pc::Pc& m) const {
    if (!has_key()) return UINT64_MAX;
    if (waiting_for_room_) return m.keyboard.full() ? UINT64_MAX : m.clock.now_ns();
    return next_due_ns();
}

void KeyScript::type_keys(pc::Pc& m) {
    if (!has_key()) return;
    next_ = key_at_;  // its waits have passed
    const bool joined = std::get<KeyStroke>(tokens_[next_]).with_next;
    waiting_for_room_ = !joined && m.keyboard.full();
    if (waiting_for_room_) return;
    // Keys typed at one moment all reach the buffer before the program looks.
    bool with_next = true;
    while (with_next && next_ < tokens_.size() &&
           std::holds_alternative<KeyStroke>(tokens_[next_])) {
        const KeyStroke& key = std::get<KeyStroke>(tokens_[next_]);
        deliver(m, key);
        with_next = key.with_next;
        ++next_;
    }
    last_typed_ns_ = m.clock.now_ns();
    find_next_key();
}

void KeyScript::check_until(pc::Pc& m, uint64_t t_ns) const {
    if (!until_ns_ || t_ns < *until_ns_) return;
    m.run_until(*until_ns_);
    throw RunEnded{kScriptUsedUpStatus};
}

void KeyScript::check_frame(uint64_t frame) const {
    if (until_ns_ && pc::vga_timing::frame_start_ns(frame) >= *until_ns_)
        throw RunEnded{kScriptUsedUpStatus};
}

}  // namespace host
