// A caller's key bytes in, at times the input says: each byte gives at most
// two keys; a pending Esc is due within its wait and is the Esc key once that
// passes; and whatever came before, the decoder comes back to its ground
// state: after the wait, a '~' (which ends any sequence) and an 'x' give the
// key 'x' alone.
#include <cstdint>
#include <cstdlib>

#include "host/ansi/ansi_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte: bit 0 UTF-8; the others the step between bytes' times.
    host::ansi::KeyDecoder keys((data[0] & 1) != 0);
    const uint64_t step = uint64_t{data[0]} / 2 * 2'000'000;  // up to 254 ms
    uint64_t now = 1'000'000'000;
    constexpr uint64_t kWait = host::ansi::KeyDecoder::kEscWaitNs;
    for (size_t i = 1; i < size; ++i) {
        now += step;
        if (const auto k = keys.flush(now); k && k->ascii != 27) std::abort();
        // What is still pending is due later, within one wait.
        const uint64_t due = keys.deadline_ns();
        if (due != 0 && (due <= now || due > now + kWait)) std::abort();
        const auto got = keys.take(data[i], now);
        if (got.count < 0 || got.count > 2) std::abort();
        if (keys.deadline_ns() > now + kWait) std::abort();
    }
    now += kWait;
    keys.flush(now);
    if (keys.deadline_ns() != 0) std::abort();
    keys.take('~', now);
    const auto x = keys.take('x', now);
    if (x.count != 1 || x.key[0].ascii != 'x') std::abort();
    return 0;
}
