// The headless host: no terminal, emulated time only. Keys come from a script;
// a run that waits for a key after the script is used up ends with status 124.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/captures.h"
#include "host/host.h"
#include "host/options.h"

namespace host {

inline constexpr int kScriptUsedUpStatus = 124;

class HeadlessHost : public Host {
  public:
    explicit HeadlessHost(const Options& options)
        : script_(options.keys), captures_(options), until_ms_(options.until_ms) {}
    void key_wait(pc::Machine& m, pc::KeyWait why) override;
    void frame(pc::Machine& m, uint64_t frame) override;
    bool write_outputs(pc::Machine& m, std::string& error) override {
        return captures_.finish(m, error);
    }

  private:
    // Ends the run when the clock would pass --until.
    void check_until(pc::Machine& m, uint64_t t_ns);

    // Emulated time at which the next key of the script is typed, counted from
    // when the one before it was typed (or from the start).
    uint64_t next_key_due_ns();

    std::vector<ScriptToken> script_;
    size_t next_ = 0;
    uint64_t last_typed_ns_ = 0;
    Captures captures_;
    std::optional<uint32_t> until_ms_;
};

}  // namespace host
