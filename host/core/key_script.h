// A key script (--keys) and the run's end (--until), as every host plays
// them. A patient typist: each key is typed when the emulated clock reaches
// its time (the key before it plus its waits), whatever the program is doing
// then; a key finding the BIOS buffer full waits for room instead of being
// dropped, so a script of any length gets through. Keys joined with + are
// typed at one moment and overflow as the BIOS does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/core/options.h"
#include "pc/pc.h"

namespace host {

// The exit status of a run ended from outside: the script used up while the
// program waits for a key, or --until reached.
inline constexpr int kScriptUsedUpStatus = 124;

class KeyScript {
  public:
    KeyScript(std::vector<ScriptToken> tokens, std::optional<uint32_t> until_ms);

    // A key is still to be typed.
    bool has_key() const { return key_at_ < tokens_.size(); }
    // Only waits are left (they still pass time before the script is done).
    bool waits_left() const { return next_ < tokens_.size() && !has_key(); }
    void skip_waits() {
        next_ = tokens_.size();
        find_next_key();
    }
    // Emulated time at which the next key is due, counted from when the one
    // before it was typed (or from the start); with only waits left, the time
    // they end.
    uint64_t next_due_ns() const { return due_ns_; }
    // HostLink::next_key_ns: when the next key is typed (its time, or, while
    // it waits for room, the first moment there is some); UINT64_MAX for none.
    uint64_t next_key_ns(const pc::Pc& m) const;
    // HostLink::type_keys: types the next key, and those joined to it with +.
    void type_keys(pc::Pc& m);

    bool has_until() const { return until_ns_.has_value(); }
    // --until's time, UINT64_MAX without it.
    uint64_t until_ns() const { return until_ns_.value_or(UINT64_MAX); }
    // Ends the run (RunEnded, kScriptUsedUpStatus) when the clock would reach
    // t_ns at or past --until; the clock is moved to the limit first.
    void check_until(pc::Pc& m, uint64_t t_ns) const;
    // The picture that starts at or after --until is never shown: ends the run.
    void check_frame(uint64_t frame) const;

  private:
    // The machine asks for the next key at every event it takes: where it is
    // and when it is due are found once, whenever the script moves on.
    void find_next_key();

    std::vector<ScriptToken> tokens_;
    size_t next_ = 0;
    size_t key_at_ = 0;    // the next key's token, or tokens_.size()
    uint64_t due_ns_ = 0;  // next_due_ns()
    uint64_t last_typed_ns_ = 0;
    bool waiting_for_room_ = false;
    std::optional<uint64_t> until_ns_;
};

}  // namespace host
