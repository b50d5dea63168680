// Key script bytes in (--keys): the parser ends with the script or one line
// of message that shows no raw control byte, and a script played on a fresh
// machine types its keys in time order, none before it is due, however long
// its waits and however full the keyboard buffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "host/core/key_script.h"
#include "host/core/options.h"
#include "pc/pc.h"
#include "pc/timing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto tokens = host::parse_key_script(text, error);
    if (!tokens) {
        if (error.empty()) std::abort();
        for (const unsigned char c : error)
            if (c < 0x20 || c == 0x7f) std::abort();
        return 0;
    }
    host::KeyScript script(*tokens, std::nullopt);
    // Waits past ten minutes are not played (the clock would take every frame
    // and tick on the way): their sum alone must not wrap round.
    unsigned __int128 first_due = 0, total = 0;
    bool before_first_key = true;
    for (const host::ScriptToken& t : *tokens) {
        if (const auto* w = std::get_if<host::ScriptWait>(&t)) {
            total += uint64_t{w->ms} * pc::timing::kNsPerMs;
            if (before_first_key) first_due = total;
        } else {
            before_first_key = false;
        }
    }
    if (total > 600000ull * pc::timing::kNsPerMs) {
        if (script.has_key() &&
            script.next_due_ns() < std::min<unsigned __int128>(first_due, UINT64_MAX))
            std::abort();
        return 0;
    }
    pc::Pc m;
    size_t steps = 0;
    while (script.has_key()) {
        if (++steps > 4 * tokens->size() + 16) std::abort();  // a key that is never typed
        const uint64_t due = script.next_key_ns(m);
        if (due == UINT64_MAX) {
            // Waiting for room: the program reads the oldest key.
            if (m.keyboard.empty()) std::abort();
            m.keyboard.pop();
            continue;
        }
        if (due < m.clock.now_ns()) std::abort();  // due before the key before it
        m.run_until(due);
        script.type_keys(m);
        // Now and then the program reads a key, as a menu does.
        if ((steps & 3) == 0 && !m.keyboard.empty()) m.keyboard.pop();
    }
    return 0;
}
